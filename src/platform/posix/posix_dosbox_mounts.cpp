#include "posix_dosbox_mounts.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace glypher::platform {
namespace {

constexpr std::array<std::string_view, 5> optionsWithValues = {"-t", "-size", "-freesize", "-label", "-usecd"};

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The words of a command line as DOSBox splits them: blanks separate, double quotes
// hold blanks and are removed. Nothing when a quote is left open.
std::optional<std::vector<std::string>> wordsOf(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
            continue;
        }
        std::string word;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            if (line[at] == '"') {
                const std::size_t close = line.find('"', at + 1);
                if (close == std::string_view::npos) return std::nullopt;
                word.append(line.substr(at + 1, close - at - 1));
                at = close + 1;
            } else {
                word += line[at++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

// "c" or "C:", as DOSBox takes a drive letter.
std::optional<char> driveLetterOf(std::string_view word) {
    if (word.empty() || word.size() > 2 || (word.size() == 2 && word[1] != ':')) return std::nullopt;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    return letter;
}

class Reader {
public:
    explicit Reader(const std::optional<std::string>& home) : home_(home) {}

    void mountLine(std::string_view line, std::size_t number) {
        const auto words = wordsOf(line);
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!words) {
            result_.warnings.push_back(where + "a double quote is not closed: " + std::string(line));
            return;
        }
        if (words->size() == 1) return;  // lists the mounts
        std::vector<std::string> positional;
        bool unmount = false;
        for (std::size_t i = 1; i < words->size(); ++i) {
            const std::string& word = (*words)[i];
            if (word.starts_with('-')) {
                const std::string option = lowerAscii(word);
                if (option == "-u") unmount = true;
                if (std::find(optionsWithValues.begin(), optionsWithValues.end(), option) != optionsWithValues.end()) {
                    ++i;  // its value
                }
                continue;
            }
            positional.push_back(word);
        }
        const std::optional<char> letter = positional.empty() ? std::nullopt : driveLetterOf(positional[0]);
        if (unmount && letter && positional.size() == 1) {
            std::erase_if(result_.mounts, [&](const DosboxMount& mount) { return mount.letter == *letter; });
            return;
        }
        if (!letter || positional.size() != 2 || unmount) {
            result_.warnings.push_back(where + "not a mount of a drive letter on one directory (\"mount C "
                                       "/path\", the path in double quotes when it holds blanks): " +
                                       std::string(line));
            return;
        }
        std::string directory = positional[1];
        if (directory.starts_with('~')) {
            if (directory.size() > 1 && directory[1] != '/') {
                result_.warnings.push_back(where + "another user's home directory (" + directory +
                                           ") is not looked up: " + std::string(line));
                return;
            }
            if (!home_) {
                result_.warnings.push_back(where + "the ~ cannot be expanded, HOME is not set: " + std::string(line));
                return;
            }
            directory = *home_ + directory.substr(1);
        }
        if (std::any_of(result_.mounts.begin(), result_.mounts.end(),
                        [&](const DosboxMount& mount) { return mount.letter == *letter; })) {
            result_.notes.push_back(where + "drive " + std::string(1, *letter) +
                                    ": is mounted already, and DOSBox refuses a second mount");
            return;
        }
        result_.mounts.push_back(DosboxMount{*letter, std::move(directory), number});
    }

    void imageLine(std::string_view line, std::size_t number) {
        result_.notes.push_back("line " + std::to_string(number) + ": skipped, a disk image is no host directory: " +
                                std::string(line));
    }

    DosboxMounts take() { return std::move(result_); }

private:
    const std::optional<std::string>& home_;
    DosboxMounts result_;
};

}  // namespace

DosboxMounts readDosboxMounts(std::string_view configuration, const std::optional<std::string>& home) {
    Reader reader(home);
    bool inAutoexec = false;
    std::size_t number = 0;
    while (!configuration.empty()) {
        const std::size_t end = configuration.find('\n');
        const std::string_view line = trimmed(configuration.substr(0, end));
        configuration.remove_prefix(end == std::string_view::npos ? configuration.size() : end + 1);
        ++number;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inAutoexec = lowerAscii(line).starts_with("[autoexec]");
            continue;
        }
        if (!inAutoexec) continue;
        // A batch line may be kept from echoing by an @ before its command.
        const std::string_view command = line.front() == '@' ? trimmed(line.substr(1)) : line;
        const std::string word = lowerAscii(command.substr(0, command.find_first_of(" \t")));
        if (word == "mount") reader.mountLine(command, number);
        if (word == "imgmount") reader.imageLine(command, number);
    }
    return reader.take();
}

}  // namespace glypher::platform

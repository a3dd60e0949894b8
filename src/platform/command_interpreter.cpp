#include "command_interpreter.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "dos_names.h"

namespace glypher::platform {

namespace {

constexpr std::string_view lineEnd = "\r\n";
// A listing of a whole drive is written in pieces this large.
constexpr std::size_t outputChunk = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

class GatheredOutput {
public:
    explicit GatheredOutput(InterpreterOutput& output) : output_(output) {}
    void add(std::string_view bytes) {
        buffer_.append(bytes);
        if (buffer_.size() >= outputChunk) flush();
    }
    void flush() {
        output_.write(buffer_);
        buffer_.clear();
    }

private:
    InterpreterOutput& output_;
    std::string buffer_;
};

int printCurrentDirectory(const InterpreterHost& host, InterpreterOutput& output) {
    const auto directory = host.currentDirectory();
    if (!directory) return 1;  // nothing to show for a working directory that is gone
    output.write(*directory + std::string(lineEnd));
    return 0;
}

// The MS-DOS 5 line: attributes in columns 3 and 6 to 8, the path from column 14.
void addAttribLine(GatheredOutput& output, const MatchedFile& file) {
    std::string line = "  A   HR     ";
    if (!file.hidden) line[6] = ' ';
    if (!file.readOnly) line[7] = ' ';
    line.append(file.dosPath);
    line.append(lineEnd);
    output.add(line);
}

int attrib(std::string_view arguments, const InterpreterHost& host, InterpreterOutput& destination) {
    GatheredOutput output(destination);
    std::optional<std::string> pattern;
    bool subtree = false;
    // Switches may stand glued to the pattern ("glypher*.ctl/s").
    std::size_t at = 0;
    while (at < arguments.size()) {
        while (at < arguments.size() && isBlank(arguments[at])) ++at;
        std::size_t end = at;
        while (end < arguments.size() && !isBlank(arguments[end])) ++end;
        std::string_view word = arguments.substr(at, end - at);
        at = end;
        const std::size_t slash = word.find('/');
        const std::string_view head = word.substr(0, slash);
        if (!head.empty()) {
            if (pattern) {
                output.add("Too many parameters - " + std::string(head) + std::string(lineEnd));
                output.flush();
                return 1;
            }
            pattern = std::string(head);
        }
        word.remove_prefix(std::min(slash, word.size()));
        while (!word.empty()) {
            const std::size_t next = std::min(word.find('/', 1), word.size());
            const std::string_view option = word.substr(0, next);
            if (upperAscii(option) != "/S") {
                output.add("Invalid switch - " + std::string(option) + std::string(lineEnd));
                output.flush();
                return 1;
            }
            subtree = true;
            word.remove_prefix(next);
        }
    }
    const std::string given = pattern.value_or("*");
    const PatternName split = splitPattern(given);
    bool found = false;
    host.walkMatchingFiles(split.directory, split.last, subtree, [&](const MatchedFile& file) {
        found = true;
        addAttribLine(output, file);
    });
    if (!found) output.add("File not found - " + given + std::string(lineEnd));
    output.flush();
    return found ? 0 : 1;
}

int runCommand(std::string_view text, InterpreterHost& host, InterpreterOutput& output) {
    text = trimBlanks(text);
    if (text.empty()) return 0;
    std::size_t wordEnd = 0;
    while (wordEnd < text.size() && !isBlank(text[wordEnd]) && !isDosSeparator(text[wordEnd])) ++wordEnd;
    const std::string word = upperAscii(text.substr(0, wordEnd));
    const std::string_view arguments = trimBlanks(text.substr(wordEnd));
    if (word == "CD" && arguments.empty()) return printCurrentDirectory(host, output);
    if (word == "ATTRIB") return attrib(arguments, host, output);
    host.standardError().write("Bad command or file name\r\n");
    return 1;
}

}  // namespace

Redirected splitRedirection(std::string_view text) {
    const std::size_t arrow = text.find('>');
    if (arrow == std::string_view::npos) return {std::string(text), std::nullopt};
    std::size_t start = arrow + 1;
    while (start < text.size() && isBlank(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && !isBlank(text[end]) && text[end] != '>') ++end;
    std::string command(text.substr(0, arrow));
    command += ' ';
    command += text.substr(end);
    return {std::move(command), std::string(text.substr(start, end - start))};
}

bool namesCommandCom(std::string_view program) {
    const DosName name = splitDosName(program);
    return name.absolute && name.parts.size() == 1 && equalIgnoringCase(name.parts[0], "COMMAND.COM");
}

int runBuiltinInterpreter(std::string_view tail, InterpreterHost& host) {
    tail = trimBlanks(tail);
    // Without "/C" there is no command to carry out, and no one to ask for one.
    if (tail.size() < 2 || tail[0] != '/' || upperAscii(tail[1]) != 'C') return 0;
    const Redirected parts = splitRedirection(tail.substr(2));
    if (!parts.target) return runCommand(parts.command, host, host.standardOutput());
    const std::unique_ptr<InterpreterOutput> file =
        parts.target->empty() ? nullptr : host.createOutputFile(*parts.target);
    if (!file) {
        host.standardError().write("File creation error\r\n");
        return 1;
    }
    return runCommand(parts.command, host, *file);
}

}  // namespace glypher::platform

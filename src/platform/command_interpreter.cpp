#include "platform/command_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/drive_walk.h"
#include "platform/fd_output.h"
#include "platform/dos_names.h"
#include "platform/posix_file_mode.h"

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
    explicit GatheredOutput(int fd) : fd_(fd) {}
    void add(std::string_view bytes) {
        buffer_.append(bytes);
        if (buffer_.size() >= outputChunk) flush();
    }
    void flush() {
        writeAll(fd_, buffer_);
        buffer_.clear();
    }

private:
    int fd_;
    std::string buffer_;
};

struct Redirected {
    std::string command;                // the text without the redirection
    std::optional<std::string> target;  // the file name after ">"
};

// ">" and its file name may stand anywhere in the command, as DOS allows.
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

// Creates or truncates the target, which must be (or become) an ordinary writable
// file reached without a symbolic link; -1 when it cannot be.
int openRedirection(const PosixFileSystem& fileSystem, const std::string& target) {
    if (target.empty()) return -1;
    const auto mapped = fileSystem.mapName(target);
    if (!mapped.ok()) return -1;
    const std::string path = mapped.value.hostPath();
    struct stat status{};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        modeIsReadOnly(status.st_mode)) {
        return -1;  // read-only, also for root
    }
    // O_NONBLOCK keeps a FIFO without a reader from holding the open forever.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int printCurrentDirectory(const InterpreterContext& context, int outputFd) {
    const auto directory = context.fileSystem.currentDirectory();
    if (!directory.ok()) return 1;  // nothing to show for a working directory that is gone
    writeAll(outputFd, directory.value + std::string(lineEnd));
    return 0;
}

// The MS-DOS 5 line: attributes in columns 3 and 6 to 8, the path from column 14.
void addAttribLine(GatheredOutput& output, const FoundFile& file) {
    std::string line = "  A   HR     ";
    if (!file.hidden) line[6] = ' ';
    if (!file.readOnly) line[7] = ' ';
    line.append(file.dosPath);
    line.append(lineEnd);
    output.add(line);
}

int attrib(std::string_view arguments, const InterpreterContext& context, int outputFd) {
    GatheredOutput output(outputFd);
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
    const auto directory = context.fileSystem.mapName(split.directory);
    if (directory.ok()) {
        const WalkRequest request{directory.value.hostPath(), directory.value.dosPath(), split.last, subtree};
        walkDirectory(request, [&](const FoundFile& file) {
            found = true;
            addAttribLine(output, file);
        });
    }
    if (!found) output.add("File not found - " + given + std::string(lineEnd));
    output.flush();
    return found ? 0 : 1;
}

int runCommand(std::string_view text, const InterpreterContext& context, int outputFd) {
    text = trimBlanks(text);
    if (text.empty()) return 0;
    std::size_t wordEnd = 0;
    while (wordEnd < text.size() && !isBlank(text[wordEnd]) && !isDosSeparator(text[wordEnd])) ++wordEnd;
    const std::string word = upperAscii(text.substr(0, wordEnd));
    const std::string_view arguments = trimBlanks(text.substr(wordEnd));
    if (word == "CD" && arguments.empty()) return printCurrentDirectory(context, outputFd);
    if (word == "ATTRIB") return attrib(arguments, context, outputFd);
    writeAll(context.errorFd, "Bad command or file name\r\n");
    return 1;
}

}  // namespace

int runBuiltinInterpreter(std::string_view tail, const InterpreterContext& context) {
    tail = trimBlanks(tail);
    // Without "/C" there is no command to carry out, and no one to ask for one.
    if (tail.size() < 2 || tail[0] != '/' || upperAscii(tail[1]) != 'C') return 0;
    const Redirected parts = splitRedirection(tail.substr(2));
    int outputFd = context.outputFd;
    int redirected = -1;
    if (parts.target) {
        redirected = openRedirection(context.fileSystem, *parts.target);
        if (redirected < 0) {
            writeAll(context.errorFd, "File creation error\r\n");
            return 1;
        }
        outputFd = redirected;
    }
    const int code = runCommand(parts.command, context, outputFd);
    if (redirected >= 0) ::close(redirected);
    return code;
}

}  // namespace glypher::platform

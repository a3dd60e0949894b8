#include "windows_process.h"

#include <string>

#include "command_tail_end.h"
#include "windows_api.h"

namespace glypher::platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Windows keeps the environment in UTF-16; its ANSI form is in another code page than
// the OEM one that the file calls take (SetFileApisToOEM), so a path with an accented
// letter would name another directory there. The block is converted to the OEM code
// page, entry by entry; a character that page lacks becomes "?", which no name allows.
std::string ownEnvironmentBlock() {
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr) return {};
    std::string copy;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::char_traits<wchar_t>::length(entry) + 1) {
        const int length = static_cast<int>(std::char_traits<wchar_t>::length(entry));
        const int size = ::WideCharToMultiByte(CP_OEMCP, 0, entry, length, nullptr, 0, nullptr, nullptr);
        if (size <= 0) continue;  // an empty entry would end the block here
        const std::size_t at = copy.size();
        copy.resize(at + static_cast<std::size_t>(size));
        ::WideCharToMultiByte(CP_OEMCP, 0, entry, length, copy.data() + at, size, nullptr, nullptr);
        copy += '\0';
    }
    ::FreeEnvironmentStringsW(block);
    return copy;
}

}  // namespace

WindowsEnvironment::WindowsEnvironment() : WindowsEnvironment(ownEnvironmentBlock()) {}

WindowsEnvironment::WindowsEnvironment(std::string_view block) {
    while (!block.empty() && block.front() != '\0') {
        const std::size_t end = std::min(block.find('\0'), block.size());
        entries_.emplace_back(block.substr(0, end));
        block.remove_prefix(std::min(end + 1, block.size()));
    }
}

std::string WindowsEnvironment::entry(std::size_t n) const {
    if (n == 0 || n > entries_.size()) return {};
    return entries_[n - 1];
}

std::string commandTailOf(std::string_view commandLine) {
    std::size_t at = 0;
    while (at < commandLine.size() && isBlank(commandLine[at])) ++at;
    // The program's name ends at the first blank or tab outside double quotes, as
    // Windows itself reads it; what follows is the tail, its blanks included, as DOS
    // hands it over.
    bool quoted = false;
    for (; at < commandLine.size(); ++at) {
        if (commandLine[at] == '"') {
            quoted = !quoted;
        } else if (!quoted && isBlank(commandLine[at])) {
            break;
        }
    }
    return std::string(tailUpToItsEnd(commandLine.substr(at)));
}

WindowsCommandLine::WindowsCommandLine() : WindowsCommandLine(::GetCommandLineA()) {}

WindowsCommandLine::WindowsCommandLine(std::string_view commandLine) : tail_(commandTailOf(commandLine)) {}

TimeOfDay WindowsClock::timeOfDay() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return TimeOfDay{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

void WindowsClock::waitForNextHundredth() {
    const TimeOfDay start = timeOfDay();
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    ::Sleep(10 - now.wMilliseconds % 10u);
    // Sleep may end early or the clock tick late; the reading is what counts.
    for (;;) {
        const TimeOfDay reading = timeOfDay();
        if (reading.hundredths != start.hundredths || reading.second != start.second) return;
        ::Sleep(1);
    }
}

}  // namespace glypher::platform

// The process as DOS saw it, on Windows: the environment block in its own order,
// the command tail as typed after the program's name, and the local clock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace glypher::platform {

class WindowsEnvironment : public Environment {
public:
    // The process's own block (GetEnvironmentStringsW), in the OEM code page.
    WindowsEnvironment();
    // A block as Windows lays it out: entries ended by a zero byte, one more zero at the end.
    explicit WindowsEnvironment(std::string_view block);
    std::string entry(std::size_t n) const override;
    // Windows itself takes RA=, ra= and Ra= as one name.
    bool namesInAnyCase() const override { return true; }

private:
    std::vector<std::string> entries_;
};

class WindowsCommandLine : public CommandLine {
public:
    // The process's own command line (GetCommandLine).
    WindowsCommandLine();
    explicit WindowsCommandLine(std::string_view commandLine);
    std::string commandTail() const override { return tail_; }

private:
    std::string tail_;
};

// The text after the program's name (quoted or not), blanks and tabs included, up to
// the end of the tail: Windows hands a program its command line whole.
std::string commandTailOf(std::string_view commandLine);

class WindowsClock : public Clock {
public:
    // GetLocalTime, its milliseconds cut to hundredths.
    TimeOfDay timeOfDay() override;
    // Sleeps to the next boundary of a hundredth, then makes sure the clock shows it.
    void waitForNextHundredth() override;
};

}  // namespace glypher::platform

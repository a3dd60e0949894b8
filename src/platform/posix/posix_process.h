// The process as DOS saw it: its environment block, its command tail and the clock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace glypher::platform {

class PosixEnvironment : public Environment {
public:
    // The entries of envp, in order.
    explicit PosixEnvironment(char** envp);
    std::string entry(std::size_t n) const override;
    bool namesInAnyCase() const override { return false; }

private:
    std::vector<std::string> entries_;
};

class PosixCommandLine : public CommandLine {
public:
    // The arguments after the program's name, joined by single blanks, up to the end
    // of the tail.
    PosixCommandLine(int argc, char** argv);
    std::string commandTail() const override { return tail_; }

private:
    std::string tail_;
};

class PosixClock : public Clock {
public:
    // The local time of day with hundredths of a second.
    TimeOfDay timeOfDay() override;
    // Sleeps to the next boundary of a hundredth of a second.
    void waitForNextHundredth() override;
};

}  // namespace glypher::platform

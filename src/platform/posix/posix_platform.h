// The DOS platform on a POSIX system: the process environment and arguments, the
// local clock, host files under DOS names and drives, child programs with the
// built-in command interpreter, the terminal as console and display.
#pragma once

#include <memory>
#include <string_view>

#include "platform.h"

namespace glypher::platform {

class PosixPlatform {
public:
    PosixPlatform(int argc, char** argv, char** envp);
    ~PosixPlatform();  // leaves the drawing on the terminal and resets its colour
    PosixPlatform(const PosixPlatform&) = delete;
    PosixPlatform& operator=(const PosixPlatform&) = delete;

    Platform platform();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Writes the bytes to standard output at once, allocating nothing: for a report made
// when there is no platform to make it through.
void writeStandardOutput(std::string_view bytes);

}  // namespace glypher::platform

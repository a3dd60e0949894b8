// The DOS platform on Windows: the process's environment block and command line,
// the local clock, Windows files with their native attributes and OEM names, child
// programs with the built-in command interpreter, the console as console and display.
#pragma once

#include <memory>
#include <string_view>

#include "platform.h"

namespace glypher::platform {

class WindowsPlatform {
public:
    WindowsPlatform();
    ~WindowsPlatform();  // leaves the drawing in the console and gives back its colour
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

    Platform platform();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Writes the bytes to standard output at once, allocating nothing: for a report made
// when there is no platform to make it through.
void writeStandardOutput(std::string_view bytes);

}  // namespace glypher::platform

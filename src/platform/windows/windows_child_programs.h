// Child programs on Windows: the program a DOS name gives, started by CreateProcess
// with its command tail; or, when "\COMMAND.COM" is asked for and the drive has none,
// the built-in command interpreter, carried out inside this process.
#pragma once

#include <string>

#include "platform.h"

namespace glypher::platform {

class WindowsChildPrograms : public ChildPrograms {
public:
    Result<Outcome> run(const std::string& program, const std::string& tail, bool captureConsole) override;
};

// The command line CreateProcess gets: the program's name, quoted when it holds a
// blank, one blank and the tail as it is.
std::string commandLineFor(const std::string& program, const std::string& tail);

}  // namespace glypher::platform

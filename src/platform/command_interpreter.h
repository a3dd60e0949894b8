// The built-in DOS command interpreter: what glypher needs of COMMAND.COM when the
// host has none. It carries out "/C" with one command, output redirection ">",
// "cd" without an argument and "attrib <pattern> [/s]".
#pragma once

#include <unistd.h>

#include <string_view>

#include "platform/posix_file_system.h"

namespace glypher::platform {

struct InterpreterContext {
    const PosixFileSystem& fileSystem;  // drives, names and the current directory
    int outputFd = STDOUT_FILENO;       // standard output unless redirected
    int errorFd = STDERR_FILENO;
};

// Carries out the command tail ("/C" and the command text) and gives the exit code:
// 0 when the command did its work, 1 otherwise.
int runBuiltinInterpreter(std::string_view tail, const InterpreterContext& context);

}  // namespace glypher::platform

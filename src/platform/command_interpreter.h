// The built-in DOS command interpreter: what glypher needs of COMMAND.COM when the
// host has none. It carries out "/C" with one command, output redirection ">",
// "cd" without an argument and "attrib <pattern> [/s]", on any system through its
// InterpreterHost.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "interpreter_host.h"

namespace glypher::platform {

// A command's text with its output redirection taken out.
struct Redirected {
    std::string command;                // the text without the redirection
    std::optional<std::string> target;  // the file name after ">"
};
// ">" and its file name may stand anywhere in the command, as DOS allows.
Redirected splitRedirection(std::string_view text);

// Carries out the command tail ("/C" and the command text) and gives the exit code:
// 0 when the command did its work, 1 otherwise.
int runBuiltinInterpreter(std::string_view tail, InterpreterHost& host);

// True for "\COMMAND.COM" in any case: the interpreter of a run without "COMSPEC=",
// which is the built-in one when the drive holds no such file.
bool namesCommandCom(std::string_view program);

}  // namespace glypher::platform

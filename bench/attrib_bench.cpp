// Runs one command tail through the built-in command interpreter, the way a forked
// COMMAND.COM child of glypher does, so that the drive walk can be timed and traced
// on its own. Drives come from the environment (GLYPHER_DRIVE_X=<tree>).
#include "command_interpreter.h"
#include "posix_file_system.h"
#include "posix_interpreter_host.h"
#include "posix_process.h"

int main(int argc, char** argv, char** envp) {
    const char* tail = argc > 1 ? argv[1] : "/C attrib X:\\glypher*.ctl/s>where.ctl";
    const glypher::platform::PosixEnvironment environment(envp);
    const glypher::platform::PosixFileSystem fileSystem(environment);
    glypher::platform::PosixInterpreterHost host(fileSystem);
    return glypher::platform::runBuiltinInterpreter(tail, host);
}

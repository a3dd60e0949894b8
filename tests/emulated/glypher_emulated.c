/* glypher-emulated: runs the cross-built program "glypher" that lies beside it under
   qemu's user mode, with the target's C library, and hands on the arguments, the
   environment and the open descriptors exactly as it was given them (a shell script
   in its place would add PWD= to the environment). The emulator's command comes from
   the build, in emulator_command.h. */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "emulator_command.h"

int main(int argc, char** argv) {
    static const char program_name[] = "glypher";
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - sizeof program_name);
    if (length <= 0) {
        perror("glypher-emulated: /proc/self/exe");
        return 127;
    }
    program[length] = '\0';
    strcpy(strrchr(program, '/') + 1, program_name);

    char* emulator[] = {GLYPHER_EMULATOR_COMMAND};
    const size_t emulator_words = sizeof emulator / sizeof emulator[0];
    char** command = calloc(emulator_words + (size_t)argc + 1, sizeof *command);
    if (command == NULL) {
        perror("glypher-emulated");
        return 127;
    }
    memcpy(command, emulator, sizeof emulator);
    command[emulator_words] = program;
    for (int i = 1; i < argc; ++i) {
        command[emulator_words + (size_t)i] = argv[i];
    }
    execv(command[0], command);
    perror(command[0]);
    return 127;
}

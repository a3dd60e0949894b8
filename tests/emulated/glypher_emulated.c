/* glypher-emulated: runs the cross-built program "glypher" that lies beside it under
   qemu's user mode, with the target's C library, and hands on the arguments, the
   environment and the open descriptors as it was given them (a shell script in its
   place would add PWD= to the environment). qemu's user mode builds the program's
   environment by putting each entry of its own before the ones before it, so the
   entries go to qemu in the reverse order, for the program to number them as given.
   (qemu also keeps one entry of each name, the last, and drops an entry without "=".)
   The emulator's command comes from the build, in emulator_command.h. */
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
    extern char** environ;
    size_t entries = 0;
    while (environ[entries] != NULL) ++entries;
    char** reversed = calloc(entries + 1, sizeof *reversed);
    if (reversed == NULL) {
        perror("glypher-emulated");
        return 127;
    }
    for (size_t i = 0; i < entries; ++i) {
        reversed[i] = environ[entries - 1 - i];
    }
    execve(command[0], command, reversed);
    perror(command[0]);
    return 127;
}

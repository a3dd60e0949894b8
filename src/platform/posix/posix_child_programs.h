// Child programs as DOS function 4Bh started them: a host program under a DOS name,
// or the built-in command interpreter when "\COMMAND.COM" is asked for and the drive
// has none.
#pragma once

#include <string>

#include "platform.h"
#include "posix_file_system.h"

namespace glypher::platform {

class PosixChildPrograms : public ChildPrograms {
public:
    // envp is the environment every child inherits.
    PosixChildPrograms(PosixFileSystem& fileSystem, char** envp);

    Result<Outcome> run(const std::string& program, const std::string& tail,
                        bool captureConsole) override;

private:
    PosixFileSystem& fileSystem_;
    char** envp_;
};

}  // namespace glypher::platform

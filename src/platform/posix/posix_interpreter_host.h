// The built-in command interpreter's host on POSIX: DOS names through the file
// system's drives, the drive walk, and file descriptors for the output.
#pragma once

#include <unistd.h>

#include "interpreter_host.h"
#include "posix_file_system.h"

namespace glypher::platform {

// Writes to a descriptor it does not own.
class FdInterpreterOutput : public InterpreterOutput {
public:
    explicit FdInterpreterOutput(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;

private:
    int fd_;
};

class PosixInterpreterHost : public InterpreterHost {
public:
    explicit PosixInterpreterHost(const PosixFileSystem& fileSystem, int outputFd = STDOUT_FILENO,
                                  int errorFd = STDERR_FILENO);

    std::optional<std::string> currentDirectory() const override;
    DosError walkMatchingFiles(const std::string& directory, const std::string& namePattern, bool subtree,
                               const MatchedFileVisitor& visit) const override;
    CreatedOutput createOutputFile(const std::string& name) override;
    InterpreterOutput& standardOutput() override { return output_; }
    InterpreterOutput& standardError() override { return errors_; }

private:
    const PosixFileSystem& fileSystem_;
    FdInterpreterOutput output_;
    FdInterpreterOutput errors_;
};

}  // namespace glypher::platform

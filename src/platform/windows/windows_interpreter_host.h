// The built-in command interpreter's host on Windows: the process's current
// directory, a walk by FindFirstFile that never enters a reparse point, and handles
// or a string for the output.
#pragma once

#include <string>

#include "interpreter_host.h"
#include "windows_api.h"

namespace glypher::platform {

// Writes to a handle it does not own.
class HandleInterpreterOutput : public InterpreterOutput {
public:
    explicit HandleInterpreterOutput(HANDLE handle) : handle_(handle) {}
    void write(std::string_view bytes) override;

private:
    HANDLE handle_;
};

class WindowsInterpreterHost : public InterpreterHost {
public:
    WindowsInterpreterHost(InterpreterOutput& output, InterpreterOutput& errors) : output_(output), errors_(errors) {}

    std::optional<std::string> currentDirectory() const override;
    DosError walkMatchingFiles(const std::string& directory, const std::string& namePattern, bool subtree,
                               const MatchedFileVisitor& visit) const override;
    CreatedOutput createOutputFile(const std::string& name) override;
    InterpreterOutput& standardOutput() override { return output_; }
    InterpreterOutput& standardError() override { return errors_; }

private:
    InterpreterOutput& output_;
    InterpreterOutput& errors_;
};

}  // namespace glypher::platform

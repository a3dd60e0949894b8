#include "windows_child_programs.h"

#include <vector>

#include "command_interpreter.h"
#include "dos_names.h"
#include "windows_errors.h"
#include "windows_handle.h"
#include "windows_interpreter_host.h"

namespace glypher::platform {

namespace {

Result<ChildPrograms::Outcome> runBuiltin(const std::string& tail, bool captureConsole) {
    ChildPrograms::Outcome outcome;
    StringInterpreterOutput captured(outcome.consoleOutput);
    HandleInterpreterOutput output(::GetStdHandle(STD_OUTPUT_HANDLE));
    HandleInterpreterOutput errors(::GetStdHandle(STD_ERROR_HANDLE));
    WindowsInterpreterHost host(captureConsole ? static_cast<InterpreterOutput&>(captured) : output,
                                captureConsole ? static_cast<InterpreterOutput&>(captured) : errors);
    try {
        outcome.exitCode = runBuiltinInterpreter(tail, host);
    } catch (const std::bad_alloc&) {
        // Out of memory while listing: the command failed, the run goes on.
        outcome.exitCode = 1;
    }
    if (const DosError failure = builtinInterpreterFailure(outcome.exitCode); failure != DosError::none) {
        return {{}, failure};
    }
    return {std::move(outcome), DosError::none};
}

std::string readToEnd(HANDLE pipe) {
    std::string bytes;
    char buffer[4096];
    DWORD count = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) != 0 && count > 0) {
        bytes.append(buffer, count);
    }
    return bytes;
}

}  // namespace

std::string commandLineFor(const std::string& program, const std::string& tail) {
    std::string line = program.find(' ') != std::string::npos ? '"' + program + '"' : program;
    if (!tail.empty()) {
        line += ' ';
        line += tail;
    }
    return line;
}

Result<ChildPrograms::Outcome> WindowsChildPrograms::run(const std::string& program, const std::string& tail,
                                                         bool captureConsole) {
    if (namesCommandCom(program) && ::GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return runBuiltin(tail, captureConsole);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    ScopedHandle readEnd;
    ScopedHandle writeEnd;
    if (captureConsole) {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE reading = nullptr;
        HANDLE writing = nullptr;
        if (::CreatePipe(&reading, &writing, &inheritable, 0) == 0) {
            return {{}, dosErrorFromWin32(::GetLastError(), HostOperation::startProgram)};
        }
        readEnd = ScopedHandle(reading);
        writeEnd = ScopedHandle(writing);
        // Only the child's end is handed down.
        ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = writeEnd.get();
        startup.hStdError = writeEnd.get();
    }
    std::string commandLine = commandLineFor(program, tail);
    PROCESS_INFORMATION started{};
    if (::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &started) == 0) {
        return {{}, dosErrorFromWin32(::GetLastError(), HostOperation::startProgram)};
    }
    const ScopedHandle process(started.hProcess);
    const ScopedHandle thread(started.hThread);
    Outcome outcome;
    if (captureConsole) {
        // With this process's copy of the writing end closed, the read ends with the child.
        writeEnd.reset();
        outcome.consoleOutput = readToEnd(readEnd.get());
    }
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.get(), &exitCode);
    outcome.exitCode = static_cast<int>(exitCode);
    return {std::move(outcome), DosError::none};
}

}  // namespace glypher::platform

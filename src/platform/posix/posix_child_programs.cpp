#include "posix_child_programs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "command_interpreter.h"
#include "posix_interpreter_host.h"
#include "dos_names.h"
#include "posix_errors.h"

namespace glypher::platform {

namespace {

bool namesCommandCom(const std::string& program) {
    const DosName name = splitDosName(program);
    return name.absolute && name.parts.size() == 1 && equalIgnoringCase(name.parts[0], "COMMAND.COM");
}

// The tail "/C <text>" becomes the two arguments "/C" and the text, the way a host
// interpreter expects them.
std::vector<std::string> argumentsFor(const std::string& program, const std::string& tail) {
    std::vector<std::string> arguments{program};
    if (tail.size() >= 3 && tail[0] == '/' && upperAscii(tail[1]) == 'C' && tail[2] == ' ') {
        arguments.emplace_back(tail.substr(0, 2));
        arguments.push_back(tail.substr(3));
    } else if (!tail.empty()) {
        arguments.push_back(tail);
    }
    return arguments;
}

void closeBoth(int (&ends)[2]) {
    ::close(ends[0]);
    ::close(ends[1]);
}

std::string readToEnd(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            return bytes;
        }
    }
}

// The errno that exec reported through the pipe, or 0 when the program is running.
int execFailure(int fd) {
    int reported = 0;
    ssize_t count = 0;
    do {
        count = ::read(fd, &reported, sizeof reported);
    } while (count < 0 && errno == EINTR);
    return count == static_cast<ssize_t>(sizeof reported) ? reported : 0;
}

int exitCodeOf(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

PosixChildPrograms::PosixChildPrograms(PosixFileSystem& fileSystem, char** envp)
    : fileSystem_(fileSystem), envp_(envp) {}

Result<ChildPrograms::Outcome> PosixChildPrograms::run(const std::string& program, const std::string& tail,
                                                       bool captureConsole) {
    const auto mapped = fileSystem_.mapName(program);
    std::string hostPath;
    struct stat status{};
    if (mapped.ok() && ::lstat(mapped.value.hostPath().c_str(), &status) == 0) hostPath = mapped.value.hostPath();
    const bool builtin = hostPath.empty() && namesCommandCom(program);
    if (!builtin && !mapped.ok()) return {{}, DosError::notAProgram};
    if (!builtin && hostPath.empty()) hostPath = mapped.value.hostPath();

    // Everything the child needs is made before the fork.
    std::vector<std::string> arguments = argumentsFor(program, tail);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int console[2] = {-1, -1};
    int execReport[2] = {-1, -1};
    if (captureConsole && ::pipe2(console, O_CLOEXEC) != 0) {
        return {{}, dosErrorFromErrno(errno, HostOperation::startProgram)};
    }
    if (!builtin && ::pipe2(execReport, O_CLOEXEC) != 0) {
        const int errorNumber = errno;
        if (captureConsole) closeBoth(console);
        return {{}, dosErrorFromErrno(errorNumber, HostOperation::startProgram)};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int errorNumber = errno;
        if (captureConsole) closeBoth(console);
        if (!builtin) closeBoth(execReport);
        return {{}, dosErrorFromErrno(errorNumber, HostOperation::startProgram)};
    }
    if (child == 0) {
        if (captureConsole) {
            ::dup2(console[1], STDOUT_FILENO);
            ::dup2(console[1], STDERR_FILENO);
        }
        if (builtin) {
            int code = 1;
            try {
                PosixInterpreterHost host(fileSystem_);
                code = runBuiltinInterpreter(tail, host);
            } catch (...) {
                // Out of memory in the child: the command failed, the parent goes on.
            }
            ::_exit(code);
        }
        // The program gets the default SIGPIPE and SIGXFSZ that this process gave up
        // for itself.
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
        ::execve(hostPath.c_str(), argv.data(), envp_);
        const int errorNumber = errno;
        [[maybe_unused]] const ssize_t written = ::write(execReport[1], &errorNumber, sizeof errorNumber);
        ::_exit(127);
    }

    int failure = 0;
    if (!builtin) {
        ::close(execReport[1]);
        failure = execFailure(execReport[0]);
        ::close(execReport[0]);
    }
    Outcome outcome;
    if (captureConsole) {
        ::close(console[1]);
        outcome.consoleOutput = readToEnd(console[0]);
        ::close(console[0]);
    }
    outcome.exitCode = exitCodeOf(child);
    if (failure != 0) return {{}, dosErrorFromErrno(failure, HostOperation::startProgram)};
    return {std::move(outcome), DosError::none};
}

}  // namespace glypher::platform

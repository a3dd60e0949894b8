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
#include "ending_signals.h"
#include "posix_errors.h"
#include "scoped_fd.h"

namespace glypher::platform {

namespace {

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

// The two ends of a pipe, each closed when its owner goes.
struct Pipe {
    ScopedFd readEnd;
    ScopedFd writeEnd;
};

// Gives the errno of a failure, 0 when the pipe is made.
int makePipe(Pipe& pipe) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    pipe.readEnd = ScopedFd(ends[0]);
    pipe.writeEnd = ScopedFd(ends[1]);
    return 0;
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

int exitCodeOf(pid_t child, bool stopFirst = false) {
    int status = 0;
    if (!waitForChild(child, status, stopFirst)) return -1;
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

    // Everything the child needs is made before the fork. The built-in interpreter's
    // child needs no arguments: made for it, they would be memory that its _exit leaves
    // behind.
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    if (!builtin) {
        arguments = argumentsFor(program, tail);
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
    }

    // However the parent's side ends early (memory may run out while it gathers the
    // output), the child is stopped and reaped, so that none is left running and none
    // writes into a file the run is about to remove.
    struct WaitedFor {
        pid_t child = -1;
        ~WaitedFor() {
            if (child > 0) exitCodeOf(child, true);
        }
    } waitedFor;
    Pipe console;
    Pipe execReport;
    if (captureConsole) {
        if (const int errorNumber = makePipe(console); errorNumber != 0) {
            return {{}, dosErrorFromErrno(errorNumber, HostOperation::startProgram)};
        }
    }
    if (!builtin) {
        if (const int errorNumber = makePipe(execReport); errorNumber != 0) {
            return {{}, dosErrorFromErrno(errorNumber, HostOperation::startProgram)};
        }
    }
    const pid_t child = forkStoppable();
    if (child < 0) return {{}, dosErrorFromErrno(errno, HostOperation::startProgram)};
    if (child > 0) waitedFor.child = child;
    if (child == 0) {
        if (captureConsole) {
            ::dup2(console.writeEnd.get(), STDOUT_FILENO);
            ::dup2(console.writeEnd.get(), STDERR_FILENO);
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
        [[maybe_unused]] const ssize_t written =
            ::write(execReport.writeEnd.get(), &errorNumber, sizeof errorNumber);
        ::_exit(127);
    }

    // The parent's own write ends go first, so that each read meets the end once the
    // child is done with its end.
    int failure = 0;
    if (!builtin) {
        execReport.writeEnd.reset();
        failure = execFailure(execReport.readEnd.get());
    }
    Outcome outcome;
    if (captureConsole) {
        console.writeEnd.reset();
        outcome.consoleOutput = readToEnd(console.readEnd.get());
    }
    waitedFor.child = -1;
    outcome.exitCode = exitCodeOf(child);
    if (failure != 0) return {{}, dosErrorFromErrno(failure, HostOperation::startProgram)};
    if (builtin) {
        if (const DosError lack = builtinInterpreterFailure(outcome.exitCode); lack != DosError::none) return {{}, lack};
    }
    return {std::move(outcome), DosError::none};
}

}  // namespace glypher::platform

// Runs a program and prints, in kilobytes, the peak resident memory of that program
// alone: its VmHWM, read when it is about to exit and the kernel still holds its
// memory. The rusage that wait4 gives would also count the memory of the process that
// started it before the exec, which for a launcher such as Python dwarfs a small program.
// Usage: peak_memory PROGRAM [ARGUMENT...]; the program's standard input and output are
// /dev/null, its environment and directory are this one's.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

void* ptraceValue(long value) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(value)); }

long highWaterMarkKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: peak_memory PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(argv[1], argv + 1);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);  // stopped by the exec
    if (!WIFSTOPPED(status)) {
        std::fprintf(stderr, "%s did not start\n", argv[1]);
        return 1;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, ptraceValue(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
    ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
    long peak = -1;
    for (;;) {
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        long signal = WSTOPSIG(status);
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak = highWaterMarkKilobytes(child);
            signal = 0;
        }
        ::ptrace(PTRACE_CONT, child, nullptr, ptraceValue(signal));
    }
    const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0 && peak >= 0;
    if (!succeeded) {
        std::fprintf(stderr, "%s failed\n", argv[1]);
        return 1;
    }
    std::printf("%ld\n", peak);
    return 0;
}

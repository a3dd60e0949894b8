#include "ending_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "posix_file_mode.h"

namespace glypher::platform {
namespace {

constexpr std::array<int, 4> endingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr unsigned char endOfTextMark = 26;

// A handler reaches no object, so what it undoes is kept here, in storage fixed before
// any signal can come.
std::atomic<const PosixMadeFiles*> filesToRemove{nullptr};
static_assert(std::atomic<const PosixMadeFiles*>::is_always_lock_free, "a signal handler reads it");
static_assert(PosixMadeFiles::StateWord::is_always_lock_free, "a signal handler reads the record's states");
volatile std::sig_atomic_t runningChild = 0;
termios savedMode;
volatile std::sig_atomic_t modeSaved = 0;
// The signals whose handler this is (not those the program was started to ignore).
std::array<bool, endingSignals.size()> handled{};
bool installed = false;

void stopChild(pid_t child) {
    ::kill(child, SIGKILL);
}

extern "C" void endTheRunBySignal(int signalNumber) {
    // The child first, and reaped, so that it writes nothing into a file once it is gone.
    if (const pid_t child = runningChild; child > 0) {
        stopChild(child);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (const PosixMadeFiles* const files = filesToRemove.load(); files != nullptr) {
        files->forEachMade(removeMadeFile);
    }
    if (modeSaved != 0) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
        // The drawing stays; the shell gets its colour and the whole screen to scroll
        // back, the cursor saved and restored around the scroll region's reset.
        static constexpr char resetTerminal[] = "\x1b[0m\x1b" "7\x1b[r\x1b" "8";
        [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, resetTerminal, sizeof resetTerminal - 1);
    }
    // SA_RESETHAND has put the default action back; it ends the process once the
    // handler returns and the signal is no longer held back.
    ::raise(signalNumber);
}

sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : endingSignals) sigaddset(&set, signalNumber);
    return set;
}

bool beginsWithEndOfText(const char* hostPath) {
    const int fd = ::open(hostPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char first = 0;
    const ssize_t count = ::read(fd, &first, 1);
    ::close(fd);
    return count == 1 && first == endOfTextMark;
}

}  // namespace

void removeMadeFile(const char* hostPath, FileSystem::MadeFileEnd end) {
    struct stat status{};
    if (::fstatat(AT_FDCWD, hostPath, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    // Made read-only since, or replaced by a link or a directory: no longer the run's.
    if (!S_ISREG(status.st_mode) || modeIsReadOnly(status.st_mode)) return;
    // An empty file of the run's that has been given content since is the sysop's.
    if (end == FileSystem::MadeFileEnd::removedWhileEmpty && status.st_size > 0 && !beginsWithEndOfText(hostPath)) {
        return;
    }
    ::unlink(hostPath);
}

void removeAtAnEndingSignal(const PosixMadeFiles* madeFiles) { filesToRemove.store(madeFiles); }

void handleEndingSignals() {
    if (installed) return;
    installed = true;
    struct sigaction action{};
    action.sa_handler = endTheRunBySignal;
    // One signal's handler is not interrupted by another's.
    action.sa_mask = endingSignalSet();
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        struct sigaction previous{};
        ::sigaction(endingSignals[i], nullptr, &previous);
        // A signal the program was started to ignore stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        handled[i] = ::sigaction(endingSignals[i], &action, nullptr) == 0;
    }
}

EndingSignalsHeld::EndingSignalsHeld() {
    const sigset_t ending = endingSignalSet();
    ::sigprocmask(SIG_BLOCK, &ending, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

pid_t forkStoppable() {
    handleEndingSignals();
    const EndingSignalsHeld held;
    const pid_t child = ::fork();
    if (child == 0) {
        // The child is stopped by the parent's handler; of its own it has none.
        for (std::size_t i = 0; i < endingSignals.size(); ++i) {
            if (handled[i]) ::signal(endingSignals[i], SIG_DFL);
        }
        runningChild = 0;
        filesToRemove.store(nullptr);
        modeSaved = 0;
    } else if (child > 0) {
        runningChild = child;
    }
    return child;
}

bool waitForChild(pid_t child, int& status, bool stopFirst) {
    bool stopped = stopFirst;
    if (stopped) stopChild(child);
    // Waited for without reaping: until it is reaped, its number cannot pass to another
    // process, so a handler that stops it meanwhile stops no other.
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) == 0) break;
        if (errno == EINTR) continue;
        if (errno == ECHILD) {
            // Reaped already, as where the program was started with SIGCHLD ignored.
            runningChild = 0;
            return false;
        }
        if (stopped) break;
        // The wait failed with the child perhaps still running: it is stopped, so that
        // it writes nothing after the run has gone on.
        stopChild(child);
        stopped = true;
    }
    const EndingSignalsHeld held;
    runningChild = 0;
    // It has ended: a wait that fails now is tried again a few times, so that no
    // process of the run's is left unreaped.
    constexpr int attempts = 4;
    for (int attempt = 0; attempt < attempts;) {
        if (::waitpid(child, &status, 0) == child) return true;
        if (errno == ECHILD) return false;  // reaped already
        if (errno != EINTR) ++attempt;
    }
    return false;
}

void restoreAtAnEndingSignal(const termios* mode) {
    const EndingSignalsHeld held;
    modeSaved = 0;
    if (mode != nullptr) {
        savedMode = *mode;
        modeSaved = 1;
    }
}

}  // namespace glypher::platform

#include "posix_console.h"

#include <cerrno>
#include <ctime>
#include <new>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "ending_signals.h"
#include "fd_output.h"

namespace glypher::platform {
namespace {

// The bytes of one key (an arrow's escape sequence, a UTF-8 character) arrive
// together; whatever comes within this time of the first byte belongs to it.
constexpr long keyMilliseconds = 50;
// A screen's worth of redirected text: 25 rows of 80 bytes and their line ends.
constexpr std::size_t gatheredRoom = 25 * 82;

timespec now() {
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return time;
}

long millisecondsSince(const timespec& start) {
    const timespec time = now();
    // The seconds are 64-bit on every system, long may be 32: a wait is far shorter.
    return static_cast<long>((time.tv_sec - start.tv_sec) * 1000 + (time.tv_nsec - start.tv_nsec) / 1000000);
}

void pause(long milliseconds) {
    timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// Standard input without line editing and echo for as long as the object lives; an
// ending signal meanwhile puts the mode back before it ends the program.
class KeyWaitMode {
public:
    KeyWaitMode() {
        if (::tcgetattr(STDIN_FILENO, &savedMode_) != 0) {
            return;
        }
        active_ = true;
        handleEndingSignals();
        restoreAtAnEndingSignal(&savedMode_);
        termios raw = savedMode_;
        // Without ISIG the interrupt, quit and suspend keys are keys like any other: the
        // person at the console answers the wait with Ctrl-C as with any key.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }

    ~KeyWaitMode() {
        if (!active_) {
            return;
        }
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode_);
        restoreAtAnEndingSignal(nullptr);
    }

    KeyWaitMode(const KeyWaitMode&) = delete;
    KeyWaitMode& operator=(const KeyWaitMode&) = delete;

    bool active() const { return active_; }

private:
    termios savedMode_{};
    bool active_ = false;
};

// Reads and drops what arrives until the key's time is over.
void drainRestOfKey(const timespec& firstByte) {
    for (;;) {
        const long left = keyMilliseconds - millisecondsSince(firstByte);
        if (left <= 0) {
            return;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return;
        }
        char rest[64];
        if (::read(STDIN_FILENO, rest, sizeof rest) <= 0 && errno != EINTR) {
            return;
        }
    }
}

}  // namespace

PosixConsole::PosixConsole(const Environment* environment)
    : environment_(environment), outputIsTerminal_(::isatty(STDOUT_FILENO) == 1) {}

bool PosixConsole::inputIsConsole() const {
    if (!inputIsTerminal_) inputIsTerminal_ = ::isatty(STDIN_FILENO) == 1;
    return *inputIsTerminal_;
}

void PosixConsole::writeOutput(std::string_view bytes) {
    if (outputIsTerminal_) {
        writeAll(STDOUT_FILENO, bytes);
        return;
    }
    try {
        // Room for a whole screen's text at once, so that it is not moved as it grows.
        if (gathered_.capacity() < gatheredRoom) gathered_.reserve(gatheredRoom);
        gathered_.append(bytes);
    } catch (const std::bad_alloc&) {
        // With no memory to gather in, the text goes out at once, after what came before
        // it: the report that memory has run out among it.
        flushOutput();
        writeAll(STDOUT_FILENO, bytes);
    }
}

void PosixConsole::flushOutput() {
    if (gathered_.empty()) {
        return;
    }
    writeAll(STDOUT_FILENO, gathered_);
    gathered_.clear();
}

void PosixConsole::waitForKey() {
    if (beforeKeyWait_) {
        beforeKeyWait_();
    }
    // The mode is set before the pause, so that keys typed during it are not echoed.
    const KeyWaitMode mode;
    if (!mode.active()) {
        return;
    }
    pause(pauseMilliseconds_);
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    char first = 0;
    ssize_t count = 0;
    do {
        count = ::read(STDIN_FILENO, &first, 1);
    } while (count < 0 && errno == EINTR);
    if (count == 1) {
        drainRestOfKey(now());
    }
}

}  // namespace glypher::platform

#include "posix_console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace glypher::platform {
namespace {

using namespace std::chrono_literals;

// A child process whose standard input and output are a pseudo-terminal, waiting for
// a key through PosixConsole; the test plays the person at the keyboard.
class KeyWaitTest : public ::testing::Test {
protected:
    void SetUp() override { openTerminal(); }
    void TearDown() override { closeTerminal(); }

    void openTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        ASSERT_EQ(::fcntl(master_, F_SETFL, O_NONBLOCK), 0);
        ASSERT_EQ(::tcgetattr(slave_, &before_), 0);
    }

    void closeTerminal() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        ::close(master_);
        ::close(slave_);
        master_ = slave_ = -1;
    }

    // prepare, when given, sets the console up in the child before the wait. The wait
    // pauses as briefly as it may for the test (realPause: its 300 ms).
    void startKeyWait(const std::function<void(PosixConsole&)>& prepare = {}, bool realPause = false) {
        realPause_ = realPause;
        child_ = ::fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            ::dup2(slave_, STDIN_FILENO);
            ::dup2(slave_, STDOUT_FILENO);
            ::close(master_);
            PosixConsole console;
            if (!console.inputIsConsole() || !console.outputIsConsole()) {
                ::_exit(2);
            }
            if (!realPause) console.setKeyWaitPause(shortPauseMilliseconds);
            if (prepare) {
                prepare(console);
            }
            console.waitForKey();
            ::_exit(0);
        }
        // The wait has begun once the terminal has left line mode.
        for (int i = 0; i < 2000 && lineMode(); ++i) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_FALSE(lineMode()) << "the key wait never changed the terminal mode";
    }

    bool lineMode() const {
        termios now{};
        ::tcgetattr(slave_, &now);
        return (now.c_lflag & ICANON) != 0;
    }

    std::optional<int> exitStatus(std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        do {
            int status = 0;
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                return status;
            }
            std::this_thread::sleep_for(5ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    void type(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Types the key until the wait ends: a key typed during the pause is rightly discarded.
    int typeUntilTheWaitEnds(const std::string& key) {
        const std::chrono::milliseconds pause(realPause_ ? 300 : shortPauseMilliseconds);
        std::this_thread::sleep_for(pause + 100ms);
        for (int attempt = 0; attempt < 40; ++attempt) {
            type(key);
            if (const auto status = exitStatus(pause + 200ms)) {
                return *status;
            }
        }
        ADD_FAILURE() << "the key wait did not end on a key";
        return -1;
    }

    // What the terminal showed: an echo would appear here.
    std::string shown() {
        std::string bytes;
        char buffer[256];
        ssize_t count;
        while ((count = ::read(master_, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }

    // Input still waiting to be read once the child is gone.
    std::string unreadInput() {
        termios raw{};
        ::tcgetattr(slave_, &raw);
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(slave_, TCSANOW, &raw);
        std::string bytes;
        char buffer[64];
        ssize_t count;
        while ((count = ::read(slave_, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }

    void expectModeAsFound() {
        termios after{};
        ASSERT_EQ(::tcgetattr(slave_, &after), 0);
        EXPECT_EQ(after.c_lflag, before_.c_lflag);
        EXPECT_EQ(after.c_iflag, before_.c_iflag);
        EXPECT_EQ(after.c_oflag, before_.c_oflag);
        EXPECT_EQ(after.c_cflag, before_.c_cflag);
        EXPECT_EQ(std::memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc), 0);
    }

    static constexpr long shortPauseMilliseconds = 10;
    bool realPause_ = false;
    int master_ = -1;
    int slave_ = -1;
    pid_t child_ = -1;
    termios before_{};
};

TEST_F(KeyWaitTest, DiscardsTypeAheadThenEndsOnOneKeyWithoutEcho) {
    type("zz");
    // The type-ahead is echoed, as the terminal still echoes; that echo is not the wait's.
    std::string echo;
    for (int i = 0; i < 400 && echo != "zz"; ++i) {
        std::this_thread::sleep_for(5ms);
        echo += shown();
    }
    ASSERT_EQ(echo, "zz");
    ASSERT_NO_FATAL_FAILURE(startKeyWait({}, true));
    EXPECT_FALSE(exitStatus(800ms)) << "the key typed before the wait ended it";
    const int status = typeUntilTheWaitEnds("x");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(shown(), "");
    expectModeAsFound();
    EXPECT_EQ(unreadInput(), "");
}

TEST_F(KeyWaitTest, WhatMustHappenBeforeTheWaitHappensWhileTheTerminalIsInLineMode) {
    ASSERT_NO_FATAL_FAILURE(startKeyWait([](PosixConsole& console) {
        console.setBeforeKeyWait([] {
            termios mode{};
            ::tcgetattr(STDIN_FILENO, &mode);
            const std::string_view note = (mode.c_lflag & ICANON) != 0 ? "drawn in line mode" : "drawn too late";
            [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, note.data(), note.size());
        });
    }));
    const int status = typeUntilTheWaitEnds("x");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(shown(), "drawn in line mode");
}

TEST_F(KeyWaitTest, KeyOfSeveralBytesIsTakenWhole) {
    const std::vector<std::string> keys = {"\x1b[A", "\x1bOP", "\x1b[15~", "\xc3\xa9"};
    for (const auto& key : keys) {
        closeTerminal();
        ASSERT_NO_FATAL_FAILURE(openTerminal());
        ASSERT_NO_FATAL_FAILURE(startKeyWait());
        const int status = typeUntilTheWaitEnds(key);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(shown(), "");
        expectModeAsFound();
        EXPECT_EQ(unreadInput(), "") << "part of the key was left behind";
    }
}

TEST_F(KeyWaitTest, TheInterruptQuitAndSuspendKeysAreKeysThere) {
    for (const int key : {VINTR, VQUIT, VSUSP}) {
        closeTerminal();
        ASSERT_NO_FATAL_FAILURE(openTerminal());
        ASSERT_NO_FATAL_FAILURE(startKeyWait());
        const int status = typeUntilTheWaitEnds(std::string(1, static_cast<char>(before_.c_cc[static_cast<std::size_t>(key)])));
        ASSERT_TRUE(WIFEXITED(status)) << "key " << key << " ended the program by a signal";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(shown(), "");
        expectModeAsFound();
    }
}

TEST_F(KeyWaitTest, SignalSentDuringTheWaitRestoresTheModeAndEndsTheProgram) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        closeTerminal();
        ASSERT_NO_FATAL_FAILURE(openTerminal());
        ASSERT_NO_FATAL_FAILURE(startKeyWait());
        ::kill(child_, signalNumber);
        const auto status = exitStatus(5000ms);
        ASSERT_TRUE(status) << "signal " << signalNumber << " did not end the wait";
        ASSERT_TRUE(WIFSIGNALED(*status)) << signalNumber;
        EXPECT_EQ(WTERMSIG(*status), signalNumber);
        expectModeAsFound();
    }
}

// Redirected output waits for the flush and then goes out in order, in one piece.
TEST(PosixConsoleOutputTest, RedirectedOutputIsGatheredUntilTheFlush) {
    char name[] = "/tmp/glypher-console-XXXXXX";
    const int file = ::mkstemp(name);
    ASSERT_GE(file, 0);
    ::unlink(name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(file, STDOUT_FILENO);
        const auto sizeNow = [file] { return ::lseek(file, 0, SEEK_END); };
        PosixConsole console;
        console.writeOutput("banner\r\n");
        console.writeOutput("\a");
        const bool heldBack = sizeNow() == 0;
        console.flushOutput();
        const bool sentAtFlush = sizeNow() == 9;
        console.flushOutput();
        console.writeOutput("end");
        console.flushOutput();
        ::_exit(heldBack && sentAtFlush ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "output went out before the flush, or not at it";
    std::string written(32, '\0');
    written.resize(static_cast<std::size_t>(::pread(file, written.data(), written.size(), 0)));
    EXPECT_EQ(written, "banner\r\n\aend");
    ::close(file);
}

}  // namespace
}  // namespace glypher::platform

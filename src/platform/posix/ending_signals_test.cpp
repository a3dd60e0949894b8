#include "ending_signals.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "posix_file_system.h"
#include "posix_test_support.h"

namespace glypher::platform {
namespace {

using testing::EnvironmentBlock;
using testing::TempTree;
using MadeFileEnd = FileSystem::MadeFileEnd;

// A process that makes files as a run does and starts a child that runs until it is
// stopped, then tells the test through a pipe that it waits for that child.
class EndingSignalTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (run_ > 0) {
            ::kill(run_, SIGKILL);
            ::waitpid(run_, nullptr, 0);
        }
    }

    // The run's child's process number, once the run waits for it.
    pid_t startRun(void (*beforehand)() = nullptr) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        run_ = ::fork();
        if (run_ == 0) {
            ::close(ends[0]);
            if (beforehand != nullptr) beforehand();
            PosixEnvironment environment = block.environment();
            PosixFileSystem files(environment);
            removeAtAnEndingSignal(&files.madeFiles());
            const auto makeWith = [&files](const char* name, MadeFileEnd end, const char* bytes) {
                const auto made = files.createMade(name, end);
                if (!made.ok()) ::_exit(3);
                const std::string text(bytes);
                files.write(made.value, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
                files.close(made.value);
            };
            makeWith("X:\\where.ctl", MadeFileEnd::removed, "  A          X:\\GLYPHER.CTL\r\n");
            makeWith("X:\\glypher.ctl", MadeFileEnd::removedWhileEmpty, "");
            makeWith("X:\\marked.ctl", MadeFileEnd::removedWhileEmpty, "\x1a" "CHARACTERS AB\r\n");
            makeWith("X:\\filled.ctl", MadeFileEnd::removedWhileEmpty, "CHARACTERS AB\r\n");
            const pid_t child = forkStoppable();
            if (child == 0) {
                for (;;) ::pause();
            }
            [[maybe_unused]] const auto written = ::write(ends[1], &child, sizeof child);
            int status = 0;
            waitForChild(child, status);
            ::_exit(0);
        }
        ::close(ends[1]);
        pid_t child = 0;
        EXPECT_EQ(::read(ends[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
        ::close(ends[0]);
        return child;
    }

    int endedWith() {
        int status = 0;
        EXPECT_EQ(::waitpid(run_, &status, 0), run_);
        run_ = -1;
        return status;
    }

    TempTree tree;
    EnvironmentBlock block{{"GLYPHER_DRIVE_X=" + tree.root(), "GLYPHER_DRIVE_C=", "GLYPHER_DRIVE_Z="}};
    pid_t run_ = -1;
};

TEST_F(EndingSignalTest, StopsTheChildRemovesWhatTheRunMadeAndEndsByTheSignal) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        const pid_t child = startRun();
        ASSERT_GT(child, 0);
        ASSERT_EQ(::kill(run_, signalNumber), 0);
        const int status = endedWith();
        ASSERT_TRUE(WIFSIGNALED(status)) << signalNumber;
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        // Stopped and reaped by the run: not even a zombie is left.
        EXPECT_EQ(::kill(child, 0), -1) << signalNumber;
        EXPECT_EQ(errno, ESRCH);
        EXPECT_FALSE(tree.exists("where.ctl")) << signalNumber;
        EXPECT_FALSE(tree.exists("glypher.ctl")) << signalNumber;
        EXPECT_FALSE(tree.exists("marked.ctl")) << signalNumber;  // byte 26 first: still no control file
        EXPECT_EQ(tree.read("filled.ctl"), "CHARACTERS AB\r\n") << signalNumber;
        std::remove(tree.path("filled.ctl").c_str());
    }
}

TEST_F(EndingSignalTest, ASignalIgnoredFromTheStartStaysIgnoredInTheRunAndItsChild) {
    const pid_t child = startRun([] { ::signal(SIGHUP, SIG_IGN); });
    ASSERT_GT(child, 0);
    ASSERT_EQ(::kill(run_, SIGHUP), 0);
    ASSERT_EQ(::kill(child, SIGHUP), 0);
    // Both go on (a child that had ended would have ended the run's wait): the test
    // ends them with a signal they take.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::waitpid(run_, nullptr, WNOHANG), 0);
    ASSERT_EQ(::kill(run_, SIGTERM), 0);
    const int status = endedWith();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(tree.exists("where.ctl"));
}

}  // namespace
}  // namespace glypher::platform

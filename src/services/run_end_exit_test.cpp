// The end of a run without exceptions (run_end_exit.cpp, the DOS program's), tried on
// this system: the program's exit returns here by longjmp instead of ending the process.
#include <csetjmp>
#include <vector>

#include <gtest/gtest.h>

#include "program_exit.h"
#include "run_ended.h"

namespace {

std::jmp_buf afterTheExit;

}  // namespace

namespace glypher::platform {
void exitProgram() { std::longjmp(afterTheExit, 1); }
}  // namespace glypher::platform

namespace glypher {
namespace {

// What the run's end was asked to do, in order.
struct RecordingEnd : RunEnd {
    std::vector<int> reported;
    int finished = 0;
    bool failWhileReporting = false;
    [[noreturn]] void reportError(const RunError& error) override {
        reported.push_back(error.number);
        if (failWhileReporting) raiseRunError(RunErrorCode::deviceFault);
        endRun();
    }
    void finish() override { ++finished; }
};

// Runs the steps to their end; true when the program's exit was reached.
template <typename Steps>
bool exited(RecordingEnd& end, Steps steps) {
    if (setjmp(afterTheExit) != 0) return true;
    runToItsEnd(steps, end);
    return false;
}

TEST(RunEndWithoutExceptions, ARunErrorIsReportedThenTheRunCleansUpAndExits) {
    RecordingEnd end;
    EXPECT_TRUE(exited(end, [] {
        raiseRunError(RunErrorCode::pathNotFound);
        return 0;
    }));
    EXPECT_EQ(end.reported, std::vector<int>{76});
    EXPECT_EQ(end.finished, 1);
}

TEST(RunEndWithoutExceptions, AFailureDuringTheReportIsNotReportedAgain) {
    RecordingEnd end;
    end.failWhileReporting = true;
    EXPECT_TRUE(exited(end, [] {
        raiseRunError(RunErrorCode::diskFull);
        return 0;
    }));
    EXPECT_EQ(end.reported, std::vector<int>{61});
    EXPECT_EQ(end.finished, 1);
}

TEST(RunEndWithoutExceptions, AScreenThatEndsTheRunCleansUpWithoutAReport) {
    RecordingEnd end;
    EXPECT_TRUE(exited(end, [] {
        endRun();
        return 0;
    }));
    EXPECT_TRUE(end.reported.empty());
    EXPECT_EQ(end.finished, 1);
}

TEST(RunEndWithoutExceptions, ARunThroughAllItsStepsReturnsAndLeavesTheCleanUpToItsCallers) {
    RecordingEnd end;
    EXPECT_FALSE(exited(end, [] { return 0; }));
    EXPECT_EQ(end.finished, 0);
    // Afterwards no run is in progress: an end now is the program's exit alone.
    RecordingEnd later;
    if (setjmp(afterTheExit) == 0) endRun();
    EXPECT_EQ(end.finished, 0);
    EXPECT_EQ(later.finished, 0);
}

TEST(RunEndWithoutExceptions, AStepOfTheEndRunsOnce) {
    int runs = 0;
    attemptStep([&runs] { ++runs; });
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace glypher

#include "byte_lock_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace glypher::platform {
namespace {

struct Trial {
    std::vector<LockAttempt> outcomes;  // of the attempts in turn; the last repeats
    int attempts = 0;
    int waited = 0;
    LockAttempt operator()() {
        const auto index = static_cast<std::size_t>(std::min<int>(attempts, static_cast<int>(outcomes.size()) - 1));
        ++attempts;
        return outcomes[index];
    }
};

LockAttempt take(Trial& trial) {
    return takeLockWithinBound([&] { return trial(); }, [&](int milliseconds) { trial.waited += milliseconds; });
}

TEST(ByteLockWaitTest, ALockHeldForGoodIsWaitedForUpToTheBoundOnly) {
    Trial trial{{LockAttempt::heldElsewhere}};
    EXPECT_EQ(take(trial), LockAttempt::heldElsewhere);
    EXPECT_EQ(trial.waited, byteLockWaitMilliseconds);
    // 1 + 2 + 4 ms, then pauses of 8 ms: the holder is asked often, but not thousands of times.
    EXPECT_LT(trial.attempts, 300);
}

TEST(ByteLockWaitTest, ALockLetGoIsTakenAtTheNextAttempt) {
    Trial trial{{LockAttempt::heldElsewhere, LockAttempt::heldElsewhere, LockAttempt::taken}};
    EXPECT_EQ(take(trial), LockAttempt::taken);
    EXPECT_EQ(trial.attempts, 3);
    EXPECT_EQ(trial.waited, 3);
}

TEST(ByteLockWaitTest, NoPauseWhereTheLockIsFreeOrCannotBeHad) {
    for (const LockAttempt outcome : {LockAttempt::taken, LockAttempt::impossible}) {
        Trial trial{{outcome}};
        EXPECT_EQ(take(trial), outcome);
        EXPECT_EQ(trial.attempts, 1);
        EXPECT_EQ(trial.waited, 0);
    }
}

}  // namespace
}  // namespace glypher::platform

// How long a run waits for a lock on a byte that another program holds, written once
// for every system: each gives its own single attempt and its own pause. (A template,
// so that the DOS build needs no std::function.)
#pragma once

namespace glypher::platform {

// The bound: another run holds the prompt byte for a few milliseconds; a lock held
// longer is a stuck program, and the run goes on without the lock.
inline constexpr int byteLockWaitMilliseconds = 2000;

enum class LockAttempt {
    taken,          // the lock is ours
    heldElsewhere,  // another program holds it: try again after a pause
    impossible,     // the file system has no such locks, or refuses them: no use waiting
};

// Tries at once, then after pauses of 1, 2, 4 and then 8 milliseconds, until the lock is
// taken, cannot be had, or the pauses add up to the bound. Gives the last attempt's
// outcome. attempt() gives a LockAttempt; pause(milliseconds) sleeps.
template <typename Attempt, typename Pause>
LockAttempt takeLockWithinBound(Attempt&& attempt, Pause&& pause) {
    constexpr int longestPause = 8;
    int waited = 0;
    int next = 1;
    for (;;) {
        const LockAttempt outcome = attempt();
        if (outcome != LockAttempt::heldElsewhere || waited >= byteLockWaitMilliseconds) return outcome;
        const int step = next < byteLockWaitMilliseconds - waited ? next : byteLockWaitMilliseconds - waited;
        pause(step);
        waited += step;
        next = next * 2 < longestPause ? next * 2 : longestPause;
    }
}

}  // namespace glypher::platform

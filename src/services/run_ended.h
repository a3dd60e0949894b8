// The end of a run, in the one form the build chose: where the build has exceptions
// (run_end_unwind.cpp) a run error is thrown and caught once by the run, and endRun
// throws RunEnded; where it has none (run_end_exit.cpp, the DOS program) a run error
// goes straight to the run's error report, and endRun does the run's clean-up itself
// and ends the program. The rest of the program is the same for both.
#pragma once

#include <optional>
#include <type_traits>

#include "run_error.h"

namespace glypher {

// Thrown by endRun where the build has exceptions; caught only by main and by tests. It
// deliberately does not derive from std::exception so that no handler for ordinary
// failures can swallow it.
struct RunEnded {};

// Ends the run. With exceptions the callers' RAII closes the channel and restores the
// terminal; without, the run's RunEnd::finish does that work and the program exits.
[[noreturn]] void endRun();

// How the run in progress ends early.
class RunEnd {
public:
    // The error report; it ends the run.
    [[noreturn]] virtual void reportError(const RunError& error) = 0;
    // What the run's destructors do at its end, for a build with nothing to unwind:
    // the channel closed, the run's own files removed, the output sent.
    virtual void finish() = 0;

protected:
    ~RunEnd() = default;
};

// Runs the steps with the end in force: a run error raised in them (and running out of
// memory or string space) ends in end.reportError. Gives what the steps give.
int runToItsEnd(int (*steps)(void*), void* context, RunEnd& end);
template <typename Steps>
int runToItsEnd(Steps&& steps, RunEnd& end) {
    return runToItsEnd([](void* context) { return (*static_cast<std::remove_reference_t<Steps>*>(context))(); }, &steps, end);
}

// Where the build has exceptions only (the check of the setup, which the DOS program
// lacks, is its one user besides runToItsEnd): carries out the work and gives the run
// error that ended it, if one did, running out of memory or string space included.
// RunEnded passes through.
std::optional<RunError> untilRunError(void (*work)(void*), void* context);
template <typename Work>
std::optional<RunError> untilRunError(Work&& work) {
    return untilRunError([](void* context) { (*static_cast<std::remove_reference_t<Work>*>(context))(); }, &work);
}

// One step of the end of a run: a failure within it is not reported again. With
// exceptions only the step is cut short; without, the run goes on to its clean-up.
void attemptStep(void (*step)(void*), void* context);
template <typename Step>
void attemptStep(Step&& step) {
    attemptStep([](void* context) { (*static_cast<std::remove_reference_t<Step>*>(context))(); }, &step);
}

}  // namespace glypher

// The end of a run where the build has no exceptions (the DOS program): a run error goes
// straight to the run's error report, and the end of the run is its clean-up followed by
// the end of the program.
#include "program_exit.h"
#include "run_ended.h"

namespace glypher {
namespace {

RunEnd* runInProgress = nullptr;
bool reporting = false;  // a failure during the report itself is not reported again

}  // namespace

void endRun() {
    if (runInProgress != nullptr) {
        RunEnd* const end = runInProgress;
        runInProgress = nullptr;  // a failure during the clean-up ends the program at once
        end->finish();
    }
    platform::exitProgram();
}

void raiseRunError(RunErrorCode code, std::source_location where) {
    if (runInProgress != nullptr && !reporting) {
        reporting = true;
        runInProgress->reportError(RunError{static_cast<int>(code), where});
    }
    endRun();
}

int runToItsEnd(int (*steps)(void*), void* context, RunEnd& end) {
    runInProgress = &end;
    reporting = false;
    const int status = steps(context);
    runInProgress = nullptr;  // the callers' destructors end a run that went through its steps
    return status;
}

void attemptStep(void (*step)(void*), void* context) { step(context); }

}  // namespace glypher

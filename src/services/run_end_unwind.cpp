// The end of a run where the build has exceptions: thrown, caught once, unwound.
#include <new>
#include <stdexcept>

#include "run_ended.h"

namespace glypher {

void endRun() { throw RunEnded{}; }

void raiseRunError(RunErrorCode code, std::source_location where) {
    throw RunError{static_cast<int>(code), where};
}

std::optional<RunError> untilRunError(void (*work)(void*), void* context) {
    try {
        work(context);
    } catch (const RunError& raised) {
        return raised;
    } catch (const std::bad_alloc&) {
        return RunError{static_cast<int>(RunErrorCode::outOfMemory), std::source_location::current()};
    } catch (const std::length_error&) {
        return RunError{static_cast<int>(RunErrorCode::outOfStringSpace), std::source_location::current()};
    }
    return std::nullopt;
}

int runToItsEnd(int (*steps)(void*), void* context, RunEnd& end) {
    int status = 0;
    const std::optional<RunError> error = untilRunError([&] { status = steps(context); });
    if (!error) return status;
    end.reportError(*error);
    endRun();  // the report ends the run itself; this only says so to the compiler
}

void attemptStep(void (*step)(void*), void* context) {
    try {
        step(context);
    } catch (...) {
    }
}

}  // namespace glypher

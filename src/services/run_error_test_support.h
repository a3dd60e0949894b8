// For the unit tests: which run error, if any, an action raises.
#pragma once

#include <gtest/gtest.h>

#include "run_error.h"

namespace glypher {

// The number of the run error the action raises, or 0 when it completes.
template <typename Action>
int runErrorOf(Action&& action) {
    try {
        action();
    } catch (const RunError& error) {
        return error.number;
    }
    return 0;
}

// Succeeds when the action raises exactly this run error; a failure names the
// run error raised instead, or says that none was.
template <typename Action>
::testing::AssertionResult raisesRunError(RunErrorCode expected, Action&& action) {
    const int wanted = static_cast<int>(expected);
    const int raised = runErrorOf(action);
    if (raised == wanted) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "expected run error " << wanted << " \""
                                                 << runErrorMessage(wanted) << "\", ";
    if (raised == 0) return failure << "but the action completed";
    return failure << "but it raised " << raised << " \"" << runErrorMessage(raised) << "\"";
}

}  // namespace glypher

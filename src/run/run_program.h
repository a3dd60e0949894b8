// The whole run: banner, settings, BBS configuration, selection, write-back and
// screens, in that fixed order. A run that goes through all its steps returns; one
// that ends early (the usage text, the version screen, a failure screen, the error
// report) throws RunEnded. The exit status is 0 but for the check of the setup.
#pragma once

#include <string_view>

#include "platform.h"

namespace glypher {

int runProgram(platform::Platform& platform);

// The error report for "Out of memory", made without allocating, for memory that runs
// out before the run has a console to report through.
std::string_view outOfMemoryReport();

}  // namespace glypher

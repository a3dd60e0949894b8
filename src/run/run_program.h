// The whole run: banner, settings, BBS configuration, selection, write-back and
// screens, in that fixed order. A run that goes through all its steps returns; one
// that ends early (the usage text, the version screen, a failure screen, the error
// report) throws RunEnded. The exit status is 0 but for the check of the setup.
#pragma once

#include "platform/platform.h"

namespace glypher {

int runProgram(platform::Platform& platform);

}  // namespace glypher

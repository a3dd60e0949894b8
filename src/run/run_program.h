// The whole run: banner, settings, BBS configuration, selection, write-back and
// screens, in that fixed order. Ends by throwing RunEnded, never by returning.
#pragma once

#include "platform/platform.h"

namespace glypher {

[[noreturn]] void runProgram(platform::Platform& platform);

}  // namespace glypher

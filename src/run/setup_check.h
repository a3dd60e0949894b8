// "glypher --check": a run here, its very steps over the real files, with every change
// held back in memory, and what that run did and read explained in plain lines.
#pragma once

#include "platform.h"

namespace glypher {

// Writes the explanation to standard output; gives the exit status: 1 when the run
// would not end normally, or would write a blank as the prompt character because the
// list is empty, and 0 otherwise.
int checkSetup(platform::Platform& platform);

}  // namespace glypher

// "glypher --check": how a run would go here, in plain lines, with no file changed.
// It takes the steps of a run with the same code where that code only reads, and
// looks where a run would create, delete or write.
#pragma once

#include "platform.h"
#include "file_services.h"

namespace glypher {

// Writes the report to standard output; gives the exit status, 0 when a run would
// end normally and 1 when it would not.
int checkSetup(platform::Platform& platform, FileServices& files);

}  // namespace glypher

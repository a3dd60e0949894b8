// The DOS program has no check of the setup: on DOS the names the run uses are DOS's
// own, with no host paths or drive bindings to report. Asked for it, it says so.
#include "setup_check.h"

namespace glypher {

int checkSetup(platform::Platform& platform) {
    platform.console.writeOutput("The check of the setup (--check) is not part of the DOS program.\r\n");
    platform.console.flushOutput();
    return 0;
}

}  // namespace glypher

// glypher: sets a new prompt character in a RemoteAccess or ProBoard configuration
// file on every run and shows what it did.
#include "platform/posix_platform.h"
#include "run/run_ended.h"
#include "run/run_program.h"

int main(int argc, char** argv, char** envp) {
    try {
        glypher::platform::PosixPlatform posix(argc, argv, envp);
        auto platform = posix.platform();
        glypher::runProgram(platform);
    } catch (const glypher::RunEnded&) {
        // Every end of a run, the error report included, ends here.
    }
    return 0;
}

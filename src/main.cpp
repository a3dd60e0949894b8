// glypher: sets a new prompt character in a RemoteAccess or ProBoard configuration
// file on every run and shows what it did.
#include "run/run_ended.h"
#include "run/run_program.h"

#ifdef _WIN32
#include "platform/windows_platform.h"
#else
#include "platform/posix_platform.h"
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv, [[maybe_unused]] char** envp) {
    try {
#ifdef _WIN32
        // Windows hands over the command line and the environment block whole; the
        // platform reads both itself.
        glypher::platform::WindowsPlatform host;
#else
        glypher::platform::PosixPlatform host(argc, argv, envp);
#endif
        auto platform = host.platform();
        return glypher::runProgram(platform);
    } catch (const glypher::RunEnded&) {
        // Every early end of a run, the error report included, ends here.
    }
    return 0;
}

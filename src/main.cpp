// glypher: sets a new prompt character in a RemoteAccess or ProBoard configuration
// file on every run and shows what it did.
#include <cstdlib>
#include <new>

#include "run_ended.h"
#include "run_program.h"

#ifdef _WIN32
#include "windows_platform.h"
#else
#include "posix_platform.h"
#include "posix_standard_descriptors.h"
#endif

namespace {

// Memory held back from the start: reporting that memory has run out throws an
// exception, and the exception needs memory of its own.
constexpr std::size_t reserveSize = 64 * 1024;
void* reserve = nullptr;

// Called when an allocation fails: the reserve goes, so that the failure can be
// thrown and reported.
void giveUpTheReserve() {
    std::free(reserve);
    reserve = nullptr;
    throw std::bad_alloc();
}

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv, [[maybe_unused]] char** envp) {
#ifndef _WIN32
    // With a standard descriptor closed, the first file opened would take its number
    // and receive the screen: nothing is opened until all three stand.
    if (!glypher::platform::ensureStandardDescriptors()) return 0;
#endif
    reserve = std::malloc(reserveSize);
    if (reserve == nullptr) {
        glypher::platform::writeStandardOutput(glypher::outOfMemoryReport());
        return 0;
    }
    std::set_new_handler(giveUpTheReserve);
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
    } catch (const std::bad_alloc&) {
        // Memory ran out before the run could report it through its own console.
        glypher::platform::writeStandardOutput(glypher::outOfMemoryReport());
    } catch (...) {
        // Nothing else is thrown past the run's own report; the status stays 0 all the same.
    }
    return 0;
}

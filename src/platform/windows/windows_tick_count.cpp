// GetTickCount64 for the thread library, on every Windows from XP on.
//
// The thread library that the compiler links in (winpthreads) calls GetTickCount64
// before each of its waits. Windows has that function only from Vista on, and a
// program that imports it does not start on XP at all. So this file defines the
// library's import slot for the function itself (the build tells the linker to take
// it before kernel32's): the slot leads to a function that asks kernel32 for
// GetTickCount64 at run time and, where there is none, counts the wraps of GetTickCount.
#include "windows_tick_count.h"

#include <atomic>

#include "windows_api.h"

namespace {

using TickCount64 = ULONGLONG(WINAPI*)();

// The last extended reading, in one word so that threads agree on it. A reading
// taken after the word was loaded is never older than the one stored in it.
std::atomic<std::uint64_t> extendedTicks{0};

ULONGLONG tickCountFromWraps() {
    std::uint64_t last = extendedTicks.load();
    for (;;) {
        const std::uint64_t next = glypher::platform::extendedTickCount(last, ::GetTickCount());
        if (extendedTicks.compare_exchange_weak(last, next)) return next;
    }
}

// Looked up without a lock or a guarded static: the guard itself may wait through
// the thread library, which would come back here.
std::atomic<TickCount64> kernelTickCount64{nullptr};
std::atomic<bool> lookedUp{false};

ULONGLONG WINAPI tickCount64() {
    if (!lookedUp.load(std::memory_order_acquire)) {
        const FARPROC found = ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetTickCount64");
        kernelTickCount64.store(reinterpret_cast<TickCount64>(reinterpret_cast<void*>(found)),
                                std::memory_order_relaxed);
        lookedUp.store(true, std::memory_order_release);
    }
    const TickCount64 kernel = kernelTickCount64.load(std::memory_order_relaxed);
    return kernel != nullptr ? kernel() : tickCountFromWraps();
}

}  // namespace

namespace glypher::platform {

std::uint64_t extendedTickCount(std::uint64_t last, std::uint32_t now) {
    std::uint64_t next = (last & ~std::uint64_t{0xFFFFFFFF}) | now;
    if (now < static_cast<std::uint32_t>(last)) next += std::uint64_t{1} << 32;
    return next;
}

}  // namespace glypher::platform

// The import slot under the name that the library's calls go through.
#if defined(__i386__)
#define GLYPHER_TICK_COUNT_SLOT "__imp__GetTickCount64@0"
#else
#define GLYPHER_TICK_COUNT_SLOT "__imp_GetTickCount64"
#endif
extern "C" {
TickCount64 glypherTickCount64Slot __asm__(GLYPHER_TICK_COUNT_SLOT) = tickCount64;
}

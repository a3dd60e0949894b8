/*
 * Replaces the test binary's operator new and delete with forms over malloc and free that can be
 * made to fail after a set number of allocations. While limited is set, each allocation takes one
 * from remaining, whatever its thread, and is refused at zero. The state is global, so only one
 * AllocationLimit may stand at a time: the end of an inner one would lift the outer one too.
 */
#include "allocation_limit_test_support.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

std::atomic<bool> limited{false};
std::atomic<std::size_t> remaining{0};
std::atomic<std::size_t> madeCount{0};
std::atomic<std::size_t> refusedElsewhereCount{0};
std::thread::id limitOwner;  // written before limited is set, read after

void* allocate(std::size_t size) {
    // Pairs with the release store in the constructor: a thread that sees the flag also sees the
    // owner and counters written before it.
    if (limited.load(std::memory_order_acquire)) {
        std::size_t left = remaining.load();
        // Takes one without passing below zero, where the unsigned count would wrap to a huge
        // allowance. A failed exchange reloads left, so with 1 remaining and two threads, one gets
        // it and the other ends with 0.
        while (left > 0 && !remaining.compare_exchange_weak(left, left - 1)) {
        }
        if (left == 0) {
            if (std::this_thread::get_id() != limitOwner) ++refusedElsewhereCount;
            throw std::bad_alloc();
        }
        ++madeCount;
    }
    // malloc(0) may return null, which would look like a failure, while new must give a real
    // pointer.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Every form that the library's own would pair with free(), so that what one form
// allocates any form may free (as the sanitizers check).
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace glypher::platform::testing {

AllocationLimit::AllocationLimit(std::size_t allowed) {
    limitOwner = std::this_thread::get_id();
    remaining = allowed;
    madeCount = 0;
    refusedElsewhereCount = 0;
    limited.store(true, std::memory_order_release);
}

// Runs also when an attempt throws. Memory obtained under the limit can still be freed later, as
// delete does not look at it.
AllocationLimit::~AllocationLimit() { limited.store(false, std::memory_order_release); }

std::size_t AllocationLimit::made() const { return madeCount; }

std::size_t AllocationLimit::refusedElsewhere() const { return refusedElsewhereCount; }

std::size_t attemptUnderAllocationLimits(const std::function<void()>& attempt,
                                         const std::function<void(std::size_t allowed, bool failed)>& afterEach) {
    std::size_t allocations = 0;
    {
        const AllocationLimit unlimited(SIZE_MAX);
        attempt();
        allocations = unlimited.made();
    }
    std::size_t refusedElsewhere = 0;
    // The added 1 keeps the step above zero. For 1000 allocations the step is 9 and the limits run
    // from 0 to 1242, 139 attempts in all.
    const std::size_t step = 1 + allocations / 120;
    for (std::size_t allowed = 0; allowed <= allocations + allocations / 4; allowed += step) {
        bool failed = false;
        {
            const AllocationLimit limit(allowed);
            try {
                attempt();
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            refusedElsewhere += limit.refusedElsewhere();
        }
        // Called after the limit's scope has closed, so the callback can allocate freely.
        afterEach(allowed, failed);
    }
    return refusedElsewhere;
}

}  // namespace glypher::platform::testing

// For tests of what code does when memory runs out in any of its threads: while an
// AllocationLimit stands, every allocation through operator new after the first
// `allowed` (counted over all threads) throws std::bad_alloc. The test binary's
// operator new and delete are replaced for this (allocation_limit_test_support.cpp).
#pragma once

#include <cstddef>
#include <functional>

namespace glypher::platform::testing {

class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t allowed);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

    std::size_t made() const;             // allocations let through
    std::size_t refusedElsewhere() const;  // refused in threads other than the one that set the limit
};

// Runs attempt once to count its allocations, then once under each of about 150 limits
// from none to a quarter beyond that count (threads make it vary a little from one
// attempt to the next), calling afterEach with the limit and whether the attempt threw
// std::bad_alloc. Gives how many allocations were refused in threads other than this
// one, over all the attempts.
std::size_t attemptUnderAllocationLimits(const std::function<void()>& attempt,
                                         const std::function<void(std::size_t allowed, bool failed)>& afterEach);

}  // namespace glypher::platform::testing

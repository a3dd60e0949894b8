// For tests of what code does when memory runs out in any of its threads: while an
// AllocationLimit stands, every allocation through operator new after the first
// `allowed` (counted over all threads) throws std::bad_alloc. The test binary's
// operator new and delete are replaced for this (allocation_limit_test_support.cpp).
#pragma once

#include <cstddef>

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

}  // namespace glypher::platform::testing

// The milliseconds since Windows started, as a 64-bit count, where Windows (XP) has
// only the 32-bit one that wraps every 49.7 days.
#pragma once

#include <cstdint>

namespace glypher::platform {

// The 64-bit count for a 32-bit reading taken after the count last: its upper half
// counts the wraps, and a reading below last's lower half is one more wrap. Right
// while readings come less than 49 days apart, as the thread library's do.
std::uint64_t extendedTickCount(std::uint64_t last, std::uint32_t now);

}  // namespace glypher::platform

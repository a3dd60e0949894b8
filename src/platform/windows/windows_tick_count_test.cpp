/*
 * Checks extendedTickCount by numbers: an equal or higher reading keeps the upper half, while a
 * lower one, as 0x10 after 0xFFFFFF00, adds 2 to the 32nd.
 */
#include "windows_tick_count.h"

#include <gtest/gtest.h>

namespace glypher::platform {
namespace {

TEST(WindowsTickCount, TheUpperHalfCountsTheWrapsOfTheLowerOne) {
    EXPECT_EQ(extendedTickCount(0, 7), 7u);
    EXPECT_EQ(extendedTickCount(5, 5), 5u);
    EXPECT_EQ(extendedTickCount(0xFFFFFF00u, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(extendedTickCount(0xFFFFFF00u, 0x10), 0x100000010u);
    EXPECT_EQ(extendedTickCount(0x2FFFFFFF0u, 0x3), 0x300000003u);
    EXPECT_EQ(extendedTickCount(0x300000003u, 0x40), 0x300000040u);
}

}  // namespace
}  // namespace glypher::platform

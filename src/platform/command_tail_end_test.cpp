/*
 * Checks where a tail is cut and that blanks, tabs and line feeds before that point survive.
 */
#include "command_tail_end.h"

#include <gtest/gtest.h>

namespace glypher::platform {
namespace {

TEST(CommandTailEnd, ATailEndsAtItsFirstCarriageReturnOrZeroByte) {
    using namespace std::string_view_literals;
    // The sv literal keeps the embedded zero byte, which a plain C string would end at.
    EXPECT_EQ(tailUpToItsEnd("a b\0c\rd"sv), "a b");
    EXPECT_EQ(tailUpToItsEnd(" /V\rjunk"sv), " /V");
    EXPECT_EQ(tailUpToItsEnd("\r/V"sv), "");
    EXPECT_EQ(tailUpToItsEnd("\t/V \n"sv), "\t/V \n");
}

}  // namespace
}  // namespace glypher::platform

/*
 * Checks how readListText decides between converting a list from UTF-8 and keeping its bytes. Each
 * case compares the resulting bytes, the reading chosen and the two diagnostics that tell why a
 * list with UTF-8 sequences was kept as code page 437.
 */
#include "control_list_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace glypher {
namespace {

using namespace std::string_literals;

// The written list goes in; the fields after it are the expected members of ListText.
struct ListCase {
    const char* name;
    std::string written;
    std::string bytes;
    ListText::Reading reading;
    bool invalidUtf8;
    std::string outside;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class ListTextTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListTextTest, ReadsUtf8OnlyWhenItIsPlainlyUtf8) {
    const ListCase& c = GetParam();
    const ListText text = readListText(c.written);
    EXPECT_EQ(text.bytes, c.bytes);
    EXPECT_EQ(text.reading, c.reading);
    EXPECT_EQ(text.invalidUtf8, c.invalidUtf8);
    EXPECT_EQ(text.charactersOutsideCodePage, c.outside);
}

constexpr auto cp437 = ListText::Reading::codePage437;
constexpr auto utf8 = ListText::Reading::utf8;

// AF cannot start a sequence, so C2 BB AF is invalid, and the flag is raised because C2 BB is a
// character the code page has. In C9 CD BB the C9 fails, but CD BB decodes to U+037B, which the
// code page lacks, so the flag stays down. C0 AF and ED A0 80 yield no multi-byte character, so
// nothing is reported for them.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListTextTest,
    ::testing::Values(
        ListCase{"Utf8PointersBecomeTheirBytes", "\xC2\xBB\xE2\x96\xBA", "\xAF\x10", utf8, false, ""},
        ListCase{"Utf8BesideAscii", ">\xC2\xBB!", ">\xAF!", utf8, false, ""},
        ListCase{"Utf8ControlGlyphsAndNoBreakSpace", "\xE2\x98\xBA\xE2\x8C\x82\xC2\xA0", "\x01\x7F\xFF"s, utf8, false, ""},
        ListCase{"AsciiIsTheSameEitherWay", "*> }", "*> }", cp437, false, ""},
        ListCase{"EmptyList", "", "", cp437, false, ""},
        ListCase{"DosBytesStayAsTheyAre", "\xAF\x10", "\xAF\x10", cp437, false, ""},
        ListCase{"DosBoxCornersStay", "\xC9\xCD\xBB", "\xC9\xCD\xBB", cp437, false, ""},
        // Two code page 437 letters that happen to spell an Armenian sign in UTF-8.
        ListCase{"ValidUtf8OutsideTheCodePageStaysDos", "\xD6\x8D", "\xD6\x8D", cp437, false, "\xD6\x8D"},
        ListCase{"OneCharacterOutsideKeepsTheWholeListDos", "\xC2\xBB\xE2\x9C\x93", "\xC2\xBB\xE2\x9C\x93", cp437,
                 false, "\xE2\x9C\x93"},
        ListCase{"Utf8WithAStrayDosByteIsInvalid", "\xC2\xBB\xAF", "\xC2\xBB\xAF", cp437, true, ""},
        ListCase{"CutOffSequenceIsInvalid", "\xC2\xBB\xE2\x96", "\xC2\xBB\xE2\x96", cp437, true, ""},
        ListCase{"OverlongFormIsNoUtf8", "\xC0\xAF", "\xC0\xAF", cp437, false, ""},
        ListCase{"SurrogateIsNoUtf8", "\xED\xA0\x80", "\xED\xA0\x80", cp437, false, ""}),
    [](const ::testing::TestParamInfo<ListCase>& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace glypher

/*
 * Checks the two conversions that the displays rely on, byte to glyph and PC attribute to console
 * attribute, without needing a console.
 */
#include "windows_display.h"

#include <gtest/gtest.h>

#include "code_page_437.h"
#include "windows_code_page_437.h"

namespace glypher::platform {
namespace {

// The console is drawn with every byte as the one code page 437 table says.
TEST(CodePage437, TheConsoleShowsEveryByteAsTheTableHasIt) {
    // The counter is an int because a std::uint8_t wraps from 255 to 0 and would never end the
    // loop.
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(static_cast<char32_t>(glyphOfCodePage437(b)), codePage437Glyph(b)) << byte;
    }
}

TEST(CodePage437, GlyphsOfTheControlRangeAndTheUpperHalf) {
    // Fixed expectations, independent of the table that the test above compares with.
    const std::pair<std::uint8_t, wchar_t> glyphs[] = {
        {0x00, L' '},      {0x01, L'\u263A'}, {0x07, L'\u2022'}, {0x0A, L'\u25D9'}, {0x1B, L'\u2190'},
        {0x1F, L'\u25BC'}, {0x20, L' '},      {0x41, L'A'},      {0x7F, L'\u2302'}, {0x80, L'\u00C7'},
        {0xB0, L'\u2591'}, {0xC9, L'\u2554'}, {0xCD, L'\u2550'}, {0xE1, L'\u00DF'}, {0xFF, L'\u00A0'},
    };
    for (const auto& [byte, glyph] : glyphs) {
        EXPECT_EQ(glyphOfCodePage437(byte), glyph) << static_cast<int>(byte);
    }
}

TEST(ConsoleAttributes, TheColoursStayAndTheBlinkBitGoes) {
    EXPECT_EQ(consoleAttributeOf(0x07), 0x07);
    EXPECT_EQ(consoleAttributeOf(0x1E), 0x1E);
    // Only bit 7 goes: 0x8E keeps its low seven bits, 0x0E.
    EXPECT_EQ(consoleAttributeOf(0x8E), 0x0E);
    EXPECT_EQ(consoleAttributeOf(0xFF), 0x7F);
}

}  // namespace
}  // namespace glypher::platform

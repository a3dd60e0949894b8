#include "code_page_437.h"

#include <gtest/gtest.h>

namespace glypher::platform {
namespace {

TEST(CodePage437Test, EveryGlyphLeadsBackToItsByte) {
    for (int byte = 1; byte < 256; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        // Below 128 a character is its own byte, so the control range's glyphs are
        // looked up by the glyph and the byte alike.
        EXPECT_EQ(codePage437ByteOf(codePage437Glyph(b)), b) << byte;
        if (byte < 128) {
            EXPECT_EQ(codePage437ByteOf(static_cast<char32_t>(byte)), b) << byte;
        }
    }
    EXPECT_EQ(codePage437Glyph(0), U' ');
    EXPECT_EQ(codePage437ByteOf(U' '), 32);
    EXPECT_EQ(codePage437ByteOf(U'\u00BB'), 0xAF);
    EXPECT_EQ(codePage437ByteOf(U'\u25BA'), 0x10);
    EXPECT_EQ(codePage437ByteOf(U'\u20AC'), std::nullopt);
    EXPECT_EQ(codePage437ByteOf(U'\u2713'), std::nullopt);
}

}  // namespace
}  // namespace glypher::platform

#include "terminal_display_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_page_437.h"
#include "fake_platform.h"
#include "posix_test_support.h"

namespace glypher::platform {
namespace {

// The character the UTF-8 bytes of one glyph stand for.
char32_t decodedUtf8(const std::string& bytes) {
    const auto at = [&bytes](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
    if (bytes.size() == 1) return at(0);
    if (bytes.size() == 2) return ((at(0) & 0x1F) << 6) | (at(1) & 0x3F);
    if (bytes.size() == 3) return ((at(0) & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
    return U'\uFFFD';
}

// The terminal in a UTF-8 locale shows every byte as the one code page 437 table says.
TEST(GlyphEncodingTest, AUtf8TerminalShowsEveryByteAsTheTableHasIt) {
    const GlyphEncoding utf8("UTF-8");
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(decodedUtf8(utf8.bytesFor(b)), codePage437Glyph(b)) << byte;
    }
}

TEST(GlyphEncodingTest, GlyphsInUtf8AsciiAndLatin1) {
    struct Case {
        std::uint8_t byte;
        std::string utf8;
        std::string ascii;
        std::string latin1;
    };
    const std::vector<Case> cases = {
        {0, " ", " ", " "},
        {1, "\u263A", "?", "?"},
        {7, "\u2022", "*", "*"},
        {0x10, "\u25BA", ">", ">"},
        {13, "\u266A", "?", "?"},
        {27, "\u2190", "<", "<"},
        {'A', "A", "A", "A"},
        {127, "\u2302", "?", "?"},
        {0x80, "\u00C7", "C", "\xC7"},
        {0x9B, "\u00A2", "c", "\xA2"},
        {0xAE, "\u00AB", "<", "\xAB"},
        {0xAF, "\u00BB", ">", "\xBB"},
        {0xB0, "\u2591", "#", "#"},
        {0xC9, "\u2554", "+", "+"},
        {0xCD, "\u2550", "=", "="},
        {0xE1, "\u00DF", "?", "\xDF"},
        {0xFA, "\u00B7", ".", "\xB7"},
        {0xFF, "\u00A0", " ", "\xA0"},
    };
    const GlyphEncoding utf8("UTF-8");
    const GlyphEncoding ascii("ANSI_X3.4-1968");
    const GlyphEncoding latin1("ISO-8859-1");
    const bool latin1Converts = testing::converterExists("ISO-8859-1");
    for (const auto& c : cases) {
        EXPECT_EQ(utf8.bytesFor(c.byte), c.utf8) << int{c.byte};
        EXPECT_EQ(ascii.bytesFor(c.byte), c.ascii) << int{c.byte};
        if (latin1Converts) {
            EXPECT_EQ(latin1.bytesFor(c.byte), c.latin1) << int{c.byte};
        }
    }
    if (!latin1Converts) GTEST_SKIP() << testing::noConverterReason;
}

TEST(GlyphEncodingTest, NoCharacterSetGetsAControlByteOrAnEmptyGlyph) {
    // Sets with shift states, sets whose C0 range is control bytes where code page 437
    // has glyphs, and a set the host does not know.
    for (const std::string set : {"ANSI_X3.4-1968", "ISO-8859-15", "KOI8-R", "CP1252", "CP437", "EUC-JP",
                                  "ISO-2022-JP", "UTF-7", "NO-SUCH-SET"}) {
        const GlyphEncoding encoding(set);
        for (int byte = 0; byte < 256; ++byte) {
            const std::string& bytes = encoding.bytesFor(static_cast<std::uint8_t>(byte));
            ASSERT_FALSE(bytes.empty()) << set << " byte " << byte;
            for (const char c : bytes) {
                const auto value = static_cast<unsigned char>(c);
                EXPECT_TRUE(value >= 0x20 && value != 0x7F) << set << " byte " << byte;
            }
        }
    }
    const GlyphEncoding unknown("NO-SUCH-SET");
    for (int byte = 0; byte < 256; ++byte) {
        const std::string& bytes = unknown.bytesFor(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(bytes.size(), 1u);
        EXPECT_LT(static_cast<unsigned char>(bytes[0]), 0x80) << byte;
    }
}

TEST(GlyphEncodingTest, CharacterSetOfTheLocaleTheEnvironmentNames) {
    struct Case {
        std::vector<std::string> entries;
        std::string characterSet;
    };
    const std::vector<Case> cases = {
        {{}, "ANSI_X3.4-1968"},
        {{"LANG=C.UTF-8"}, "UTF-8"},
        {{"LANG=en_US.utf8"}, "UTF-8"},
        {{"LANG=de_DE.Utf-8@euro"}, "UTF-8"},
        {{"LANG=C"}, "ANSI_X3.4-1968"},
        {{"LANG=POSIX"}, "ANSI_X3.4-1968"},
        // Names the host has no locale for: the set the name spells, else ASCII.
        {{"LANG=xx_YY.ISO-8859-1"}, "ISO-8859-1"},
        {{"LANG=xx_YY.KOI8-R@cyrillic"}, "KOI8-R"},
        {{"LANG=xx_YY"}, "ANSI_X3.4-1968"},
        {{"LANG=C.UTF-8", "LC_CTYPE=C"}, "ANSI_X3.4-1968"},
        {{"LC_CTYPE=C", "LC_ALL=C.UTF-8"}, "UTF-8"},
        {{"LC_ALL=", "LANG=C.UTF-8"}, "UTF-8"},
        {{"XLANG=C.UTF-8", "LANGUAGE=C.UTF-8"}, "ANSI_X3.4-1968"},
    };
    for (const auto& c : cases) {
        const FakeEnvironment environment(c.entries);
        EXPECT_EQ(terminalCharacterSet(environment), c.characterSet)
            << (c.entries.empty() ? "(empty)" : c.entries.front());
    }
}

}  // namespace
}  // namespace glypher::platform

// The code page 437 glyphs in the terminal's character set, as its locale names it:
// the bytes the terminal display sends for each screen byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform.h"

namespace glypher::platform {

// The character set of the locale that the first set one of LC_ALL, LC_CTYPE and LANG
// names: "UTF-8" when the name says so; else the set the host's locale of that name
// uses; else the set the name spells after its dot; else "ANSI_X3.4-1968" (ASCII).
std::string terminalCharacterSet(const Environment& environment);

class GlyphEncoding {
public:
    // The glyphs in the named character set. A glyph the set lacks, or one whose bytes
    // there would hold a control byte, gets an ASCII stand-in (">" for », "?" for most);
    // a set the host cannot convert to gets stand-ins for everything but plain ASCII.
    explicit GlyphEncoding(const std::string& characterSet);

    // What to send for the screen byte: never a control byte, never a byte above 127
    // that the character set does not define as this glyph.
    const std::string& bytesFor(std::uint8_t byte) const { return bytes_[byte]; }

private:
    std::array<std::string, 256> bytes_;
};

}  // namespace glypher::platform

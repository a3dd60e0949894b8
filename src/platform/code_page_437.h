// The PC's code page 437 and the Unicode characters its bytes show, for every system:
// the displays draw by it, and a control file saved as UTF-8 is read back by it.
#pragma once

#include <cstdint>
#include <optional>

namespace glypher::platform {

// The character that shows the byte on a PC text screen: byte 0 as a blank, bytes 1
// to 31 and 127 as their graphic symbols.
char32_t codePage437Glyph(std::uint8_t byte);

// The byte whose glyph is the character; a character below 128 is its own byte.
// Nothing when code page 437 has no such glyph.
std::optional<std::uint8_t> codePage437ByteOf(char32_t character);

}  // namespace glypher::platform

// The glyphs of the PC's code page 437 as Unicode characters, for drawing through
// the console's wide API (its narrow API drops the glyphs of bytes 1 to 31).
#pragma once

#include <cstdint>

namespace glypher::platform {

// The character that shows byte b on a PC text screen: byte 0 as a blank, bytes 1 to
// 31 and 127 as their graphic symbols.
wchar_t glyphOfCodePage437(std::uint8_t b);

}  // namespace glypher::platform

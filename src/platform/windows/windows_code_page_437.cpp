#include "windows_code_page_437.h"

#include "code_page_437.h"

namespace glypher::platform {

// Every glyph of code page 437 lies in the Basic Multilingual Plane: one wchar_t each.
wchar_t glyphOfCodePage437(std::uint8_t b) { return static_cast<wchar_t>(codePage437Glyph(b)); }

}  // namespace glypher::platform

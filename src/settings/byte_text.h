// Byte-string helpers of the settings files: DOS text is a byte string in which only
// byte 32 counts as a blank (upper-casing is the DOS case rule, platform::upperAscii).
#pragma once

#include <string_view>

namespace glypher {

// The text without the blanks (byte 32) at its front.
std::string_view withoutLeadingBlanks(std::string_view text);
// The text without the blanks (byte 32) at its end.
std::string_view withoutTrailingBlanks(std::string_view text);

}  // namespace glypher

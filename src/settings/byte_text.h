// Byte-string helpers of the settings files: DOS text is a byte string in which only
// a to z have an upper case and only byte 32 counts as a blank.
#pragma once

#include <string>
#include <string_view>

namespace glypher {

// The text with the bytes a to z turned into A to Z; every other byte unchanged.
std::string upperCase(std::string_view text);
// The text without the blanks (byte 32) at its front.
std::string_view withoutLeadingBlanks(std::string_view text);
// The text without the blanks (byte 32) at its end.
std::string_view withoutTrailingBlanks(std::string_view text);

}  // namespace glypher

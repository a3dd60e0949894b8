// Where a command tail ends, the same on every system: DOS ends a tail with a
// carriage return, and a zero byte ends any C string.
#pragma once

#include <string_view>

namespace glypher::platform {

// The text up to the carriage return or zero byte that ends a command tail; all of
// it when it holds neither. Nothing else is taken away: blanks, tabs and case stay
// for the run to judge.
std::string_view tailUpToItsEnd(std::string_view text);

}  // namespace glypher::platform

/*
 * Cuts a command tail before its first carriage return or zero byte.
 */
#include "command_tail_end.h"

namespace glypher::platform {

std::string_view tailUpToItsEnd(std::string_view text) {
    // The length 2 keeps the zero byte in the search set; without a hit, npos makes substr return
    // everything.
    return text.substr(0, text.find_first_of(std::string_view("\r\0", 2)));
}

}  // namespace glypher::platform

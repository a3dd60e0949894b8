// Writing to a file descriptor until every byte is taken.
#pragma once

#include <string_view>

namespace glypher::platform {

// Writes all bytes, going on after interrupted and partial writes and waiting while a
// non-blocking descriptor is full. Stops quietly when the descriptor fails for good
// (a closed terminal, a full disk): the program's output has nowhere else to go.
void writeAll(int fd, std::string_view bytes);

}  // namespace glypher::platform

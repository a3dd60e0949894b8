// Where the users of this system find the program's help: the manual page on
// Linux, the README.TXT of the zip on Windows and DOS, which have no man.
#pragma once

#include <string_view>

namespace glypher::platform {

#if defined(_WIN32) || defined(GLYPHER_DOS_PROGRAM)
// The closing screen's help line (35 characters, the e-mail line's width).
inline constexpr std::string_view helpLine = "Help: see README.TXT in the package";
// The usage text's pointer to the documents.
inline constexpr std::string_view helpDocuments = "README.TXT and GLYPHER.TXT in the zip";
#else
inline constexpr std::string_view helpLine = "Help: see man glypher or the README";
inline constexpr std::string_view helpDocuments = "man glypher";
#endif

}  // namespace glypher::platform

// How the character list of a control file is read: as UTF-8, the way today's editors
// save it, when that is plainly what it is; else as code page 437 bytes, as on DOS.
#pragma once

#include <string>
#include <string_view>

namespace glypher {

struct ListText {
    enum class Reading { codePage437, utf8 };
    std::string bytes;                     // the list in code page 437
    Reading reading = Reading::codePage437;
    // Read as code page 437 although it holds UTF-8 sequences of code page 437
    // characters: the rest of it is not valid UTF-8.
    bool invalidUtf8 = false;
    // Read as code page 437 although it is valid UTF-8: these characters (UTF-8) have
    // no code page 437 byte.
    std::string charactersOutsideCodePage;
};

// A list that is valid UTF-8, holds at least one multi-byte sequence and whose every
// character has a code page 437 byte is turned into those bytes; any other list is
// taken byte for byte, so that every file written for DOS reads as it always did.
ListText readListText(std::string_view list);

// The UTF-8 byte-order mark that some editors put at the start of a file.
inline constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

}  // namespace glypher

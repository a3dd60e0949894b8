// Looking an entry up by its beginning, as every reader of the environment does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform.h"

namespace glypher::platform {

// The rest of the entry after the prefix (a name and its "=", for instance "RA="),
// when the entry begins with it: byte for byte, or with a to z taken as A to Z on a
// system that takes names in any case; nothing when it does not.
std::optional<std::string_view> valueAfterName(const Environment& environment, std::string_view entry,
                                               std::string_view prefix);

// The value of the first entry that begins with the prefix (for instance
// "COLORTERM="), by the same rule; nothing when no entry does.
std::optional<std::string> firstEntryValue(const Environment& environment, std::string_view prefix);

// The same, with the prefix compared byte for byte on every system: DOS took the
// interpreter only from an entry written exactly "COMSPEC=", and Windows' own
// "ComSpec=" entry must not send every search through cmd.exe.
std::optional<std::string> firstEntryValueAsWritten(const Environment& environment, std::string_view prefix);

}  // namespace glypher::platform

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
// "COMSPEC="), by the same rule; nothing when no entry does.
std::optional<std::string> firstEntryValue(const Environment& environment, std::string_view prefix);

}  // namespace glypher::platform

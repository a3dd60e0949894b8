// Looking an entry up by its beginning, as every reader of the environment does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform.h"

namespace glypher::platform {

// The rest of the first entry that begins with the prefix (for instance "COMSPEC="),
// compared byte for byte; nothing when no entry does.
std::optional<std::string> firstEntryValue(const Environment& environment, std::string_view prefix);

}  // namespace glypher::platform

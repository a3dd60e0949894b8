#include "environment_lookup.h"

namespace glypher::platform {

std::optional<std::string> firstEntryValue(const Environment& environment, std::string_view prefix) {
    for (std::size_t n = 1;; ++n) {
        const std::string entry = environment.entry(n);
        if (entry.empty()) return std::nullopt;
        if (entry.starts_with(prefix)) return entry.substr(prefix.size());
    }
}

}  // namespace glypher::platform

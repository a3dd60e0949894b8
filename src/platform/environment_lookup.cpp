#include "environment_lookup.h"

#include "dos_names.h"

namespace glypher::platform {

std::optional<std::string_view> valueAfterName(const Environment& environment, std::string_view entry,
                                               std::string_view prefix) {
    if (entry.size() < prefix.size()) return std::nullopt;
    const std::string_view start = entry.substr(0, prefix.size());
    const bool matches = environment.namesInAnyCase() ? upperAscii(start) == upperAscii(prefix) : start == prefix;
    if (!matches) return std::nullopt;
    return entry.substr(prefix.size());
}

std::optional<std::string> firstEntryValue(const Environment& environment, std::string_view prefix) {
    for (std::size_t n = 1;; ++n) {
        const std::string entry = environment.entry(n);
        if (entry.empty()) return std::nullopt;
        if (const auto value = valueAfterName(environment, entry, prefix)) return std::string(*value);
    }
}

}  // namespace glypher::platform

#include "environment_lookup.h"

#include "dos_names.h"

namespace glypher::platform {
namespace {

std::optional<std::string_view> valueAfter(std::string_view entry, std::string_view prefix, bool anyCase) {
    if (entry.size() < prefix.size()) return std::nullopt;
    const std::string_view start = entry.substr(0, prefix.size());
    const bool matches = anyCase ? upperAscii(start) == upperAscii(prefix) : start == prefix;
    if (!matches) return std::nullopt;
    return entry.substr(prefix.size());
}

std::optional<std::string> firstValue(const Environment& environment, std::string_view prefix, bool anyCase) {
    for (std::size_t n = 1;; ++n) {
        const std::string entry = environment.entry(n);
        if (entry.empty()) return std::nullopt;
        if (const auto value = valueAfter(entry, prefix, anyCase)) return std::string(*value);
    }
}

}  // namespace

std::optional<std::string_view> valueAfterName(const Environment& environment, std::string_view entry,
                                               std::string_view prefix) {
    return valueAfter(entry, prefix, environment.namesInAnyCase());
}

std::optional<std::string> firstEntryValue(const Environment& environment, std::string_view prefix) {
    return firstValue(environment, prefix, environment.namesInAnyCase());
}

std::optional<std::string> firstEntryValueAsWritten(const Environment& environment, std::string_view prefix) {
    return firstValue(environment, prefix, false);
}

}  // namespace glypher::platform

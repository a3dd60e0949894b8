#include "environment_scan.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "environment_lookup.h"
#include "run_error.h"

namespace glypher {
namespace {

// DOS hands out environment entries by number up to 255 only.
constexpr std::size_t lastEntryNumber = 255;

std::string environmentEntry(const platform::Environment& environment, std::size_t number) {
    if (number > lastEntryNumber) {
        raiseRunError(RunErrorCode::illegalFunctionCall);
    }
    return environment.entry(number);
}

// Sets the field to the rest of the entry when the entry begins with the whole prefix,
// by the system's rule for the case of names.
void takeValue(const platform::Environment& environment, std::string_view entry, std::string_view prefix,
               std::string& field) {
    if (const auto value = platform::valueAfterName(environment, entry, prefix)) {
        field = *value;
    }
}

}  // namespace

void scanEnvironment(const platform::Environment& environment, RunState& state) {
    for (std::size_t number = 1;; ++number) {
        const std::string entry = environmentEntry(environment, number);
        if (entry.empty()) {
            return;
        }
        takeValue(environment, entry, "GLYPHER=", state.controlDir);
        takeValue(environment, entry, "RA=", state.raDir);
        takeValue(environment, entry, "PROBOARD=", state.proboardDir);
    }
}

}  // namespace glypher

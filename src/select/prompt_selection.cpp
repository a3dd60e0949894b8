#include "prompt_selection.h"

#include "single_text.h"

namespace glypher {
namespace {

// The one-byte piece of the list at a 1-based position; empty beyond its end.
std::string characterAt(const std::string& characterSet, std::size_t position) {
    return position >= 1 && position <= characterSet.size() ? characterSet.substr(position - 1, 1)
                                                             : std::string{};
}

// Seconds since midnight, worked out in double precision and only then rounded to
// single precision, so that every reading keeps its two decimals.
float clockReading(const platform::TimeOfDay& time) {
    const double hundredths = ((time.hour * 60.0 + time.minute) * 60.0 + time.second) * 100.0 + time.hundredths;
    return static_cast<float>(hundredths / 100.0);
}

}  // namespace

void selectPromptCharacter(RunState& state, platform::Clock& clock) {
    if (state.cycleFlag == "Y") {
        state.pickIndex = nextCyclePosition(state.characterSet, state.oldChar, state.charCount);
    } else if (state.charCount == 0) {
        // No clock digit can fall inside an empty list; take the empty piece at once,
        // as cycle mode does, which leaves a blank.
        state.pickIndex = 1;
    } else {
        state.pickIndex = clockPosition(state.charCount, clock);
    }
    state.newChar = characterAt(state.characterSet, state.pickIndex);
}

std::size_t nextCyclePosition(const std::string& characterSet, const std::string& oldChar,
                              std::size_t charCount) {
    const auto found = characterSet.find(oldChar);
    const std::size_t oldPosition = found == std::string::npos ? 0 : found + 1;
    const std::size_t next = oldPosition + 1;
    return next > charCount ? 1 : next;
}

std::size_t clockPosition(std::size_t charCount, platform::Clock& clock) {
    for (;;) {
        // The first reading is thrown away; the second one counts.
        readClockText(clock);
        const std::string text = readClockText(clock);
        const auto digit = static_cast<std::size_t>(text.back() - '0');
        if (digit > 0 && digit <= charCount) {
            return digit;
        }
        // Until the next hundredth begins every reading gives the same text, so the
        // next attempt waits for it idle instead of reading the clock over and over.
        clock.waitForNextHundredth();
    }
}

std::string readClockText(platform::Clock& clock) {
    return singleText(clockReading(clock.timeOfDay()));
}

}  // namespace glypher

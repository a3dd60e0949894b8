// Chooses the new prompt character: the next one in the list, or by the clock.
#pragma once

#include <cstddef>
#include <string>

#include "platform.h"
#include "run_state.h"

namespace glypher {

// Sets pickIndex and newChar: cycle mode when cycleFlag is exactly "Y", clock mode
// otherwise. An empty list gives a blank in both modes; clock mode then does not
// wait for the clock, since no digit could ever be taken.
void selectPromptCharacter(RunState& state, platform::Clock& clock);

// The position after the first occurrence of oldChar in characterSet (case matters),
// back to 1 after the last position or when oldChar is not in the list.
std::size_t nextCyclePosition(const std::string& characterSet, const std::string& oldChar,
                              std::size_t charCount);

// The last digit of the second of two clock texts, once it lies in 1..charCount; until
// it does, the clock is read again as soon as the next hundredth has begun. charCount
// must be at least 1.
std::size_t clockPosition(std::size_t charCount, platform::Clock& clock);

// One reading of the time of day as seconds since midnight with hundredths, in the
// text form of a single-precision number (" 45296.78").
std::string readClockText(platform::Clock& clock);

}  // namespace glypher

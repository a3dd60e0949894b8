// Chooses the new prompt character: the next one in the list, or by the clock.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"
#include "run/run_state.h"

namespace glypher {

void selectPromptCharacter(RunState& state, platform::Clock& clock);

}  // namespace glypher

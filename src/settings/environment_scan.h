// Takes the control file's directory and the BBS home directories from the environment.
#pragma once

#include "platform.h"
#include "run_state.h"

namespace glypher {

void scanEnvironment(const platform::Environment& environment, RunState& state);

}  // namespace glypher

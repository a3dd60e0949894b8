// The fields of CONFIG.RA and CONFIG.PRO that the program reads, and the one
// prompt byte that it writes.
#pragma once

#include <cstdint>
#include <string>

#include "run/file_services.h"
#include "run/run_state.h"

namespace glypher {

void readBbsConfig(RunState& state, BbsMode mode, FileServices& files);
void writePromptCharacter(const RunState& state, BbsMode mode, FileServices& files);

}  // namespace glypher

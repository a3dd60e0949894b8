// Reads the character list and the cycle switch from the control file.
#pragma once

#include <string>

#include "file_services.h"
#include "run_state.h"

namespace glypher {

void readControlFile(RunState& state, FileServices& files);
void applyControlLine(RunState& state, const std::string& line);

}  // namespace glypher

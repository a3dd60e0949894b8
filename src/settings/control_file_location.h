// Settles controlPath: the named directory, the current directory, or a search of
// the current drive; ends the run with the missing-control-file screen when none.
#pragma once

#include "run/file_services.h"
#include "run/run_state.h"
#include "run/screens.h"

namespace glypher {

void locateControlFile(RunState& state, FileServices& files, Screens& screens);

}  // namespace glypher

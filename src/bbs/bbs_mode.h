// Which BBS package the run serves, the path of its configuration file, and the
// check that the file is there.
#pragma once

#include "file_services.h"
#include "run_state.h"
#include "screens.h"

namespace glypher {

BbsMode chooseBbsMode(const RunState& state, Screens& screens);
void buildBbsConfigPath(RunState& state, BbsMode mode);
void checkBbsConfigPresent(const RunState& state, BbsMode mode, FileServices& files, Screens& screens);

}  // namespace glypher

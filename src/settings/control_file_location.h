// Settles controlPath: the named directory, the current directory, or a search of
// the current drive; ends the run with the missing-control-file screen when none.
#pragma once

#include "file_services.h"
#include "run_state.h"
#include "screens.h"

namespace glypher {

// Returns when controlPath names a control file that is present and not empty.
void locateControlFile(RunState& state, FileServices& files, Screens& screens);

// One pass of the drive search with "cd" and "attrib": sets controlPath to the first
// listed control file and empties controlDir, or ends the run with the
// missing-control-file screen when the listing names none.
void searchControlFile(RunState& state, FileServices& files, Screens& screens);

}  // namespace glypher

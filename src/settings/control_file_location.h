// Settles controlPath: the named directory, the current directory, or a search of
// the current drive; ends the run with the missing-control-file screen when none.
#pragma once

#include <string>
#include <string_view>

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

// The drive search's commands and its reading of their output, shared with the setup
// check, which runs the same commands without output files.
inline constexpr std::string_view controlSearchPattern = "\\glypher*.ctl/s";
// A listing line that names a control file: its last 11 characters, upper-cased.
bool namesControlFile(std::string_view line);
// The path that such a line names.
std::string listedPath(std::string_view line);

}  // namespace glypher

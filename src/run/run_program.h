// The whole run: banner, settings, BBS configuration, selection, write-back and
// screens, in that fixed order. A run that goes through all its steps returns; one
// that ends early (the usage text, the version screen, a failure screen, the error
// report) throws RunEnded. The exit status is 0 but for the check of the setup.
#pragma once

#include <source_location>
#include <string_view>

#include "control_file_reader.h"
#include "file_services.h"
#include "platform.h"
#include "run_error.h"
#include "run_state.h"
#include "screens.h"

namespace glypher {

int runProgram(platform::Platform& platform);

// How far a run went and what it read on the way, for the check that explains it.
struct RunRecord {
    enum class Stage {
        started,             // the banner is shown
        environmentScanned,  // the entries are read
        controlFileFound,
        controlFileRead,
        bbsChosen,
        configRead,          // the BBS's fields and the old prompt character are read
        promptSelected,
        promptWritten,
        finished,            // the last screen is drawn
    } stage = Stage::started;
    RunState scanned;             // the state as the environment scan left it
    ControlFileReading reading;   // once the control file is read
    BbsMode mode = BbsMode::remoteAccess;  // once chosen
};

// The steps of a normal run, from the banner to the closing lines (with the version
// screen when asked), noting its progress in the record. Returns at the normal end; a
// failure raises its run error, a failure screen ends the run (RunEnded).
void runSteps(RunState& state, platform::Platform& platform, Screens& screens, FileServices& files,
              bool versionScreen, RunRecord& record);

// The error report for "Out of memory", made without allocating, for memory that runs
// out before the run has a console to report through.
std::string_view outOfMemoryReport();

}  // namespace glypher

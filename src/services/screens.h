// Every screen the program shows. The drawing steps of a normal run return; the
// version screen and the four failure screens end the run.
#pragma once

#include "run_state.h"
#include "text_screen.h"

namespace glypher {

class Screens {
public:
    explicit Screens(TextScreen& screen) : screen_(screen) {}

    void showBanner(const RunState& state);
    [[noreturn]] void showVersionScreen(const RunState& state);
    void showInformationBlock(const RunState& state, BbsMode mode);
    void showCharacterReport(const RunState& state);
    void showClosingLines();

    [[noreturn]] void showMissingControlFileScreen();
    [[noreturn]] void showEnvironmentNotSetScreen();
    [[noreturn]] void showConfigMissingScreen(BbsMode mode);

    // The screen that ended the run, once one has.
    enum class Ending { none, versionScreen, missingControlFile, environmentNotSet, configMissing };
    Ending ending() const { return ending_; }

private:
    TextScreen& screen_;
    Ending ending_ = Ending::none;
};

}  // namespace glypher

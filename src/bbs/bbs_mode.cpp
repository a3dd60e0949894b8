#include "bbs_mode.h"

namespace glypher {

BbsMode chooseBbsMode(const RunState& state, Screens& screens) {
    if (!state.raDir.empty()) {
        return BbsMode::remoteAccess;
    }
    if (!state.proboardDir.empty()) {
        return BbsMode::proBoard;
    }
    screens.showEnvironmentNotSetScreen();
}

void buildBbsConfigPath(RunState& state, BbsMode mode) {
    if (mode == BbsMode::remoteAccess) {
        // RemoteAccess always gets its own backslash, even after one already there.
        state.bbsConfigPath = state.raDir + "\\CONFIG.RA";
        return;
    }
    state.bbsConfigPath = state.proboardDir;
    if (state.bbsConfigPath.empty() || state.bbsConfigPath.back() != '\\') {
        state.bbsConfigPath += '\\';
    }
    state.bbsConfigPath += "CONFIG.PRO";
}

void checkBbsConfigPresent(const RunState& state, BbsMode mode, FileServices& files, Screens& screens) {
    if (mode == BbsMode::remoteAccess) {
        // Create-then-read: the empty CONFIG.RA it makes of a missing one goes at the
        // end of the run, so that a BBS started next finds no empty configuration.
        if (!files.probeFile(state.bbsConfigPath)) {
            screens.showConfigMissingScreen(mode);
        }
        return;
    }
    // CONFIG.PRO is only looked at, never created.
    if (!files.openForInputIfPresent(state.bbsConfigPath)) {
        screens.showConfigMissingScreen(mode);
    }
    const bool empty = files.atEndOfFile();
    files.closeChannel();
    if (empty) {
        screens.showConfigMissingScreen(mode);
    }
}

}  // namespace glypher

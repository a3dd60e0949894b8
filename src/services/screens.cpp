#include "screens.h"

#include <string_view>

#include "system_help.h"
#include "run_ended.h"

namespace glypher {
namespace {

// Colours of the screens, as foreground and background numbers.
struct Colour {
    int foreground;
    int background;
};
constexpr Colour plain{7, 0};       // the closing lines
constexpr Colour banner{14, 4};     // banner, version screen, failure screens
constexpr Colour label{2, 0};       // labels of the information block and character report
constexpr Colour value{14, 0};      // the values beside them

constexpr std::string_view blankBannerRow = "                                                        ";
constexpr std::string_view programTitle = "  GLYPHER.EXE  V";

// The maker's lines. Their wording is ours; their widths carry the layout.
constexpr std::string_view creditText = " - prompt character changer         ";
constexpr std::string_view firstContactLine = "  For RemoteAccess and ProBoard bulletin-board systems  ";
constexpr std::string_view secondContactLine = "  Free software; see the README and manual for details  ";
constexpr std::string_view versionContactLine = "Changes the BBS prompt character";
constexpr std::string_view advertisementLine =
    "GLYPHER picks a new prompt character from glypher.ctl each time it is run.";
constexpr std::string_view closingContactLine =
    "Set CHARACTERS and CYCLE in glypher.ctl to choose the glyphs";
constexpr std::string_view emailLine = platform::helpLine;

static_assert(blankBannerRow.size() == 56);
static_assert(programTitle.size() + 4 + creditText.size() == 56);
static_assert(firstContactLine.size() == 56 && secondContactLine.size() == 56);
static_assert(versionContactLine.size() == 32);
static_assert(advertisementLine.size() == 74);
static_assert(closingContactLine.size() == 60);
static_assert(emailLine.size() == 35);

void use(TextScreen& screen, Colour colour) { screen.setColour(colour.foreground, colour.background); }

// A label in green followed by its value in yellow, ending the line.
void labelled(TextScreen& screen, std::string_view labelText, std::string_view valueText) {
    use(screen, label);
    screen.print(labelText);
    use(screen, value);
    screen.printLine(valueText);
}

}  // namespace

void Screens::showBanner(const RunState& state) {
    screen_.clear();
    use(screen_, banner);
    screen_.printLine(blankBannerRow);
    screen_.print(programTitle);
    screen_.print(state.versionText);
    screen_.printLine(creditText);
    screen_.printLine(firstContactLine);
    screen_.printLine(secondContactLine);
    screen_.printLine(blankBannerRow);
    screen_.printLine("");
}

void Screens::showVersionScreen(const RunState& state) {
    screen_.locate(6, 3);
    screen_.print("Version ");
    screen_.printLine(state.versionText);
    screen_.locate(8, 3);
    screen_.printLine(versionContactLine);
    screen_.locate(18, 1);
    ending_ = Ending::versionScreen;
    endRun();
}

void Screens::showInformationBlock(const RunState& state, BbsMode mode) {
    labelled(screen_, " Mode : ", mode == BbsMode::remoteAccess ? "RemoteAccess" : "ProBoard");
    use(screen_, label);
    screen_.printLine("");
    labelled(screen_, " Running on  : ", state.bbsName);
    labelled(screen_, " Sysop       : ", state.sysopName);
    labelled(screen_, " Location    : ", state.bbsLocation);
    screen_.printLine("");
}

void Screens::showCharacterReport(const RunState& state) {
    labelled(screen_, " Old character - ", state.oldChar);
    labelled(screen_, " New character - ", state.newChar.text());
}

void Screens::showClosingLines() {
    use(screen_, plain);
    screen_.printLine("");
    screen_.printLine("Thank you for using GLYPHER.EXE");
    screen_.printLine(advertisementLine);
    screen_.printLine("");
    screen_.printLine(closingContactLine);
    screen_.printLine(emailLine);
    screen_.printLine("");
}

void Screens::showMissingControlFileScreen() {
    screen_.clear();
    screen_.locate(5, 2);
    screen_.printLine("GLYPHER.CTL FILE MISSING");
    screen_.bell();
    screen_.printLine("");
    screen_.printLine("");
    ending_ = Ending::missingControlFile;
    endRun();
}

void Screens::showEnvironmentNotSetScreen() {
    screen_.clear();
    // Column 2, as the other failure messages begin their text there.
    screen_.locate(5, 2);
    screen_.printLine("RA or PROBOARD enviroment not set in AUTOEXEC.BAT file");
    screen_.locate(10, 1);
    ending_ = Ending::environmentNotSet;
    endRun();
}

void Screens::showConfigMissingScreen(BbsMode mode) {
    screen_.clear();
    screen_.printLine("");
    screen_.printLine(mode == BbsMode::remoteAccess ? " CONFIG.RA file missing!!!" : " CONFIG.PRO file missing!!!");
    screen_.printLine("");
    ending_ = Ending::configMissing;
    endRun();
}

}  // namespace glypher

#include "control_file_location.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "dos_names.h"
#include "run_error.h"
#include "byte_text.h"

namespace glypher {
namespace {

constexpr std::string_view driveFile = "drv";
constexpr std::string_view listingFile = "where.ctl";
constexpr std::string_view controlFileName = "GLYPHER.CTL";
// An "attrib" line holds its attribute columns in its first 8 characters.
constexpr std::size_t attributeColumns = 8;

}  // namespace

bool namesControlFile(std::string_view line) {
    return line.size() >= controlFileName.size() &&
           platform::upperAscii(line.substr(line.size() - controlFileName.size())) == controlFileName;
}

namespace {

// A drive letter in either case and its colon.
bool beginsWithDrive(std::string_view text) {
    if (text.size() < 2 || text[1] != ':') return false;
    const char letter = platform::upperAscii(text[0]);
    return letter >= 'A' && letter <= 'Z';
}

}  // namespace

// The path stands after the attribute columns, with blanks before it. The attrib of
// Windows 7 and later prints more attribute letters past the eighth column (I, O, P,
// U, ...) before the path; words of capital letters there are skipped, and the path
// then begins at its drive letter. A line of any other form is read as before.
std::string listedPath(std::string_view line) {
    const std::string_view afterColumns = withoutLeadingBlanks(line.substr(attributeColumns));
    std::string_view rest = afterColumns;
    while (!beginsWithDrive(rest)) {
        const std::size_t letters = rest.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        if (letters == 0 || letters == std::string_view::npos || rest[letters] != ' ') {
            return std::string(afterColumns);
        }
        rest = withoutLeadingBlanks(rest.substr(letters));
    }
    return std::string(rest);
}

namespace {

// How many fresh names a listing file may try before the run gives up on the
// current directory.
constexpr int freshNames = 999;

// The file a command's output is redirected into, made by the run itself, empty and
// exclusively, before the command runs: under its usual name when no entry of that
// name stands in the current directory in any case, else under a fresh 8.3 name. So
// no file, directory or link of the user's, nor another run's listing, is ever
// written, followed or deleted, and the run removes the file at its end if it is
// still there.
std::string makeListingFile(FileServices& files, std::string_view usualName, const char* freshPattern) {
    std::string name(usualName);
    for (int number = 1;; ++number) {
        if (!files.entryExists(name) && files.createExclusively(name)) return name;
        if (number > freshNames) raiseRunError(RunErrorCode::pathFileAccessError);
        char fresh[16];
        std::snprintf(fresh, sizeof fresh, freshPattern, number);
        name = fresh;
    }
}

// The presence test's answer, asked again just before the file would be deleted: a
// file that has been given content since (by another program, or one that a network
// file system failed to show for a moment) is the sysop's and stays.
bool isStillNoControlFile(FileServices& files, const std::string& path) {
    if (!files.openForInputIfPresent(path)) return false;
    const bool empty = files.atEndOfFile();
    files.closeChannel();
    return empty;
}

}  // namespace

void locateControlFile(RunState& state, FileServices& files, Screens& screens) {
    // A listing whose paths do not stand where "attrib" puts them gives the same
    // wrong path on every pass, and such a search cannot succeed. A path may come back
    // a few times all the same: another run in the same directory makes an empty
    // glypher.ctl there for a moment, which a listing may name before it goes.
    constexpr int passesPerPath = 8;
    std::map<std::string, int> searchedPaths;
    for (;;) {
        if (!state.controlDir.empty()) {
            state.controlPath = state.controlDir + "\\" + state.controlPath;
        }
        if (files.probeFile(state.controlPath)) {
            return;
        }
        // The probe leaves a missing file behind empty; an empty one is no control file.
        // Another run in the same directory may have deleted it first.
        if (isStillNoControlFile(files, state.controlPath)) {
            files.deleteFiles(state.controlPath, FileServices::IfNoMatch::ignore);
        }
        // A drive no one bound is the host's own root, not the BBS's: a search there
        // would walk the whole machine and could take a stranger's control file.
        if (!files.currentDriveBound()) {
            screens.showMissingControlFileScreen();
        }
        searchControlFile(state, files, screens);
        if (++searchedPaths[state.controlPath] == passesPerPath) {
            screens.showMissingControlFileScreen();
        }
    }
}

void searchControlFile(RunState& state, FileServices& files, Screens& screens) {
    const std::string drive = makeListingFile(files, driveFile, "drv%05d");
    files.runCommandLine("cd>" + drive);
    files.openForInput(drive);
    const std::string currentDirectory = files.readLine();
    files.closeChannel();
    files.deleteFiles(drive);

    // The drive letter and its colon: the whole current drive is searched.
    const std::string listing = makeListingFile(files, listingFile, "where%03d.ctl");
    files.runCommandLine("attrib " + currentDirectory.substr(0, 2) + std::string(controlSearchPattern) + ">" + listing);

    files.openForInput(listing);
    for (;;) {
        if (files.atEndOfFile()) {
            files.closeChannel();
            files.deleteFiles(listing);
            screens.showMissingControlFileScreen();
        }
        const std::string line = files.readLine();
        if (namesControlFile(line)) {
            state.controlPath = listedPath(line);
            break;
        }
    }
    files.closeChannel();
    files.deleteFiles(listing);
    state.controlDir.clear();
}

}  // namespace glypher

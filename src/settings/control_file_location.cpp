#include "settings/control_file_location.h"

#include <set>
#include <string>
#include <string_view>

#include "platform/dos_names.h"
#include "settings/byte_text.h"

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

std::string listedPath(std::string_view line) {
    return std::string(withoutLeadingBlanks(line.substr(attributeColumns)));
}

void locateControlFile(RunState& state, FileServices& files, Screens& screens) {
    // A listing whose paths do not stand where "attrib" puts them gives the same
    // wrong path on every pass; meeting a path again means the search cannot succeed.
    std::set<std::string> searchedPaths;
    for (;;) {
        if (!state.controlDir.empty()) {
            state.controlPath = state.controlDir + "\\" + state.controlPath;
        }
        if (files.probeFile(state.controlPath)) {
            return;
        }
        // The probe leaves a missing file behind empty; an empty one is no control file.
        files.deleteFiles(state.controlPath);
        searchControlFile(state, files, screens);
        if (!searchedPaths.insert(state.controlPath).second) {
            screens.showMissingControlFileScreen();
        }
    }
}

void searchControlFile(RunState& state, FileServices& files, Screens& screens) {
    files.runCommandLine("cd>" + std::string(driveFile));
    files.openForInput(std::string(driveFile));
    const std::string currentDirectory = files.readLine();
    files.closeChannel();
    files.deleteFiles(std::string(driveFile));

    // The drive letter and its colon: the whole current drive is searched.
    files.runCommandLine("attrib " + currentDirectory.substr(0, 2) + std::string(controlSearchPattern) + ">" +
                         std::string(listingFile));

    files.openForInput(std::string(listingFile));
    for (;;) {
        if (files.atEndOfFile()) {
            files.closeChannel();
            files.deleteFiles(std::string(listingFile));
            screens.showMissingControlFileScreen();
        }
        const std::string line = files.readLine();
        if (namesControlFile(line)) {
            state.controlPath = listedPath(line);
            break;
        }
    }
    files.closeChannel();
    files.deleteFiles(std::string(listingFile));
    state.controlDir.clear();
}

}  // namespace glypher

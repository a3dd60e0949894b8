#include "setup_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs_config.h"
#include "bbs_mode.h"
#include "dos_names.h"
#include "run_error.h"
#include "run_state.h"
#include "prompt_selection.h"
#include "byte_text.h"
#include "control_file_location.h"
#include "control_file_reader.h"
#include "control_list_text.h"
#include "environment_scan.h"

namespace glypher {
namespace {

using platform::FileSystem;

constexpr std::string_view missingControlScreen = "the screen \"GLYPHER.CTL FILE MISSING\"";
// Clock mode takes the last digit of the time, so it reaches the first nine characters only.
constexpr std::size_t clockReach = 9;

std::string hexBytes(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(static_cast<unsigned char>(byte)));
        if (!text.empty()) text += ' ';
        text += hex;
    }
    return text;
}

std::string errorReport(const RunError& error) {
    return "the error report \"" + std::string(runErrorMessage(error.number)) + "\"";
}

// A file as a run's presence test would find it, found without creating anything.
enum class Presence { present, absent, failing };

class Check {
public:
    Check(platform::Platform& platform, FileServices& files) : platform_(platform), files_(files) {}

    int run() {
        line("glypher --check: how a run would go here. Nothing is changed.");
        showDrives();
        scanEnvironment(platform_.environment, state_);
        showEnvironment();
        if (locateControlFile() && readControlFile()) {
            checkBbs();
        }
        line("");
        for (const std::string& note : notes_) line("note: " + note);
        for (const std::string& warning : warnings_) line("warning: " + warning);
        if (warnings_.empty()) line("No warnings.");
        if (failure_) {
            line("A run would end with " + *failure_ + ". Exit status 1.");
        } else {
            line("A run would end normally. Exit status 0.");
        }
        platform_.console.flushOutput();
        return failure_ ? 1 : 0;
    }

private:
    void line(std::string_view text) {
        platform_.console.writeText(std::string(text) + "\n");
    }
    void warn(std::string text) { warnings_.push_back(std::move(text)); }
    void fail(std::string what) {
        if (!failure_) failure_ = std::move(what);
    }
    std::string shown(std::string_view codePage437) const {
        return platform_.console.inTerminalCharacters(codePage437);
    }

    void showDrives() {
        const FileSystem::DriveReport report = platform_.fileSystem.driveReport();
        line("Drives:");
        for (const FileSystem::DriveBinding& drive : report.drives) {
            std::string text = "  " + std::string(1, drive.letter) + ": " + drive.hostDirectory + " (" + drive.origin + ")";
            if (!drive.exists) text += ", no such directory";
            if (drive.letter == report.currentDrive) text += ", the current drive";
            line(text);
        }
        for (const std::string& warning : report.warnings) warn(warning);
        for (const std::string& note : report.notes) notes_.push_back(note);
        // The full path of a name in the current directory, less that name.
        const auto current = platform_.fileSystem.fullPath("glypher.ctl");
        if (current.ok()) {
            currentDirectory_ = current.value.substr(0, current.value.find_last_of('\\'));
            if (currentDirectory_.ends_with(':')) currentDirectory_ += '\\';
            line("Current directory: " + currentDirectory_);
        } else {
            line("Current directory: cannot be read");
        }
    }

    // The last entry that begins with the prefix counts, as the environment scan takes it.
    std::optional<std::size_t> entryNumber(std::string_view prefix) const {
        std::optional<std::size_t> found;
        for (std::size_t n = 1;; ++n) {
            const std::string entry = platform_.environment.entry(n);
            if (entry.empty()) return found;
            if (entry.starts_with(prefix)) found = n;
        }
    }

    void showEntry(std::string_view prefix, const std::string& value, std::string_view meaning) {
        const auto number = entryNumber(prefix);
        if (!number) {
            line(std::string(prefix) + " not set (" + std::string(meaning) + ")");
            return;
        }
        line(std::string(prefix) + value + " (entry " + std::to_string(*number) + ", " + std::string(meaning) + ")");
        // A host path is a DOS path too, on the current drive: it means what it says only
        // where that drive is the host's root.
        if (value.starts_with('/') || value.starts_with('~') || value.starts_with("./") || value.starts_with("../")) {
            std::string where;
            if (const auto place = platform_.fileSystem.hostPlace(value); place.ok()) {
                where = ", which is " + place.value.hostPath + " on the host";
            }
            warn(std::string(prefix) + value + " is written as a host path; glypher reads it as a DOS path on the "
                 "current drive" + where + ". Write the DOS path the BBS uses (C:\\RA) and bind its drive "
                 "(GLYPHER_DRIVE_C= or GLYPHER_DOSBOX=)");
        }
    }

    void showEnvironment() {
        showEntry("GLYPHER=", state_.controlDir, "the directory of glypher.ctl");
        showEntry("RA=", state_.raDir, "the RemoteAccess directory");
        showEntry("PROBOARD=", state_.proboardDir, "the ProBoard directory");
    }

    // "C:\RA -> /srv/bbs/RA: a directory, readable, writable"
    std::optional<FileSystem::HostPlace> showPath(std::string_view role, const std::string& name) {
        const auto place = platform_.fileSystem.hostPlace(name);
        std::string text = "  " + std::string(role) + ": " + name;
        if (!place.ok()) {
            line(text + ": on no drive there is");
            return std::nullopt;
        }
        const FileSystem::HostPlace& where = place.value;
        text += " -> " + where.hostPath + ": ";
        if (!where.exists) {
            text += where.inDirectory ? "not there" : "not there, nor the directory it would be in";
        } else {
            text += where.directory ? "a directory" : "a file of " + std::to_string(where.size) + " bytes";
            text += where.readable ? ", readable" : ", not readable";
            text += where.writable ? ", writable" : ", not writable";
        }
        line(text);
        return where;
    }

    // As the presence test (create-then-read) would find the file, by looking only.
    Presence presence(std::string_view role, const std::string& name) {
        const auto place = showPath(role, name);
        try {
            if (!place || !place->inDirectory) {
                // The test's opening fails where a plain opening does.
                files_.openForInputIfPresent(name);
                files_.closeChannel();
                fail(errorReport(RunError{static_cast<int>(RunErrorCode::pathNotFound), {}}));
                return Presence::failing;
            }
            if (place->exists && (place->directory || !place->writable)) {
                // The presence test opens the file for appending, which needs write access.
                fail(errorReport(RunError{static_cast<int>(RunErrorCode::pathFileAccessError), {}}));
                return Presence::failing;
            }
            if (!files_.openForInputIfPresent(name)) return Presence::absent;
            const bool empty = files_.atEndOfFile();
            files_.closeChannel();
            return empty ? Presence::absent : Presence::present;
        } catch (const RunError& error) {
            files_.closeChannel();
            fail(errorReport(error));
            return Presence::failing;
        }
    }

    bool locateControlFile() {
        line("Control file:");
        const bool named = !state_.controlDir.empty();
        if (named) {
            showPath("directory (GLYPHER=)", state_.controlDir);
            state_.controlPath = state_.controlDir + "\\" + state_.controlPath;
        } else if (!currentDirectory_.empty()) {
            showPath("directory (the current one)", currentDirectory_);
        }
        switch (presence("control file", state_.controlPath)) {
            case Presence::present:
                line(std::string("  found ") + (named ? "in the GLYPHER= directory" : "in the current directory"));
                return true;
            case Presence::failing: return false;
            case Presence::absent: break;
        }
        line("  missing or empty there: a run deletes it and searches the current drive");
        return searchDrive();
    }

    // The commands of a run's search, their output read back directly instead of
    // through the files "drv" and "where.ctl".
    bool searchDrive() {
        try {
            if (const auto here = platform_.fileSystem.hostPlace("."); here.ok() && !here.value.writable) {
                warn("the current directory cannot be written, and the search writes its listing files there");
            }
            const std::string cd = files_.commandOutput("cd");
            const std::string currentDirectory = cd.substr(0, cd.find_first_of("\r\n"));
            const std::string command = "attrib " + currentDirectory.substr(0, 2) + std::string(controlSearchPattern);
            line("  search: " + command);
            const std::string listing = files_.commandOutput(command);
            std::size_t at = 0;
            while (at < listing.size()) {
                const std::size_t end = listing.find_first_of("\r\n", at);
                const std::string_view listed =
                    std::string_view(listing).substr(at, end == std::string::npos ? std::string::npos : end - at);
                at = end == std::string::npos ? listing.size() : end + 1;
                if (!namesControlFile(listed)) continue;
                state_.controlPath = listedPath(listed);
                state_.controlDir.clear();
                switch (presence("match", state_.controlPath)) {
                    case Presence::present: line("  found by the search: its first match with content"); return true;
                    case Presence::failing: return false;
                    case Presence::absent: line("  empty: a run deletes it and searches again"); break;
                }
            }
        } catch (const RunError& error) {
            files_.closeChannel();
            fail(errorReport(error));
            return false;
        }
        line("  the search finds no glypher.ctl with content on the current drive");
        fail(std::string(missingControlScreen));
        return false;
    }

    bool readControlFile() {
        ControlFileReading reading;
        try {
            reading = glypher::readControlFile(state_, files_);
        } catch (const RunError& error) {
            files_.closeChannel();
            fail(errorReport(error));
            return false;
        }
        if (reading.charactersLine == 0) {
            line(std::string("List: none, the file has no CHARACTERS line") +
                 (reading.byteOrderMarkDropped ? " (its byte-order mark dropped)" : ""));
            warn("the list is empty (no CHARACTERS line): every run writes a blank as the prompt character");
        } else {
            const ListText list = readListText(reading.listAsWritten);
            std::string how = list.reading == ListText::Reading::utf8 ? "read as UTF-8" : "read as code page 437";
            if (reading.byteOrderMarkDropped) how += ", the byte-order mark dropped";
            line("List: " + shown(state_.characterSet) + " (line " + std::to_string(reading.charactersLine) + ", " +
                 how + "; " + std::to_string(state_.characterSet.size()) + " characters: " +
                 hexBytes(state_.characterSet) + ")");
            if (state_.characterSet.empty()) {
                warn("the list of line " + std::to_string(reading.charactersLine) +
                     " is empty: every run writes a blank as the prompt character");
            }
            if (list.invalidUtf8) {
                warn("the list looks like UTF-8 but is not valid UTF-8, so it is read as code page 437 bytes; "
                     "save the file as UTF-8 again");
            }
            if (!list.charactersOutsideCodePage.empty()) {
                warn("the list is valid UTF-8, but code page 437 has no " + list.charactersOutsideCodePage + " (" +
                     hexBytes(list.charactersOutsideCodePage) + "), so the list is read as code page 437 bytes");
            }
        }
        showMode(reading);
        return true;
    }

    void showMode(const ControlFileReading& reading) {
        cycleMode_ = state_.cycleFlag == "Y";
        if (reading.cycleLine == 0) {
            line("Mode: clock, no CYCLE line was found");
        } else {
            line(std::string("Mode: ") + (cycleMode_ ? "cycle" : "clock") + ", by line " +
                 std::to_string(reading.cycleLine) + ": " + shown(reading.cycleText));
            // What a sysop writes after the keyword: one separator, then the flag.
            std::string_view value = withoutTrailingBlanks(std::string_view(reading.cycleText).substr(5));
            value = withoutLeadingBlanks(value);
            if (value.starts_with('=')) value = withoutLeadingBlanks(value.substr(1));
            if (platform::upperAscii(value) != "Y") {
                warn("the CYCLE line " + std::to_string(reading.cycleLine) + " is not \"CYCLE Y\": its last character " +
                     shown(state_.cycleFlag) + " means clock mode");
            }
        }
        if (!cycleMode_ && state_.characterSet.size() > clockReach) {
            notes_.push_back("in clock mode only the first 9 characters of the list are ever picked");
        }
    }

    void checkBbs() {
        if (state_.raDir.empty() && state_.proboardDir.empty()) {
            line("BBS: none, neither RA= nor PROBOARD= is set (the names in capitals)");
            fail("the screen \"RA or PROBOARD enviroment not set in AUTOEXEC.BAT file\"");
            return;
        }
        const BbsMode mode = state_.raDir.empty() ? BbsMode::proBoard : BbsMode::remoteAccess;
        const bool ra = mode == BbsMode::remoteAccess;
        line(ra ? (state_.proboardDir.empty() ? "BBS: RemoteAccess, chosen by RA="
                                              : "BBS: RemoteAccess, chosen by RA=, which wins over PROBOARD=")
                : "BBS: ProBoard, chosen by PROBOARD=");
        showPath("BBS directory", ra ? state_.raDir : state_.proboardDir);
        buildBbsConfigPath(state_, mode);
        const auto place = platform_.fileSystem.hostPlace(state_.bbsConfigPath);
        const std::string missingScreen = ra ? "the screen \" CONFIG.RA file missing!!!\"" : "the screen \" CONFIG.PRO file missing!!!\"";
        if (ra) {
            // RemoteAccess's presence test is the create-then-read one.
            const Presence found = presence("configuration file", state_.bbsConfigPath);
            if (found == Presence::failing) return;
            if (found == Presence::absent) {
                fail(missingScreen + " (a run leaves an empty CONFIG.RA behind)");
                return;
            }
        } else {
            showPath("configuration file", state_.bbsConfigPath);
            try {
                // ProBoard's test opens for reading only, and creates nothing.
                bool empty = true;
                if (files_.openForInputIfPresent(state_.bbsConfigPath)) {
                    empty = files_.atEndOfFile();
                    files_.closeChannel();
                }
                if (empty) {
                    fail(missingScreen);
                    return;
                }
            } catch (const RunError& error) {
                files_.closeChannel();
                fail(errorReport(error));
                return;
            }
        }
        try {
            readBbsConfig(state_, mode, files_);
        } catch (const RunError& error) {
            files_.closeChannel();
            fail(errorReport(error));
            return;
        }
        const auto promptRecord = static_cast<std::uint64_t>(ra ? raPromptRecord : pbPromptRecord);
        if (place.ok() && place.value.size < promptRecord) {
            warn(std::string(ra ? "CONFIG.RA" : "CONFIG.PRO") + " is " + std::to_string(place.value.size) +
                 " bytes, too short for the prompt character at byte " + std::to_string(promptRecord) +
                 ": a run reads every field past its end as zero bytes and makes the file longer");
        }
        if (place.ok() && !place.value.writable) {
            fail(errorReport(RunError{static_cast<int>(RunErrorCode::pathFileAccessError), {}}) +
                 " when it writes the new character (the file may not be written)");
        }
        line("  BBS name: " + shown(state_.bbsName) + ", sysop: " + shown(state_.sysopName) +
             ", location: " + shown(state_.bbsLocation));
        line("Prompt character now: " + shown(state_.oldChar) + " (" + hexBytes(state_.oldChar) + ")");
        state_.charCount = state_.characterSet.size();
        if (cycleMode_ || state_.characterSet.empty()) {
            selectPromptCharacter(state_, platform_.clock);
            line("Next prompt character: " + shown(state_.newChar.text()) + " (" + hexBytes(state_.newChar.text()) +
                 ")");
        } else {
            line("Next prompt character: picked by the clock from the first " +
                 std::to_string(std::min(clockReach, state_.characterSet.size())) + " of the list");
        }
    }

    platform::Platform& platform_;
    FileServices& files_;
    RunState state_;
    std::string currentDirectory_;  // "C:\\BBS", empty when it cannot be read
    bool cycleMode_ = false;
    std::vector<std::string> warnings_;
    std::vector<std::string> notes_;
    std::optional<std::string> failure_;  // how a run would end otherwise than normally, the first
};

}  // namespace

int checkSetup(platform::Platform& platform, FileServices& files) {
    Check check(platform, files);
    return check.run();
}

}  // namespace glypher

#include "setup_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_text.h"
#include "control_list_text.h"
#include "dos_names.h"
#include "file_services.h"
#include "held_back_file_system.h"
#include "run_ended.h"
#include "run_error.h"
#include "run_program.h"
#include "run_state.h"
#include "screens.h"
#include "text_screen.h"

namespace glypher {
namespace {

using platform::DosError;
using platform::FileSystem;
using platform::SetupReport;
using Stage = RunRecord::Stage;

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

std::string_view failureWords(DosError error) {
    switch (error) {
        case DosError::none: return "done";
        case DosError::fileNotFound: return "no such file";
        case DosError::pathNotFound: return "no such directory";
        case DosError::accessDenied: return "access denied";
        case DosError::sharingViolation: return "held by another program";
        case DosError::writeProtected: return "the medium may not be written";
        case DosError::noFreeEntry: return "the directory is full";
        case DosError::tooManyOpenFiles: return "too many open files";
        case DosError::diskFull: return "the disk is full";
        case DosError::driveNotReady: return "the drive is not ready";
        case DosError::unknownUnit: return "no such drive";
        case DosError::unknownMedium: return "an unknown medium";
        case DosError::writeFault: return "a write fault";
        case DosError::deviceIoError: return "a device error";
        case DosError::badName: return "a name the file system cannot take";
        case DosError::currentDirectoryUnreadable: return "the current directory cannot be read";
        case DosError::insufficientMemory: return "not enough memory";
        case DosError::notAProgram: return "no program";
    }
    return "a failure";
}

// Standard output that the run, inside the check, writes to: nothing reaches the
// terminal, and no key is waited for.
class QuietConsole : public platform::Console {
public:
    explicit QuietConsole(platform::Console& real) : real_(real) {}
    bool inputIsConsole() const override { return false; }
    bool outputIsConsole() const override { return false; }
    void writeOutput(std::string_view) override {}
    std::string inTerminalCharacters(std::string_view codePage437) const override {
        return real_.inTerminalCharacters(codePage437);
    }
    void flushOutput() override {}
    void waitForKey() override {}

private:
    platform::Console& real_;
};

class QuietDisplay : public platform::Display {
public:
    void putCell(int, int, platform::Cell) override {}
    void clear(std::uint8_t) override {}
    void scrollUp(int, int, std::uint8_t) override {}
    void moveCursor(int, int) override {}
    void flush() override {}
};

// How the run inside the check ended.
struct RunEnd {
    std::optional<RunError> error;
    Screens::Ending screen = Screens::Ending::none;
};

class Check {
public:
    explicit Check(platform::Platform& platform)
        : platform_(platform), heldBack_(platform.fileSystem, platform.setupReport, platform.environment.namesInAnyCase()),
          children_(platform.childPrograms, heldBack_) {}

    int run() {
        const RunEnd end = runHeldBack();
        line("glypher --check: a run here, with every change it makes held back. Nothing is changed.");
        showDrives();
        showEnvironment();
        showSteps();
        showControlFile(end);
        showBbs();
        warnAboutTheEnvironment();
        if (end.screen == Screens::Ending::missingControlFile && children_.commands().empty() &&
            !platform_.fileSystem.currentDriveBound()) {
            warn("the current drive " + currentDrive() + " is bound by no one (it is the host's root), and a run "
                 "searches no such drive for glypher.ctl: bind the BBS's drive (GLYPHER_DRIVE_C= or "
                 "GLYPHER_DOSBOX=) and start glypher in its tree, or set GLYPHER= to the directory of glypher.ctl");
        }
        if (end.error) warnAboutReadOnlyControlFile();
        line("");
        for (const std::string& note : notes_) line("note: " + note);
        for (const std::string& warning : warnings_) line("warning: " + warning);
        if (warnings_.empty()) line("No warnings.");
        const std::optional<std::string> failure = endText(end);
        if (failure) {
            line("A run would end with " + *failure + ". Exit status 1.");
        } else if (blankFromEmptyList()) {
            line("A run would end normally, but write a blank as the prompt character: " + mendTheList() +
                 ". Exit status 1.");
        } else {
            line("A run would end normally. Exit status 0.");
        }
        platform_.console.flushOutput();
        return failure || blankFromEmptyList() ? 1 : 0;
    }

private:
    // The run itself, over the held-back files, drawing nowhere.
    RunEnd runHeldBack() {
        QuietConsole console(platform_.console);
        QuietDisplay display;
        platform::Platform quiet{platform_.environment, platform_.commandLine, platform_.clock, heldBack_,
                                 platform_.setupReport, children_, console, display};
        TextScreen screen(display, console);
        Screens screens(screen);
        RunEnd end;
        {
            FileServices files(heldBack_, children_, platform_.environment, false, nullptr);
            end.error = untilRunError([&] {
                try {
                    runSteps(state_, quiet, screens, files, false, record_);
                } catch (const RunEnded&) {
                    end.screen = screens.ending();
                }
            });
            if (end.error) {
                // As the error report does, before the run's files go.
                untilRunError([&] { files.closeChannel(); });
            }
        }
        return end;
    }

    void line(std::string_view text) {
        platform_.console.writeText(std::string(text) + "\n");
    }
    void warn(std::string text) { warnings_.push_back(std::move(text)); }
    std::string shown(std::string_view codePage437) const {
        return platform_.console.inTerminalCharacters(codePage437);
    }
    bool reached(Stage stage) const { return record_.stage >= stage; }
    std::string currentDrive() const { return currentDirectory_.empty() ? "C:" : currentDirectory_.substr(0, 2); }

    std::string hostPathOf(const std::string& name) {
        const auto place = platform_.setupReport.hostPlace(name);
        return place.ok() ? place.value.hostPath : "on no drive there is";
    }

    void showDrives() {
        const SetupReport::DriveReport report = platform_.setupReport.driveReport();
        line("Drives:");
        for (const SetupReport::DriveBinding& drive : report.drives) {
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

    // The entry that the run's scan took: the last that begins with the prefix.
    std::optional<std::size_t> entryNumber(std::string_view prefix) const {
        std::optional<std::size_t> found;
        for (std::size_t n = 1;; ++n) {
            const std::string entry = platform_.environment.entry(n);
            if (entry.empty()) return found;
            if (entry.starts_with(prefix)) found = n;
        }
    }

    void showEntry(std::string_view prefix, const std::string& value, std::string_view meaning) {
        if (!reached(Stage::environmentScanned)) return;
        const auto number = entryNumber(prefix);
        if (!number || value.empty()) {
            line(std::string(prefix) + " not set (" + std::string(meaning) + ")");
            return;
        }
        const std::string entry = std::string(prefix) + value;
        line(entry + " (entry " + std::to_string(*number) + ", " + std::string(meaning) + ")");
        if (value.ends_with(' ')) {
            warn(entry + " (entry " + std::to_string(*number) + ") ends in blanks, which a run takes as part of "
                 "the directory's name: remove them");
        }
        // A host path is a DOS path too, on the current drive: it means what it says only
        // where that drive is the host's root.
        if (value.starts_with('/') || value.starts_with('~') || value.starts_with("./") || value.starts_with("../")) {
            std::string where;
            if (const auto place = platform_.setupReport.hostPlace(value); place.ok()) {
                where = ", which is " + place.value.hostPath + " on the host";
            }
            warn(entry + " is written as a host path; glypher reads it as a DOS path on the current drive" + where +
                 ". Write the DOS path the BBS uses (C:\\RA) and bind its drive (GLYPHER_DRIVE_C= or GLYPHER_DOSBOX=)");
        }
    }

    void showEnvironment() {
        const RunState& scanned = record_.scanned;
        showEntry("GLYPHER=", scanned.controlDir, "the directory of glypher.ctl");
        showEntry("RA=", scanned.raDir, "the RemoteAccess directory");
        showEntry("PROBOARD=", scanned.proboardDir, "the ProBoard directory");
    }

    // Names of ours written in another case are other names where names are exact.
    void warnAboutTheEnvironment() {
        if (platform_.environment.namesInAnyCase()) return;
        static constexpr std::string_view ours[] = {"RA", "PROBOARD", "GLYPHER", "GLYPHER_DOSBOX", "COMSPEC"};
        for (std::size_t n = 1;; ++n) {
            const std::string entry = platform_.environment.entry(n);
            if (entry.empty()) return;
            const std::string name = entry.substr(0, entry.find('='));
            const std::string upper = platform::upperAscii(name);
            if (upper == name) continue;
            const bool binding = upper.starts_with("GLYPHER_DRIVE_") && !name.starts_with("GLYPHER_DRIVE_");
            if (binding || std::find(std::begin(ours), std::end(ours), upper) != std::end(ours)) {
                warn(entry + " (entry " + std::to_string(n) + ") is not read: names are exact on this system, "
                     "and glypher reads " + upper + "=; write the name in capitals");
            }
        }
    }

    std::string stepText(const HeldBackFileSystem::Step& step) {
        using Kind = HeldBackFileSystem::Step::Kind;
        const std::string where = step.name + " (" + hostPathOf(step.name) + ")";
        std::string text;
        bool change = true;
        switch (step.kind) {
            case Kind::open:
                change = false;
                text = "opens " + where +
                       (step.access == FileSystem::Access::readOnly    ? " to read"
                        : step.access == FileSystem::Access::writeOnly ? " to write"
                                                                       : " to read and write");
                break;
            case Kind::create: text = "creates " + where + " empty"; break;
            case Kind::write:
                text = "writes " + std::to_string(step.count) + (step.count == 1 ? " byte" : " bytes") + " at offset " +
                       std::to_string(step.offset) + " of " + where;
                break;
            case Kind::remove: text = "deletes " + where; break;
            case Kind::redirect:
                text = "puts the command's output (" + std::to_string(step.count) + " bytes) into " + where;
                break;
            case Kind::command:
                return "runs the command " + step.name + (step.error == DosError::none
                                                              ? std::string()
                                                              : ", which cannot start: " +
                                                                    std::string(failureWords(step.error)));
        }
        if (step.error != DosError::none) return text + ": fails, " + std::string(failureWords(step.error));
        return change ? text + ", held back" : text;
    }

    void showSteps() {
        line("What the run did with files:");
        if (heldBack_.steps().empty()) line("  nothing");
        // A file opened the same way again and again (a presence test, a reading) is told once.
        std::string previous;
        for (const HeldBackFileSystem::Step& step : heldBack_.steps()) {
            std::string text = "  " + stepText(step);
            if (text != previous) line(text);
            previous = std::move(text);
        }
    }

    void showControlFile(const RunEnd& end) {
        if (!reached(Stage::controlFileFound)) {
            if (end.screen == Screens::Ending::missingControlFile) line("Control file: none found");
            return;
        }
        std::string where = "in the current directory";
        if (!children_.commands().empty()) {
            where = "by the search of drive " + currentDrive();
        } else if (!record_.scanned.controlDir.empty()) {
            where = "in the GLYPHER= directory";
        }
        line("Control file: " + state_.controlPath + " (" + hostPathOf(state_.controlPath) + "), found " + where);
        if (!reached(Stage::controlFileRead)) return;
        showList();
        showMode();
    }

    void showList() {
        const ControlFileReading& reading = record_.reading;
        for (const auto& [number, text] : reading.nearMisses) {
            warn("line " + std::to_string(number) + " of glypher.ctl, \"" + shown(text) + "\", is read as no "
                 "keyword: a keyword begins its line, spelt CHARACTERS or CYCLE");
        }
        if (reading.charactersLine == 0) {
            line(std::string("List: none, the file has no CHARACTERS line") +
                 (reading.byteOrderMarkDropped ? " (its byte-order mark dropped)" : ""));
            return;
        }
        const ListText list = readListText(reading.listAsWritten);
        std::string how = list.reading == ListText::Reading::utf8 ? "read as UTF-8" : "read as code page 437";
        if (reading.utf16) how = "a UTF-16 file, " + how;
        if (reading.byteOrderMarkDropped) how += ", the byte-order mark dropped";
        line("List: " + shown(state_.characterSet) + " (line " + std::to_string(reading.charactersLine) + ", " + how +
             "; " + std::to_string(state_.characterSet.size()) + " characters: " + hexBytes(state_.characterSet) + ")");
        if (list.invalidUtf8) {
            warn("the list looks like UTF-8 but is not valid UTF-8, so it is read as code page 437 bytes; "
                 "save the file as UTF-8 again");
        }
        if (!list.charactersOutsideCodePage.empty()) {
            warn("the list is valid UTF-8, but code page 437 has no " + list.charactersOutsideCodePage + " (" +
                 hexBytes(list.charactersOutsideCodePage) + "), so the list is read as code page 437 bytes");
        }
    }

    void showMode() {
        const ControlFileReading& reading = record_.reading;
        const bool cycle = state_.cycleFlag == "Y";
        if (reading.cycleLine == 0) {
            line("Mode: clock, no CYCLE line was found");
        } else {
            line(std::string("Mode: ") + (cycle ? "cycle" : "clock") + ", by line " + std::to_string(reading.cycleLine) +
                 ": " + shown(reading.cycleText));
            // What a sysop writes after the keyword: one separator, then the flag.
            std::string_view value = withoutTrailingBlanks(std::string_view(reading.cycleText).substr(5));
            value = withoutLeadingBlanks(value);
            if (value.starts_with('=')) value = withoutLeadingBlanks(value.substr(1));
            if (platform::upperAscii(value) != "Y") {
                warn("the CYCLE line " + std::to_string(reading.cycleLine) + " is not \"CYCLE Y\": its last character " +
                     shown(state_.cycleFlag) + " means clock mode");
            }
        }
        if (!cycle && state_.characterSet.size() > clockReach) {
            notes_.push_back("in clock mode only the first 9 characters of the list are ever picked");
        }
    }

    void showBbs() {
        if (!reached(Stage::bbsChosen)) return;
        const bool ra = record_.mode == BbsMode::remoteAccess;
        line(ra ? (state_.proboardDir.empty() ? "BBS: RemoteAccess, chosen by RA="
                                              : "BBS: RemoteAccess, chosen by RA=, which wins over PROBOARD=")
                : "BBS: ProBoard, chosen by PROBOARD=");
        line("  configuration file: " + state_.bbsConfigPath + " (" + hostPathOf(state_.bbsConfigPath) + ")");
        if (!reached(Stage::configRead)) return;
        line("  BBS name: " + shown(state_.bbsName) + ", sysop: " + shown(state_.sysopName) +
             ", location: " + shown(state_.bbsLocation));
        line("Prompt character now: " + shown(state_.oldChar) + " (" + hexBytes(state_.oldChar) + ")");
        if (!reached(Stage::promptSelected)) return;
        const bool clock = state_.cycleFlag != "Y" && !state_.characterSet.empty();
        line("Next prompt character: " + shown(state_.newChar.text()) + " (" + hexBytes(state_.newChar.text()) + ")" +
             (clock ? ", picked by the clock: another moment may pick another of the first " +
                          std::to_string(std::min(clockReach, state_.characterSet.size()))
                    : std::string()));
    }

    // The DOS program opened its control file for writing, and so does a run.
    void warnAboutReadOnlyControlFile() {
        const auto place = platform_.setupReport.hostPlace(state_.controlPath);
        if (place.ok() && place.value.exists && !place.value.directory && !place.value.writable) {
            warn(state_.controlPath + " (" + place.value.hostPath + ") is read-only, and a run opens it for writing "
                 "as the DOS program did: make it writable");
        }
    }

    bool blankFromEmptyList() const {
        return reached(Stage::finished) &&
               std::all_of(state_.characterSet.begin(), state_.characterSet.end(), [](char c) { return c == ' '; });
    }

    std::string mendTheList() const {
        if (record_.reading.charactersLine == 0) {
            return "the list is empty, as " + state_.controlPath + " has no CHARACTERS line at the start of a line; "
                   "add one (CHARACTERS followed by the characters)";
        }
        return "the list of line " + std::to_string(record_.reading.charactersLine) + " of " + state_.controlPath +
               " is empty; write the characters after CHARACTERS";
    }

    std::optional<std::string> endText(const RunEnd& end) const {
        if (end.error) {
            return "the error report \"" + std::string(runErrorMessage(end.error->number)) + "\"";
        }
        switch (end.screen) {
            case Screens::Ending::none: return std::nullopt;
            case Screens::Ending::versionScreen: return "the version screen";
            case Screens::Ending::missingControlFile: return "the screen \"GLYPHER.CTL FILE MISSING\"";
            case Screens::Ending::environmentNotSet:
                return "the screen \"RA or PROBOARD enviroment not set in AUTOEXEC.BAT file\"";
            case Screens::Ending::configMissing:
                return record_.mode == BbsMode::remoteAccess ? "the screen \" CONFIG.RA file missing!!!\""
                                                             : "the screen \" CONFIG.PRO file missing!!!\"";
        }
        return std::nullopt;
    }

    platform::Platform& platform_;
    HeldBackFileSystem heldBack_;
    HeldBackChildPrograms children_;
    RunState state_;
    RunRecord record_;
    std::string currentDirectory_;  // "C:\\BBS", empty when it cannot be read
    std::vector<std::string> warnings_;
    std::vector<std::string> notes_;
};

}  // namespace

int checkSetup(platform::Platform& platform) {
    Check check(platform);
    return check.run();
}

}  // namespace glypher

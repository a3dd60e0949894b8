#include "run_program.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "bbs_config.h"
#include "bbs_mode.h"
#include "command_tail.h"
#include "file_services.h"
#include "run_ended.h"
#include "run_error.h"
#include "run_state.h"
#include "screens.h"
#include "setup_check.h"
#include "text_screen.h"
#include "prompt_selection.h"
#include "control_file_location.h"
#include "control_file_reader.h"
#include "environment_scan.h"

namespace glypher {
namespace {

constexpr std::string_view versionText = "1.10";
constexpr std::string_view lineEnd = "\r\n";  // zero-terminated, as a literal is

// The usage text stands alone: no file is read or written and nothing is drawn.
[[noreturn]] void showUsage(platform::Console& console) {
    console.writeText(usageText());
    console.flushOutput();
    endRun();
}

// Where a run error was raised, as a segment and an offset: the source file picks
// the segment, the line the offset, so each raising site has its own address.
struct ErrorAddress {
    char text[10];
};
ErrorAddress errorAddress(const std::source_location& where) {
    std::uint32_t hash = 2166136261u;
    for (const char* p = where.file_name(); *p != '\0'; ++p) {
        hash = (hash ^ static_cast<std::uint8_t>(*p)) * 16777619u;
    }
    const auto segment = static_cast<unsigned>((hash ^ (hash >> 16)) & 0xFFFFu);
    const auto offset = static_cast<unsigned>(where.line() & 0xFFFFu);
    ErrorAddress address{};
    std::snprintf(address.text, sizeof address.text, "%04X:%04X", segment, offset);
    return address;
}

// Child programs write to standard output themselves, so what the run has gathered
// for it goes out before one starts.
class OutputFirstChildPrograms : public platform::ChildPrograms {
public:
    OutputFirstChildPrograms(platform::ChildPrograms& inner, platform::Console& console)
        : inner_(inner), console_(console) {}
    platform::Result<Outcome> run(const std::string& program, const std::string& tail,
                                  bool captureConsole) override {
        console_.flushOutput();
        return inner_.run(program, tail, captureConsole);
    }

private:
    platform::ChildPrograms& inner_;
    platform::Console& console_;
};

// Sends the gathered output however the run ends, the error report included.
class OutputAtTheEnd {
public:
    explicit OutputAtTheEnd(platform::Console& console) : console_(console) {}
    ~OutputAtTheEnd() { console_.flushOutput(); }
    OutputAtTheEnd(const OutputAtTheEnd&) = delete;
    OutputAtTheEnd& operator=(const OutputAtTheEnd&) = delete;

private:
    platform::Console& console_;
};

// The report's line end, message line and line end, built without allocating, so
// that running out of memory can be reported too.
struct ReportText {
    char text[96];
    std::size_t length = 0;
    std::string_view view() const { return {text, length}; }
};
ReportText reportText(const RunError& error) {
    const std::string_view message = runErrorMessage(error.number);
    constexpr std::string_view module = " in module GLYFX    at address ";
    const ErrorAddress address = errorAddress(error.where);
    ReportText report{};
    const int length = std::snprintf(report.text, sizeof report.text, "%s%.*s%.*s%s%s", lineEnd.data(),
                                     static_cast<int>(message.size()), message.data(),
                                     static_cast<int>(module.size()), module.data(), address.text,
                                     lineEnd.data());
    report.length = std::min(static_cast<std::size_t>(std::max(length, 0)), sizeof report.text - 1);
    return report;
}

// The error report: plain console text at the cursor, then the key wait when a
// person is at the console. A failure of the report itself (memory, a close that
// fails) is not reported again: the report may then be incomplete, but the run
// still ends as every run does.
[[noreturn]] void reportRunError(const RunError& error, TextScreen& screen, FileServices& files,
                                 platform::Console& console) {
    attemptStep([&] {
        const ReportText report = reportText(error);
        screen.writeConsole(report.view());
    });
    attemptStep([&] { files.closeChannel(); });
    attemptStep([&] {
        if (console.inputIsConsole() && console.outputIsConsole()) {
            screen.writeConsole("\r\nHit any key to return to system");
            console.flushOutput();
            console.waitForKey();
            screen.writeConsole(lineEnd);
        }
    });
    endRun();
}

// How this run ends early: its error report, and the clean-up its destructors would do.
class EndOfThisRun : public RunEnd {
public:
    EndOfThisRun(TextScreen& screen, FileServices& files, platform::Console& console)
        : screen_(screen), files_(files), console_(console) {}
    [[noreturn]] void reportError(const RunError& error) override {
        reportRunError(error, screen_, files_, console_);
    }
    void finish() override {
        files_.endOfRun();
        console_.flushOutput();
    }

private:
    TextScreen& screen_;
    FileServices& files_;
    platform::Console& console_;
};

}  // namespace

void runSteps(RunState& state, platform::Platform& platform, Screens& screens, FileServices& files,
              bool versionScreen, RunRecord& record) {
    using Stage = RunRecord::Stage;
    state.versionText = versionText;
    screens.showBanner(state);
    if (versionScreen) {
        screens.showVersionScreen(state);
    }

    scanEnvironment(platform.environment, state);
    record.scanned = state;
    record.stage = Stage::environmentScanned;
    locateControlFile(state, files, screens);
    record.stage = Stage::controlFileFound;
    record.reading = readControlFile(state, files);
    record.stage = Stage::controlFileRead;

    const BbsMode mode = chooseBbsMode(state, screens);
    record.mode = mode;
    record.stage = Stage::bbsChosen;
    buildBbsConfigPath(state, mode);
    checkBbsConfigPresent(state, mode, files, screens);
    lockPromptRecord(state, mode, files);
    readBbsConfig(state, mode, files);
    record.stage = Stage::configRead;
    screens.showInformationBlock(state, mode);
    state.charCount = state.characterSet.size();

    selectPromptCharacter(state, platform.clock);
    record.stage = Stage::promptSelected;
    writePromptCharacter(state, mode, files);
    record.stage = Stage::promptWritten;

    screens.showCharacterReport(state);
    screens.showClosingLines();
    record.stage = Stage::finished;
    // The run is over. It returns rather than throwing RunEnded: the callers' RAII
    // ends it the same way, and the unwinding of a throw is a sizeable part of the
    // time of a run.
}

int runProgram(platform::Platform& platform) {
    const OutputAtTheEnd flushAtTheEnd(platform.console);
    TextScreen screen(platform.display, platform.console);
    Screens screens(screen);
    OutputFirstChildPrograms childPrograms(platform.childPrograms, platform.console);
    FileServices files(platform.fileSystem, childPrograms, platform.environment,
                       platform.console.outputIsConsole(),
                       [&screen](std::string_view output) { screen.writeConsole(output); });
    EndOfThisRun end(screen, files, platform.console);
    return runToItsEnd(
        [&] {
            const TailRequest request = requestOf(platform.commandLine.commandTail());
            if (request == TailRequest::usage) {
                showUsage(platform.console);
            }
            if (request == TailRequest::check) {
                return checkSetup(platform);
            }
            RunState state;
            RunRecord record;
            runSteps(state, platform, screens, files, request == TailRequest::versionScreen, record);
            return 0;
        },
        end);
}

std::string_view outOfMemoryReport() {
    static ReportText report;
    report = reportText(RunError{static_cast<int>(RunErrorCode::outOfMemory), std::source_location::current()});
    return report.view();
}

}  // namespace glypher

#include "posix_platform.h"

#include <unistd.h>

#include <csignal>

#include "ending_signals.h"
#include "fd_output.h"
#include "posix_child_programs.h"
#include "posix_console.h"
#include "null_display.h"
#include "posix_file_system.h"
#include "posix_process.h"
#include "terminal_display.h"

namespace glypher::platform {

namespace {

std::unique_ptr<Display> displayFor(PosixConsole& console, const Environment& environment) {
    if (!console.outputIsConsole()) {
        return std::make_unique<NullDisplay>();
    }
    TerminalOptions options = terminalOptionsFrom(environment);
    options.asLines = smallerThanTheScreen(STDOUT_FILENO);
    auto terminal = std::make_unique<TerminalDisplay>(STDOUT_FILENO, options);
    // The run stops at the key wait: the screen must be on the terminal by then.
    console.setBeforeKeyWait([display = terminal.get()] { display->present(); });
    return terminal;
}

// A child program may rename the directory the run works in: the file system reads
// the current directory afresh after one.
class ChildProgramsForgettingLookups : public ChildPrograms {
public:
    ChildProgramsForgettingLookups(ChildPrograms& inner, PosixFileSystem& fileSystem)
        : inner_(inner), fileSystem_(fileSystem) {}
    Result<Outcome> run(const std::string& program, const std::string& tail, bool captureConsole) override {
        auto outcome = inner_.run(program, tail, captureConsole);
        fileSystem_.forgetLookups();
        return outcome;
    }

private:
    ChildPrograms& inner_;
    PosixFileSystem& fileSystem_;
};

}  // namespace

// Members are built in this order and torn down in reverse: the display goes first, so that the
// terminal is reset while everything else still stands.
struct PosixPlatform::Parts {
    Parts(int argc, char** argv, char** envp)
        : environment(envp),
          commandLine(argc, argv),
          fileSystem(environment),
          hostChildPrograms(fileSystem, envp),
          childPrograms(hostChildPrograms, fileSystem),
          console(&environment),
          display(displayFor(console, environment)) {}

    PosixEnvironment environment;
    PosixCommandLine commandLine;
    PosixClock clock;
    PosixFileSystem fileSystem;
    PosixChildPrograms hostChildPrograms;
    ChildProgramsForgettingLookups childPrograms;
    PosixConsole console;
    std::unique_ptr<Display> display;
};

PosixPlatform::PosixPlatform(int argc, char** argv, char** envp)
    : parts_(std::make_unique<Parts>(argc, argv, envp)) {
    // A reader that went away must not end the run with a signal: the output is
    // simply lost, and the run still ends with exit status 0.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor a file-size limit: the write past it fails, and a failed write of the
    // prompt record ends in the "Disk full" report.
    std::signal(SIGXFSZ, SIG_IGN);
    removeAtAnEndingSignal(&parts_->fileSystem.madeFiles());
}

PosixPlatform::~PosixPlatform() { removeAtAnEndingSignal(nullptr); }

Platform PosixPlatform::platform() {
    return Platform{parts_->environment, parts_->commandLine, parts_->clock, parts_->fileSystem,
                    parts_->fileSystem, parts_->childPrograms, parts_->console, *parts_->display};
}

void writeStandardOutput(std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); }

}  // namespace glypher::platform

#include "windows_platform.h"

#include "windows_child_programs.h"
#include "windows_console.h"
#include "null_display.h"
#include "windows_display.h"
#include "windows_file_system.h"
#include "windows_process.h"

namespace glypher::platform {

namespace {

std::unique_ptr<Display> displayFor(WindowsConsole& console) {
    if (!console.outputIsConsole()) return std::make_unique<NullDisplay>();
    if (!consoleSmallerThanTheScreen(console.outputHandle())) {
        return std::make_unique<ConsoleDisplay>(console.outputHandle());
    }
    auto lines = std::make_unique<ConsoleLineDisplay>(console.outputHandle());
    // The run stops at the key wait: the lines must be in the console by then.
    console.setBeforeKeyWait([display = lines.get()] { display->present(); });
    return lines;
}

// Names are bytes of the DOS code page, as the configuration files hold them.
bool useOemNames() {
    ::SetFileApisToOEM();
    return true;
}

}  // namespace

// Members are built in this order and torn down in reverse: the display goes first, so
// that the console is left right while everything else still stands.
struct WindowsPlatform::Parts {
    bool oemNames = useOemNames();
    WindowsEnvironment environment;
    WindowsCommandLine commandLine;
    WindowsClock clock;
    WindowsFileSystem fileSystem;
    WindowsChildPrograms childPrograms;
    WindowsConsole console;
    std::unique_ptr<Display> display = displayFor(console);
};

WindowsPlatform::WindowsPlatform() : parts_(std::make_unique<Parts>()) {}

WindowsPlatform::~WindowsPlatform() = default;

Platform WindowsPlatform::platform() {
    return Platform{parts_->environment, parts_->commandLine, parts_->clock, parts_->fileSystem,
                    parts_->fileSystem, parts_->childPrograms, parts_->console, *parts_->display};
}

void writeStandardOutput(std::string_view bytes) { writeAllTo(::GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

}  // namespace glypher::platform

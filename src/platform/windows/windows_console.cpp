#include "windows_console.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "windows_code_page_437.h"

namespace glypher::platform {

namespace {

// How long the input must stay quiet before the discarding of typed keys ends.
constexpr DWORD drainQuietMilliseconds = 50;

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// A shift, control or lock key on its own is no key press for a program waiting for one.
bool isModifier(WORD virtualKey) {
    switch (virtualKey) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

bool isKeyPress(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0 &&
           !isModifier(record.Event.KeyEvent.wVirtualKeyCode);
}

// Reads and drops every input event until none has come for a short while. The
// console may still be turning typed bytes into events, so an empty queue alone does
// not mean that nothing is left; FlushConsoleInputBuffer is not enough for the same reason.
void drainInput(HANDLE input) {
    INPUT_RECORD records[64];
    while (::WaitForSingleObject(input, drainQuietMilliseconds) == WAIT_OBJECT_0) {
        DWORD waiting = 0;
        if (::GetNumberOfConsoleInputEvents(input, &waiting) == 0) return;
        if (waiting == 0) {
            ::Sleep(drainQuietMilliseconds);
            if (::GetNumberOfConsoleInputEvents(input, &waiting) == 0 || waiting == 0) return;
        }
        DWORD read = 0;
        if (::ReadConsoleInputA(input, records, std::min<DWORD>(waiting, 64), &read) == 0 || read == 0) return;
    }
}

// The pause: keys typed meanwhile are read and dropped as they come, since the
// console echoes what arrives while no one reads it, whatever its mode.
void discardInputFor(HANDLE input, DWORD milliseconds) {
    // GetTickCount wraps after 49 days; the difference of two readings does not.
    const DWORD start = ::GetTickCount();
    INPUT_RECORD records[64];
    for (DWORD elapsed = 0; elapsed < milliseconds; elapsed = ::GetTickCount() - start) {
        if (::WaitForSingleObject(input, milliseconds - elapsed) != WAIT_OBJECT_0) continue;
        DWORD waiting = 0;
        if (::GetNumberOfConsoleInputEvents(input, &waiting) == 0) return;
        if (waiting == 0) {
            ::Sleep(1);
            continue;
        }
        DWORD read = 0;
        ::ReadConsoleInputA(input, records, std::min<DWORD>(waiting, 64), &read);
    }
}

// A console control handler cannot reach an object, so the mode to put back when
// Ctrl+Break or closing the console ends the program during the key wait is kept
// here, and only for that wait.
HANDLE waitingInput = nullptr;
DWORD savedInputMode = 0;

BOOL WINAPI restoreModeOnEnd(DWORD) {
    if (waitingInput != nullptr) ::SetConsoleMode(waitingInput, savedInputMode);
    return FALSE;  // the default action ends the program
}

// Console input without line editing, echo or Ctrl+C handling for as long as the
// object lives (Ctrl+C is then one more key).
class KeyWaitMode {
public:
    explicit KeyWaitMode(HANDLE input) : input_(input) {
        active_ = ::GetConsoleMode(input_, &saved_) != 0;
        if (!active_) return;
        waitingInput = input_;
        savedInputMode = saved_;
        ::SetConsoleCtrlHandler(restoreModeOnEnd, TRUE);
        ::SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                              ENABLE_PROCESSED_INPUT));
    }
    ~KeyWaitMode() {
        if (!active_) return;
        ::SetConsoleMode(input_, saved_);
        ::SetConsoleCtrlHandler(restoreModeOnEnd, FALSE);
        waitingInput = nullptr;
    }
    KeyWaitMode(const KeyWaitMode&) = delete;
    KeyWaitMode& operator=(const KeyWaitMode&) = delete;
    bool active() const { return active_; }

private:
    HANDLE input_;
    DWORD saved_ = 0;
    bool active_ = false;
};

}  // namespace

void writeAllTo(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
        if (::WriteFile(handle, bytes.data(), asked, &written, nullptr) == 0 || written == 0) return;
        bytes.remove_prefix(written);
    }
}

WindowsConsole::WindowsConsole()
    : input_(::GetStdHandle(STD_INPUT_HANDLE)),
      output_(::GetStdHandle(STD_OUTPUT_HANDLE)),
      inputIsConsole_(isConsole(input_)),
      outputIsConsole_(isConsole(output_)) {}

WindowsConsole::~WindowsConsole() { flushOutput(); }

void WindowsConsole::writeOutput(std::string_view bytes) { gathered_.append(bytes); }

void WindowsConsole::writeText(std::string_view text) {
    if (!outputIsConsole_) {
        std::string lines;
        lines.reserve(text.size() + text.size() / 16);
        for (const char byte : text) {
            if (byte == '\n') lines += '\r';
            lines += byte;
        }
        writeOutput(lines);
        return;
    }
    flushOutput();
    std::wstring glyphs;
    glyphs.reserve(text.size() + text.size() / 16);
    for (const char byte : text) {
        if (byte == '\n') {
            glyphs += L"\r\n";
        } else {
            glyphs += glyphOfCodePage437(static_cast<std::uint8_t>(byte));
        }
    }
    std::wstring_view rest(glyphs);
    while (!rest.empty()) {
        DWORD written = 0;
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
        if (::WriteConsoleW(output_, rest.data(), asked, &written, nullptr) == 0 || written == 0) return;
        rest.remove_prefix(written);
    }
}

void WindowsConsole::flushOutput() {
    if (gathered_.empty()) return;
    writeAllTo(output_, gathered_);
    gathered_.clear();
}

void WindowsConsole::waitForKey() {
    if (beforeKeyWait_) beforeKeyWait_();
    // The mode is set before the pause, so that keys typed during it are not echoed.
    const KeyWaitMode mode(input_);
    if (!mode.active()) return;
    discardInputFor(input_, keyWaitPauseMilliseconds);
    drainInput(input_);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (::ReadConsoleInputA(input_, &record, 1, &read) != 0 && read == 1) {
        if (isKeyPress(record)) return;
    }
}

}  // namespace glypher::platform

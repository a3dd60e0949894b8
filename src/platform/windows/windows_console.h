// Standard input and output as the DOS console, on Windows: a console handle is
// told from a file or pipe by GetConsoleMode; the key wait reads console input events.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform.h"
#include "windows_api.h"

namespace glypher::platform {

class WindowsConsole : public Console {
public:
    WindowsConsole();
    // Sends what is still gathered.
    ~WindowsConsole() override;
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    bool inputIsConsole() const override { return inputIsConsole_; }
    bool outputIsConsole() const override { return outputIsConsole_; }
    // Gathers the bytes; flushOutput sends them with as few writes as it can.
    void writeOutput(std::string_view bytes) override;
    // Lines end with CR LF, as Windows' text files do. On the console the code page 437
    // bytes go as their glyphs through the wide API, whatever the console's code page
    // (under "chcp 65001" the bytes themselves would show as other characters).
    void writeText(std::string_view text) override;
    // The bytes stay code page 437: writeText shows them on the console, and a file
    // gets them as DOS wrote them.
    std::string inTerminalCharacters(std::string_view codePage437) const override { return std::string(codePage437); }
    void flushOutput() override;
    // Input without line editing, echo or Ctrl+C handling for the wait; after the
    // pause every event waiting is read and dropped, then one key press is taken.
    void waitForKey() override;

    HANDLE outputHandle() const { return output_; }
    // Runs before each key wait: a display that writes lines late puts them out then.
    void setBeforeKeyWait(std::function<void()> action) { beforeKeyWait_ = std::move(action); }

private:
    HANDLE input_;
    HANDLE output_;
    bool inputIsConsole_;
    bool outputIsConsole_;
    std::string gathered_;
    std::function<void()> beforeKeyWait_;
};

// Writes all bytes to the handle, going on after partial writes; stops quietly when
// the handle fails for good, since the output has nowhere else to go.
void writeAllTo(HANDLE handle, std::string_view bytes);

}  // namespace glypher::platform

// Standard input and output (file descriptors 0 and 1) as the DOS console.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform.h"
#include "terminal_display_charset.h"

namespace glypher::platform {

class PosixConsole : public Console {
public:
    // The environment's locale names the terminal's character set; without one it is ASCII.
    explicit PosixConsole(const Environment* environment = nullptr);

    // Standard input is asked about only where it matters (the key wait of the error
    // report), so that a run that ends normally does not ask.
    bool inputIsConsole() const override;
    bool outputIsConsole() const override { return outputIsTerminal_; }
    // Output to a terminal goes out at once, beside the display's own drawing; redirected
    // output is gathered and goes out at the next flush, in one write.
    void writeOutput(std::string_view bytes) override;
    void flushOutput() override;
    std::string inTerminalCharacters(std::string_view codePage437) const override;
    // Takes the terminal out of line mode, echo and signal keys for the wait (Ctrl-C is
    // a key there), discards what was typed before, and reads one key whole; the mode
    // comes back on every path, also when SIGINT, SIGTERM, SIGHUP or SIGQUIT sent to the
    // program end it during the wait.
    void waitForKey() override;
    // What must happen before each key wait, while the run still stands: a display that
    // holds the screen back puts it on the terminal here.
    void setBeforeKeyWait(std::function<void()> action) { beforeKeyWait_ = std::move(action); }
    // How long the key wait pauses, once out of line mode, before it discards what was
    // typed: keyWaitPauseMilliseconds unless a test sets it.
    void setKeyWaitPause(long milliseconds) { pauseMilliseconds_ = milliseconds; }

private:
    const Environment* environment_;
    mutable std::optional<GlyphEncoding> glyphs_;  // made when first asked for
    std::function<void()> beforeKeyWait_;
    long pauseMilliseconds_ = keyWaitPauseMilliseconds;
    mutable std::optional<bool> inputIsTerminal_;
    bool outputIsTerminal_;
    std::string gathered_;  // redirected output not yet sent
};

}  // namespace glypher::platform

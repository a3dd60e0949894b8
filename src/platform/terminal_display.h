// The screen model drawn on a terminal with ECMA-48 sequences, in the terminal's
// top-left 80x25 cells; and a display that draws nothing, for when standard output
// is not a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace glypher::platform {

struct TerminalOptions {
    bool truecolor = false;  // 24-bit colour: the VGA palette's exact values
    bool utf8 = false;       // code page 437 glyphs as UTF-8; else the bytes themselves
};

// truecolor when COLORTERM is "truecolor" or "24bit"; utf8 when the first of LC_ALL,
// LC_CTYPE and LANG that is set names the UTF-8 codeset.
TerminalOptions terminalOptionsFrom(const Environment& environment);

class TerminalDisplay : public Display {
public:
    TerminalDisplay(int fd, TerminalOptions options);
    // Leaves the drawing in place, puts the terminal cursor where the model's is and
    // resets the colour and the scroll region for whatever runs next.
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void putCell(int row, int column, Cell cell) override;
    void scrollUp(int first, int last, std::uint8_t attribute) override;
    void moveCursor(int row, int column) override;
    void flush() override;

private:
    static constexpr int rows = 25;
    static constexpr int columns = 80;
    // Empty where nothing is known: a cell the model never drew is left as it is.
    using Grid = std::array<std::array<std::optional<Cell>, columns>, rows>;

    void paintChanges();
    void paintCell(int row, int column, Cell cell);
    void placeCursor(int row, int column);
    void appendColour(std::uint8_t attribute);

    int fd_;
    TerminalOptions options_;
    Grid wanted_{};  // what the model has drawn
    Grid shown_{};   // what the terminal shows
    std::string pending_;  // sequences not yet written
    int cursorRow_ = 1;  // the model's cursor
    int cursorColumn_ = 1;
    int terminalRow_ = 0;  // where the terminal's cursor is; 0 when not known
    int terminalColumn_ = 0;
    std::optional<std::uint8_t> terminalAttribute_;  // the colour last selected
    std::optional<std::pair<int, int>> scrollRegion_;  // the rows last set as scroll region
    bool drawn_ = false;  // anything sent at all
};

// For standard output that is not a terminal: the byte stream there is the text
// screen's own, so nothing is drawn.
class NullDisplay : public Display {
public:
    void putCell(int, int, Cell) override {}
    void scrollUp(int, int, std::uint8_t) override {}
    void moveCursor(int, int) override {}
    void flush() override {}
};

}  // namespace glypher::platform

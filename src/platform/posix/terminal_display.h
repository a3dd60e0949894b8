// The screen model drawn on a terminal with ECMA-48 sequences: in the terminal's
// top-left 80x25 cells, or as lines on a terminal smaller than that. (When standard
// output is not a terminal, the display that draws nothing serves: null_display.h.)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform.h"
#include "terminal_display_charset.h"

namespace glypher::platform {

struct TerminalOptions {
    bool truecolor = false;                      // 24-bit colour: the VGA palette's exact values
    std::string characterSet = "ANSI_X3.4-1968";  // what the terminal shows, as the locale names it
    bool asLines = false;                         // the terminal is smaller than the screen
};

// truecolor when COLORTERM is "truecolor" or "24bit"; the character set of the locale
// (terminalCharacterSet). asLines is the terminal's own to tell: see smallerThanTheScreen.
TerminalOptions terminalOptionsFrom(const Environment& environment);

// True when the terminal on fd reports fewer than 80 columns or fewer than 25 rows;
// false when it reports no size.
bool smallerThanTheScreen(int fd);

class TerminalDisplay : public Display {
public:
    TerminalDisplay(int fd, const TerminalOptions& options);
    // Leaves the drawing in place, puts the terminal cursor where the model's is and
    // resets the colour and the scroll region for whatever runs next. As lines, the
    // screen is drawn here unless present has drawn it.
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void putCell(int row, int column, Cell cell) override;
    void clear(std::uint8_t attribute) override;
    void scrollUp(int first, int last, std::uint8_t attribute) override;
    void moveCursor(int row, int column) override;
    // Positioned, sends the changes. As lines, sends nothing: a line once written cannot
    // change, so the screen goes out whole when the run stops (present, the end).
    void flush() override;
    // Puts the screen on the terminal now, for the run is about to stop and wait. As
    // lines, the rows go out once: later only the cursor's moves down are followed.
    void present();

private:
    static constexpr int rows = 25;
    static constexpr int columns = 80;
    // Empty where nothing is known: a cell the model never drew is left as it is.
    using Grid = std::array<std::array<std::optional<Cell>, columns>, rows>;

    void paintChanges();
    void paintCell(int row, int column, Cell cell);
    void placeCursor(int row, int column);
    void appendColour(std::uint8_t attribute);
    void writeLines();
    void appendRowAsLine(int row);
    // The column of the row's last cell whose glyph is not a blank; 0 for a blank row.
    int lastTextColumn(int row) const;
    void followCursorDown();

    int fd_;
    bool truecolor_;
    bool asLines_;
    GlyphEncoding glyphs_;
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
    bool modelChanged_ = false;  // the model drew anything at all
};

}  // namespace glypher::platform

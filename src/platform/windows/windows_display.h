// The screen model drawn through the console API: the cells of the console window's
// top-left 80x25, code page 437 glyphs as wide characters, each cell with its colour.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform.h"
#include "windows_api.h"

namespace glypher::platform {

class ConsoleDisplay : public Display {
public:
    // Takes the cells under the window as they are, so that what the model never
    // draws stays as it was.
    explicit ConsoleDisplay(HANDLE output);
    // Leaves the drawing in place, puts the console cursor where the model's is and
    // gives later output the colour the console had before.
    ~ConsoleDisplay() override;
    ConsoleDisplay(const ConsoleDisplay&) = delete;
    ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

    void putCell(int row, int column, Cell cell) override;
    void clear(std::uint8_t attribute) override;
    void scrollUp(int first, int last, std::uint8_t attribute) override;
    void moveCursor(int row, int column) override;
    void flush() override;

private:
    static constexpr int rows = 25;
    static constexpr int columns = 80;

    void markChanged(int firstRow, int lastRow);
    void placeCursor();

    HANDLE output_;
    COORD origin_{};  // the window's top-left cell in the screen buffer
    WORD savedAttributes_ = 0x07;
    std::array<CHAR_INFO, rows * columns> cells_{};
    int firstChanged_ = rows + 1;  // the rows not yet written, 1-based; none when first > last
    int lastChanged_ = 0;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool drawn_ = false;
};

// The screen model as coloured lines, for a console window smaller than 80x25: each
// row down to the last one that holds text, up to its last glyph that is not a
// blank, one below the other from where the console's cursor stands, so that the
// console's own wrapping and scrolling move nothing over anything. The lines are
// written once, when the run presents them (before the key wait, or at its end);
// afterwards the console's cursor only follows the model's down.
class ConsoleLineDisplay : public Display {
public:
    explicit ConsoleLineDisplay(HANDLE output);
    // Presents the lines, gives later output the console's colour and the shell's
    // prompt a line of its own.
    ~ConsoleLineDisplay() override;
    ConsoleLineDisplay(const ConsoleLineDisplay&) = delete;
    ConsoleLineDisplay& operator=(const ConsoleLineDisplay&) = delete;

    void putCell(int row, int column, Cell cell) override;
    void clear(std::uint8_t attribute) override;
    void scrollUp(int first, int last, std::uint8_t attribute) override;
    void moveCursor(int row, int column) override;
    // Nothing: lines cannot be drawn over once written.
    void flush() override {}
    // Writes the lines if none are written yet, then moves down to the model's cursor.
    void present();

private:
    static constexpr int rows = 25;
    static constexpr int columns = 80;

    int lastTextColumn(int row) const;
    void writeLines();
    void write(std::wstring_view text, WORD attributes);

    HANDLE output_;
    WORD savedAttributes_ = 0x07;
    std::array<Cell, rows * columns> cells_{};
    bool changed_ = false;
    bool drawn_ = false;
    int consoleRow_ = 1;  // the model's row that the console's cursor stands on
    int consoleColumn_ = 1;
    int cursorRow_ = 1;
};

// True when the console window shows fewer than 80 columns or 25 rows, or its buffer
// is narrower than 80: the screen would be cut off there.
bool consoleSmallerThanTheScreen(HANDLE output);

// The console attribute for a PC attribute: the same colour bits, with the blink bit,
// which a console would show as a bright background, left out.
WORD consoleAttributeOf(std::uint8_t attribute);

}  // namespace glypher::platform

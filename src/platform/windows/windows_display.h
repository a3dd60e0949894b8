// The screen model drawn through the console API: the cells of the console window's
// top-left 80x25, code page 437 glyphs as wide characters, each cell with its colour.
#pragma once

#include <array>
#include <cstdint>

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

// The console attribute for a PC attribute: the same colour bits, with the blink bit,
// which a console would show as a bright background, left out.
WORD consoleAttributeOf(std::uint8_t attribute);

}  // namespace glypher::platform

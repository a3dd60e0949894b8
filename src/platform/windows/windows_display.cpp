#include "windows_display.h"

#include <algorithm>

#include "windows_code_page_437.h"

namespace glypher::platform {

WORD consoleAttributeOf(std::uint8_t attribute) { return static_cast<WORD>(attribute & 0x7F); }

ConsoleDisplay::ConsoleDisplay(HANDLE output) : output_(output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(output_, &info) != 0) {
        origin_ = COORD{info.srWindow.Left, info.srWindow.Top};
        savedAttributes_ = info.wAttributes;
    }
    for (CHAR_INFO& cell : cells_) {
        cell.Char.UnicodeChar = L' ';
        cell.Attributes = savedAttributes_;
    }
    SMALL_RECT region{origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + columns - 1),
                      static_cast<SHORT>(origin_.Y + rows - 1)};
    ::ReadConsoleOutputW(output_, cells_.data(), COORD{columns, rows}, COORD{0, 0}, &region);
}

ConsoleDisplay::~ConsoleDisplay() {
    flush();
    ::SetConsoleTextAttribute(output_, savedAttributes_);
}

void ConsoleDisplay::markChanged(int firstRow, int lastRow) {
    firstChanged_ = std::min(firstChanged_, firstRow);
    lastChanged_ = std::max(lastChanged_, lastRow);
}

void ConsoleDisplay::putCell(int row, int column, Cell cell) {
    CHAR_INFO& target = cells_[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
    target.Char.UnicodeChar = glyphOfCodePage437(cell.byte);
    target.Attributes = consoleAttributeOf(cell.attribute);
    markChanged(row, row);
}

void ConsoleDisplay::clear(std::uint8_t attribute) {
    cells_.fill(CHAR_INFO{{L' '}, consoleAttributeOf(attribute)});
    markChanged(1, rows);
}

void ConsoleDisplay::scrollUp(int first, int last, std::uint8_t attribute) {
    const auto rowStart = [](int row) { return static_cast<std::ptrdiff_t>((row - 1) * columns); };
    std::copy(cells_.begin() + rowStart(first + 1), cells_.begin() + rowStart(last + 1),
              cells_.begin() + rowStart(first));
    std::fill(cells_.begin() + rowStart(last), cells_.begin() + rowStart(last + 1),
              CHAR_INFO{{L' '}, consoleAttributeOf(attribute)});
    markChanged(first, last);
}

void ConsoleDisplay::moveCursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
}

void ConsoleDisplay::flush() {
    if (firstChanged_ <= lastChanged_) {
        const SHORT top = static_cast<SHORT>(origin_.Y + firstChanged_ - 1);
        const SHORT bottom = static_cast<SHORT>(origin_.Y + lastChanged_ - 1);
        SMALL_RECT region{origin_.X, top, static_cast<SHORT>(origin_.X + columns - 1), bottom};
        ::WriteConsoleOutputW(output_, cells_.data(), COORD{columns, rows},
                              COORD{0, static_cast<SHORT>(firstChanged_ - 1)}, &region);
        firstChanged_ = rows + 1;
        lastChanged_ = 0;
        drawn_ = true;
    }
    // Before anything is drawn the cursor stays wherever the console has it.
    if (drawn_) placeCursor();
}

void ConsoleDisplay::placeCursor() {
    const SHORT column = static_cast<SHORT>(std::min(cursorColumn_, columns) - 1);
    ::SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(origin_.X + column),
                                              static_cast<SHORT>(origin_.Y + cursorRow_ - 1)});
}

}  // namespace glypher::platform

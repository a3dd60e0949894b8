/*
 * Two ways to show a screen model of 25 rows by 80 columns on a Windows console, both counting
 * rows and columns from 1. ConsoleDisplay holds its cells in the console's own format, notes which
 * rows were touched and sends them as one block at flush. ConsoleLineDisplay holds the PC's cells
 * and turns them into lines of text once, at present, after which it can only move the cursor
 * down. In both, putCell, clear, scrollUp and moveCursor change memory only. Both remember the
 * console's colour when they are made and set it again when they are destroyed.
 */
#include "windows_display.h"

#include <algorithm>
#include <string>

#include "windows_code_page_437.h"

namespace glypher::platform {

// Masking with 0x7F clears bit 7 alone: 0x9E becomes 0x1E.
WORD consoleAttributeOf(std::uint8_t attribute) { return static_cast<WORD>(attribute & 0x7F); }

ConsoleDisplay::ConsoleDisplay(HANDLE output) : output_(output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(output_, &info) != 0) {
        origin_ = COORD{info.srWindow.Left, info.srWindow.Top};
        savedAttributes_ = info.wAttributes;
    }
    // The cells start as blanks in the console's colour, so that those which the read below cannot
    // fill still hold something drawable.
    for (CHAR_INFO& cell : cells_) {
        cell.Char.UnicodeChar = L' ';
        cell.Attributes = savedAttributes_;
    }
    // The region's edges are inclusive, hence the - 1: an origin at row 10 covers rows 10 to 34.
    SMALL_RECT region{origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + columns - 1),
                      static_cast<SHORT>(origin_.Y + rows - 1)};
    ::ReadConsoleOutputW(output_, cells_.data(), COORD{columns, rows}, COORD{0, 0}, &region);
}

ConsoleDisplay::~ConsoleDisplay() {
    flush();
    ::SetConsoleTextAttribute(output_, savedAttributes_);
}

// One span covers all changes, including untouched rows between them: rows 3 and 20 give 3 to 20.
// From the empty span (26, 0) the first mark sets both ends.
void ConsoleDisplay::markChanged(int firstRow, int lastRow) {
    firstChanged_ = std::min(firstChanged_, firstRow);
    lastChanged_ = std::max(lastChanged_, lastRow);
}

void ConsoleDisplay::putCell(int row, int column, Cell cell) {
    // Row 2, column 1 is index 80. The row must lie in 1 to 25 and the column in 1 to 80.
    CHAR_INFO& target = cells_[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
    target.Char.UnicodeChar = glyphOfCodePage437(cell.byte);
    target.Attributes = consoleAttributeOf(cell.attribute);
    markChanged(row, row);
}

void ConsoleDisplay::clear(std::uint8_t attribute) {
    cells_.fill(CHAR_INFO{{L' '}, consoleAttributeOf(attribute)});
    markChanged(1, rows);
}

// Rows first + 1 to last move up one, and row last becomes blank. Copying forwards is right for
// this overlap because the target lies before the source. For rows 2 to 4, cells 160 to 319 go to
// 80; when first equals last, only the fill does anything.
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
        // With the window at buffer row 10 and row 3 the first changed, the block lands on buffer
        // row 12 and is read from row 2 of the zero-based cell array.
        const SHORT top = static_cast<SHORT>(origin_.Y + firstChanged_ - 1);
        const SHORT bottom = static_cast<SHORT>(origin_.Y + lastChanged_ - 1);
        SMALL_RECT region{origin_.X, top, static_cast<SHORT>(origin_.X + columns - 1), bottom};
        ::WriteConsoleOutputW(output_, cells_.data(), COORD{columns, rows},
                              COORD{0, static_cast<SHORT>(firstChanged_ - 1)}, &region);
        // Back to the empty span, so that a flush without new changes only places the cursor.
        firstChanged_ = rows + 1;
        lastChanged_ = 0;
        drawn_ = true;
    }
    // Before anything is drawn the cursor stays wherever the console has it.
    if (drawn_) placeCursor();
}

void ConsoleDisplay::placeCursor() {
    // A cursor column beyond the last is held at the edge: 81 gives offset 79, as 80 does.
    const SHORT column = static_cast<SHORT>(std::min(cursorColumn_, columns) - 1);
    ::SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(origin_.X + column),
                                              static_cast<SHORT>(origin_.Y + cursorRow_ - 1)});
}

// The window's edges are inclusive, hence the + 1. If the query fails, the answer is false.
bool consoleSmallerThanTheScreen(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(output, &info) == 0) return false;
    const int windowColumns = info.srWindow.Right - info.srWindow.Left + 1;
    const int windowRows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return windowColumns < 80 || windowRows < 25 || info.dwSize.X < 80;
}

ConsoleLineDisplay::ConsoleLineDisplay(HANDLE output) : output_(output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(output_, &info) != 0) savedAttributes_ = info.wAttributes;
}

ConsoleLineDisplay::~ConsoleLineDisplay() {
    present();
    // Column 1 means that the cursor already stands at the start of a line, so no further line end
    // is due.
    if (drawn_ && consoleColumn_ != 1) write(L"\r\n", savedAttributes_);
    ::SetConsoleTextAttribute(output_, savedAttributes_);
}

void ConsoleLineDisplay::putCell(int row, int column, Cell cell) {
    cells_[static_cast<std::size_t>((row - 1) * columns + (column - 1))] = cell;
    changed_ = true;
}

void ConsoleLineDisplay::clear(std::uint8_t attribute) {
    cells_.fill(Cell{32, attribute});
    changed_ = true;
}

// Lowering consoleRow_ makes present write a line end for the scroll: with console and cursor both
// on row 24, it drops to 23 and one line end follows.
void ConsoleLineDisplay::scrollUp(int first, int last, std::uint8_t attribute) {
    const auto rowStart = [](int row) { return static_cast<std::ptrdiff_t>((row - 1) * columns); };
    std::copy(cells_.begin() + rowStart(first + 1), cells_.begin() + rowStart(last + 1),
              cells_.begin() + rowStart(first));
    std::fill(cells_.begin() + rowStart(last), cells_.begin() + rowStart(last + 1), Cell{32, attribute});
    changed_ = true;
    // The line the console stands on now holds the model's row above.
    if (drawn_) --consoleRow_;
}

void ConsoleLineDisplay::moveCursor(int row, int) { cursorRow_ = row; }

// The lines are written at most once; changes to cells after that are kept but not shown. A cursor
// row at or above the console's writes nothing.
void ConsoleLineDisplay::present() {
    if (!drawn_ && changed_) writeLines();
    if (!drawn_) return;
    // As lines the cursor can only go down: to the model's row, by line ends.
    for (; consoleRow_ < cursorRow_; ++consoleRow_) {
        write(L"\r\n", savedAttributes_);
        consoleColumn_ = 1;
    }
}

// Only the byte counts, not the colour, so a coloured but blank tail is cut off. A row without
// text gives 0.
int ConsoleLineDisplay::lastTextColumn(int row) const {
    for (int column = columns; column > 0; --column) {
        const Cell cell = cells_[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
        if (cell.byte != ' ' && cell.byte != 0) return column;
    }
    return 0;
}

void ConsoleLineDisplay::writeLines() {
    int lastRow = 0;
    for (int row = 1; row <= rows; ++row) {
        if (lastTextColumn(row) > 0) lastRow = row;
    }
    // Set even if no row holds text; present then still moves the cursor down.
    drawn_ = true;
    for (int row = 1; row <= lastRow; ++row) {
        // The line end comes before a row and not after it, so the cursor stays behind the last
        // text. Blank rows above lastRow still get theirs.
        if (row > 1) write(L"\r\n", savedAttributes_);
        consoleRow_ = row;
        consoleColumn_ = 1;
        // One write for each stretch of one colour.
        const int last = lastTextColumn(row);
        std::wstring stretch;
        WORD attributes = 0;
        for (int column = 1; column <= last; ++column) {
            const Cell cell = cells_[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
            const WORD cellAttributes = consoleAttributeOf(cell.attribute);
            // Colours are compared after masking: cells of 0x07 and 0x87 share one write, while
            // 0x1E after them starts another.
            if (!stretch.empty() && cellAttributes != attributes) {
                write(stretch, attributes);
                stretch.clear();
            }
            attributes = cellAttributes;
            stretch += glyphOfCodePage437(cell.byte);
        }
        if (!stretch.empty()) write(stretch, attributes);
        // A blank row gives column 1, which the destructor takes as a line's start.
        consoleColumn_ = last + 1;
    }
}

void ConsoleLineDisplay::write(std::wstring_view text, WORD attributes) {
    ::SetConsoleTextAttribute(output_, attributes);
    DWORD written = 0;
    ::WriteConsoleW(output_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace glypher::platform

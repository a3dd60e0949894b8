// The 80x25 colour text screen as a pure model: cells, cursor, current colour and
// the text window of rows 1 to 24. Every change is passed on to the display. When
// standard output is not the console, printed text goes to standard output as a
// byte stream instead (clear, setColour and locate still act on the model).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include "platform.h"

namespace glypher {

class TextScreen {
public:
    static constexpr int rowCount = 25;
    static constexpr int columnCount = 80;
    static constexpr int windowBottom = 24;  // last row of the scrolling text window

    TextScreen(platform::Display& display, platform::Console& console);

    // Every cell blank in the current colour; cursor to row 1, column 1.
    void clear();
    // foreground 0-31, background 0-15, else "Illegal function call" and nothing changes.
    void setColour(int foreground, int background);
    // row 1-25, column 1-80, else "Illegal function call" and the cursor stays.
    void locate(int row, int column);
    // Prints the bytes at the cursor with the fit rule and the control bytes.
    void print(std::string_view text);
    // print, then a line end.
    void printLine(std::string_view text);
    // Byte 7 through the console output; nothing is drawn.
    void bell();
    // Console output as DOS teletype writes it, for the error report and for what child
    // programs print: on the console each byte lands in its cell keeping that cell's
    // colour (CR to column 1, LF one row down, scrolling at row 24); otherwise the bytes
    // go to standard output unchanged.
    void writeConsole(std::string_view bytes);

    platform::Cell cell(int row, int column) const;
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    std::uint8_t attribute() const { return attribute_; }
    bool redirected() const { return redirected_; }

private:
    void clearCells();
    void fillCells(platform::Cell cell);
    void printOnScreen(std::string_view text);
    void printRedirected(std::string_view text, bool endLine);
    void writeRedirectedRun(std::string_view run);
    void writeRedirectedLineEnd();
    void putByte(std::uint8_t byte);
    // Carries out a control byte; false, doing nothing, for a byte that is printed.
    bool controlByte(std::uint8_t byte);
    void teletypeByte(std::uint8_t byte);
    void lineEnd();
    void scrollWindow(std::uint8_t fillAttribute);
    void writeCell(int row, int column, platform::Cell cell);
    void ringBell();
    void finish();

    platform::Display& display_;
    platform::Console& console_;
    bool redirected_;
    // What the console shows. Redirected output draws nothing and keeps no model: its
    // cells all read as blanks in the colour of the last clear.
    using Cells = std::array<std::array<platform::Cell, columnCount>, rowCount>;
    // Its storage comes blank from fillCells alone: made by new, every one of its 2000
    // cells would be set one at a time first (a cell's members have initialisers).
    struct FreeCells {
        void operator()(Cells* cells) const { ::operator delete(cells); }
    };
    std::unique_ptr<Cells, FreeCells> cells_;
    std::uint8_t clearedAttribute_ = 0x07;
    int row_ = 1;
    int column_ = 1;
    std::uint8_t attribute_ = 0x07;
    std::size_t outputColumn_ = 1;  // column along redirected output, for the fit rule
};

}  // namespace glypher

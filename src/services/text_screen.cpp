#include "text_screen.h"

#include <array>

#include "run_error.h"

namespace glypher {
namespace {

constexpr std::uint8_t blank = 32;
constexpr std::string_view redirectedLineEnd = "\r\n";
constexpr int pendingColumn = TextScreen::columnCount + 1;

// Bits 0-3 the foreground, bits 4-6 the background, bit 7 blinking for the
// foregrounds 16 to 31.
std::uint8_t attributeFor(int foreground, int background) {
    const int value = (foreground % 16) | ((background % 8) << 4) | (foreground >= 16 ? 0x80 : 0);
    return static_cast<std::uint8_t>(value);
}

// What print does with a byte: shows it, or carries out the control it stands for.
enum class Control : std::uint8_t { none, bell, tab, lineEnd, home, clear, right, left, up, down };

// Every control byte is below 32, so the bytes print shows are told apart by one look
// at a table.
constexpr std::array<Control, 32> controls = [] {
    std::array<Control, 32> table{};
    table[7] = Control::bell;
    table[9] = Control::tab;
    table[10] = Control::lineEnd;
    table[11] = Control::home;
    table[12] = Control::clear;
    table[13] = Control::lineEnd;
    table[28] = Control::right;
    table[29] = Control::left;
    table[30] = Control::up;
    table[31] = Control::down;
    return table;
}();

Control controlOf(std::uint8_t byte) {
    return byte < controls.size() ? controls[byte] : Control::none;
}

// A text that does not fit in what is left of the row starts on the next one; a text
// printed at column 1 never does, however long.
bool needsLineEndFirst(std::size_t column, std::size_t length) {
    const std::size_t room = column <= pendingColumn ? pendingColumn - column : 0;
    return column != 1 && length > room;
}

}  // namespace

TextScreen::TextScreen(platform::Display& display, platform::Console& console)
    : display_(display),
      console_(console),
      redirected_(!console.outputIsConsole()),
      cells_(redirected_ ? nullptr : static_cast<Cells*>(::operator new(sizeof(Cells)))) {
    if (cells_) fillCells(platform::Cell{});
}

void TextScreen::clear() {
    clearCells();
    finish();
}

void TextScreen::setColour(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
        raiseRunError(RunErrorCode::illegalFunctionCall);
    }
    attribute_ = attributeFor(foreground, background);
    finish();
}

void TextScreen::locate(int row, int column) {
    if (row < 1 || row > rowCount || column < 1 || column > columnCount) {
        raiseRunError(RunErrorCode::illegalFunctionCall);
    }
    row_ = row;
    column_ = column;
    finish();
}

void TextScreen::print(std::string_view text) {
    if (redirected_) {
        printRedirected(text, false);
        return;
    }
    printOnScreen(text);
    finish();
}

void TextScreen::printLine(std::string_view text) {
    if (redirected_) {
        printRedirected(text, true);
        return;
    }
    printOnScreen(text);
    lineEnd();
    finish();
}

void TextScreen::bell() {
    ringBell();
    finish();
}

void TextScreen::writeConsole(std::string_view bytes) {
    if (redirected_) {
        console_.writeOutput(bytes);
        return;
    }
    for (const char byte : bytes) {
        teletypeByte(static_cast<std::uint8_t>(byte));
    }
    finish();
}

platform::Cell TextScreen::cell(int row, int column) const {
    if (!cells_) return platform::Cell{blank, clearedAttribute_};
    return (*cells_)[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

void TextScreen::clearCells() {
    clearedAttribute_ = attribute_;
    if (cells_) fillCells(platform::Cell{blank, attribute_});
    display_.clear(attribute_);
    row_ = 1;
    column_ = 1;
}

// One row is filled and copied to the others: whole rows go as block copies, which
// costs far less than 2000 cells one by one.
void TextScreen::fillCells(platform::Cell cell) {
    Cells& cells = *cells_;
    cells[0].fill(cell);
    for (std::size_t row = 1; row < cells.size(); ++row) {
        cells[row] = cells[0];
    }
}

// The shown bytes between control bytes go to the display a row's run at a time, which
// costs a slow display (DOS's video memory through an emulator) far less than one call
// for each cell.
void TextScreen::printOnScreen(std::string_view text) {
    if (needsLineEndFirst(static_cast<std::size_t>(column_), text.size())) {
        lineEnd();
    }
    std::size_t index = 0;
    while (index < text.size()) {
        const auto value = static_cast<std::uint8_t>(text[index]);
        if (controlByte(value)) {
            ++index;
            continue;
        }
        if (column_ == pendingColumn) {
            lineEnd();
        }
        // The run, up to the next control byte or the end of the row, in one pass and in
        // locals: a cell is bytes, which could alias every member.
        const std::size_t room = static_cast<std::size_t>(pendingColumn - column_);
        const char* byte = text.data() + index;
        const char* const stop = text.size() - index < room ? text.data() + text.size() : byte + room;
        platform::Cell* const first = &(*cells_)[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)];
        platform::Cell* cell = first;
        const std::uint8_t attribute = attribute_;
        do {
            *cell++ = platform::Cell{static_cast<std::uint8_t>(*byte++), attribute};
        } while (byte != stop && controlOf(static_cast<std::uint8_t>(*byte)) == Control::none);
        const int count = static_cast<int>(cell - first);
        display_.putCells(row_, column_, first, count);
        column_ += count;
        index += static_cast<std::size_t>(count);
    }
}

// The bytes between the line ends and left-out NULs go out as runs of their own,
// straight to the console's output: nothing is copied on the way.
void TextScreen::printRedirected(std::string_view text, bool endLine) {
    if (needsLineEndFirst(outputColumn_, text.size())) {
        writeRedirectedLineEnd();
    }
    std::size_t runStart = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char byte = text[index];
        if (byte == '\r' || byte == '\n' || byte == '\0') {
            writeRedirectedRun(text.substr(runStart, index - runStart));
            if (byte != '\0') {
                writeRedirectedLineEnd();
            }
            runStart = index + 1;
        }
    }
    writeRedirectedRun(text.substr(runStart));
    if (endLine) {
        writeRedirectedLineEnd();
    }
}

void TextScreen::writeRedirectedRun(std::string_view run) {
    if (!run.empty()) {
        console_.writeOutput(run);
        outputColumn_ += run.size();
    }
}

void TextScreen::writeRedirectedLineEnd() {
    console_.writeOutput(redirectedLineEnd);
    outputColumn_ = 1;
}

void TextScreen::putByte(std::uint8_t byte) {
    if (column_ == pendingColumn) {
        lineEnd();
    }
    writeCell(row_, column_, platform::Cell{byte, attribute_});
    ++column_;
}

bool TextScreen::controlByte(std::uint8_t byte) {
    switch (controlOf(byte)) {
        case Control::none:
            return false;
        case Control::bell:
            ringBell();
            break;
        case Control::tab:
            do {
                putByte(blank);
            } while ((column_ - 1) % 8 != 0);
            break;
        case Control::lineEnd:
            lineEnd();
            break;
        case Control::home:
            row_ = 1;
            column_ = 1;
            break;
        case Control::clear:
            clearCells();
            break;
        case Control::right:
            if (column_ < columnCount) {
                ++column_;
            } else if (row_ < windowBottom) {
                ++row_;
                column_ = 1;
            }
            break;
        case Control::left:
            if (column_ > 1) {
                --column_;
            } else if (row_ > 1) {
                --row_;
                column_ = columnCount;
            }
            break;
        case Control::up:
            if (row_ > 1) {
                --row_;
            }
            break;
        case Control::down:
            if (row_ < windowBottom) {
                ++row_;
            }
            break;
    }
    return true;
}

// The PC's teletype output: the byte takes the colour its cell already has, a full
// row wraps at once, and a scroll fills the new row with the colour under the cursor.
void TextScreen::teletypeByte(std::uint8_t byte) {
    const auto lineFeed = [this] {
        if (row_ >= windowBottom) {
            scrollWindow(cell(row_, column_ == pendingColumn ? columnCount : column_).attribute);
            row_ = windowBottom;
        } else {
            ++row_;
        }
    };
    switch (byte) {
        case '\r':
            column_ = 1;
            return;
        case '\n':
            lineFeed();
            return;
        case 7:
            ringBell();
            return;
        default:
            break;
    }
    if (column_ == pendingColumn) {
        column_ = 1;
        lineFeed();
    }
    writeCell(row_, column_, platform::Cell{byte, cell(row_, column_).attribute});
    if (++column_ > columnCount) {
        column_ = 1;
        lineFeed();
    }
}

void TextScreen::lineEnd() {
    if (row_ >= windowBottom) {
        scrollWindow(attribute_);
        row_ = windowBottom;
    } else {
        ++row_;
    }
    column_ = 1;
}

void TextScreen::scrollWindow(std::uint8_t fillAttribute) {
    Cells& cells = *cells_;
    for (std::size_t row = 1; row < static_cast<std::size_t>(windowBottom); ++row) {
        cells[row - 1] = cells[row];
    }
    cells[static_cast<std::size_t>(windowBottom - 1)].fill(platform::Cell{blank, fillAttribute});
    display_.scrollUp(1, windowBottom, fillAttribute);
}

void TextScreen::writeCell(int row, int column, platform::Cell cell) {
    (*cells_)[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = cell;
    display_.putCell(row, column, cell);
}

// What is drawn so far goes out first, so that the bell sounds after it.
void TextScreen::ringBell() {
    display_.flush();
    console_.writeOutput("\a");
}

void TextScreen::finish() {
    display_.moveCursor(row_, column_);
    display_.flush();
}

}  // namespace glypher

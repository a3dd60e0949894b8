#include "terminal_display.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <string_view>

#include "environment_lookup.h"
#include "fd_output.h"

namespace glypher::platform {
namespace {

constexpr const char* csi = "\x1b[";

// PC colour numbers 0-7 are blue-green-red bit patterns; ANSI orders them red-green-blue.
constexpr std::array<int, 8> ansiFromPc = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
    int red;
    int green;
    int blue;
};
constexpr std::array<Rgb, 16> vgaPalette = {{
    {0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
    {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
    {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
}};

std::string rgbColour(int selector, int pcColour) {
    const Rgb& rgb = vgaPalette[static_cast<std::size_t>(pcColour)];
    return std::to_string(selector) + ";2;" + std::to_string(rgb.red) + ";" + std::to_string(rgb.green) + ";" +
           std::to_string(rgb.blue);
}

}  // namespace

TerminalOptions terminalOptionsFrom(const Environment& environment) {
    TerminalOptions options;
    const auto colourTerm = firstEntryValue(environment, "COLORTERM=");
    options.truecolor = colourTerm && (*colourTerm == "truecolor" || *colourTerm == "24bit");
    options.characterSet = terminalCharacterSet(environment);
    return options;
}

bool smallerThanTheScreen(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return false;
    }
    return size.ws_col < 80 || size.ws_row < 25;
}

TerminalDisplay::TerminalDisplay(int fd, const TerminalOptions& options)
    : fd_(fd), truecolor_(options.truecolor), asLines_(options.asLines), glyphs_(options.characterSet) {}

TerminalDisplay::~TerminalDisplay() {
    if (asLines_) {
        present();
        // The shell's prompt starts a line of its own.
        if (drawn_ && terminalColumn_ != 1) {
            writeAll(fd_, "\r\n");
        }
        return;
    }
    flush();
    if (!drawn_) {
        return;
    }
    if (scrollRegion_) {
        // Resetting the region homes the cursor; it goes back where the model has it.
        pending_ += csi;
        pending_ += 'r';
        terminalRow_ = 0;
        placeCursor(cursorRow_, std::min(cursorColumn_, columns));
    }
    pending_ += csi;
    pending_ += "0m";
    writeAll(fd_, pending_);
}

void TerminalDisplay::putCell(int row, int column, Cell cell) {
    modelChanged_ = true;
    wanted_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = cell;
}

void TerminalDisplay::clear(std::uint8_t attribute) {
    modelChanged_ = true;
    for (auto& row : wanted_) {
        row.fill(Cell{32, attribute});
    }
}

void TerminalDisplay::scrollUp(int first, int last, std::uint8_t attribute) {
    modelChanged_ = true;
    const auto top = static_cast<std::size_t>(first - 1);
    const auto bottom = static_cast<std::size_t>(last - 1);
    if (asLines_) {
        for (std::size_t row = top; row < bottom; ++row) {
            wanted_[row] = wanted_[row + 1];
        }
        wanted_[bottom].fill(Cell{32, attribute});
        // The line the terminal stands on now holds the model's row above.
        if (drawn_) {
            --terminalRow_;
        }
        return;
    }
    // What is still to be drawn must be in place before it moves.
    paintChanges();
    drawn_ = true;
    if (scrollRegion_ != std::pair{first, last}) {
        pending_ += csi + std::to_string(first) + ';' + std::to_string(last) + 'r';
        scrollRegion_ = std::pair{first, last};
    }
    pending_ += csi;
    pending_ += 'S';
    terminalRow_ = 0;
    for (std::size_t row = top; row < bottom; ++row) {
        wanted_[row] = wanted_[row + 1];
        shown_[row] = shown_[row + 1];
    }
    wanted_[bottom].fill(Cell{32, attribute});
    // The terminal fills the new row in a colour of its own choosing: paint it again.
    shown_[bottom].fill(std::nullopt);
}

void TerminalDisplay::moveCursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
}

void TerminalDisplay::flush() {
    if (asLines_) {
        return;
    }
    paintChanges();
    // Before anything is drawn the cursor stays wherever the terminal has it.
    if (drawn_) {
        placeCursor(cursorRow_, std::min(cursorColumn_, columns));
    }
    writeAll(fd_, pending_);
    pending_.clear();
}

void TerminalDisplay::present() {
    if (!asLines_) {
        flush();
        return;
    }
    if (!drawn_ && modelChanged_) {
        writeLines();
    }
    followCursorDown();
    writeAll(fd_, pending_);
    pending_.clear();
}

void TerminalDisplay::paintChanges() {
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const auto& wanted = wanted_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
            if (wanted && shown_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] != wanted) {
                paintCell(row, column, *wanted);
            }
        }
    }
}

void TerminalDisplay::paintCell(int row, int column, Cell cell) {
    drawn_ = true;
    placeCursor(row, column);
    if (terminalAttribute_ != cell.attribute) {
        appendColour(cell.attribute);
    }
    const std::string& glyph = glyphs_.bytesFor(cell.byte);
    pending_ += glyph;
    shown_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = cell;
    // Past column 80, or after a glyph whose width the terminal decides, the cursor
    // is placed again before the next cell.
    const bool singleAsciiColumn = glyph.size() == 1 && static_cast<unsigned char>(glyph[0]) < 0x80;
    if (singleAsciiColumn && column < columns) {
        terminalColumn_ = column + 1;
    } else {
        terminalRow_ = 0;
    }
}

void TerminalDisplay::placeCursor(int row, int column) {
    if (terminalRow_ == row && terminalColumn_ == column) {
        return;
    }
    pending_ += csi + std::to_string(row) + ';' + std::to_string(column) + 'H';
    terminalRow_ = row;
    terminalColumn_ = column;
}

void TerminalDisplay::appendColour(std::uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    std::string sgr = "0;";
    if ((attribute & 0x80) != 0) {
        sgr += "5;";
    }
    if (truecolor_) {
        sgr += rgbColour(38, foreground) + ';' + rgbColour(48, background);
    } else {
        const int ansiForeground = ansiFromPc[static_cast<std::size_t>(foreground & 7)];
        sgr += std::to_string((foreground < 8 ? 30 : 90) + ansiForeground) + ';' +
               std::to_string(40 + ansiFromPc[static_cast<std::size_t>(background)]);
    }
    pending_ += csi + sgr + 'm';
    terminalAttribute_ = attribute;
}

// Each row down to the last one that holds text, up to its last glyph that is not a
// blank, one below the other from where the terminal's cursor stands; the terminal's
// own wrapping and scrolling can then move nothing over anything.
void TerminalDisplay::writeLines() {
    int lastRow = 0;
    for (int row = 1; row <= rows; ++row) {
        if (lastTextColumn(row) > 0) {
            lastRow = row;
        }
    }
    drawn_ = true;
    terminalRow_ = 1;
    terminalColumn_ = 1;
    for (int row = 1; row <= lastRow; ++row) {
        if (row > 1) {
            pending_ += "\r\n";
            terminalRow_ = row;
            terminalColumn_ = 1;
        }
        appendRowAsLine(row);
    }
}

void TerminalDisplay::appendRowAsLine(int row) {
    const auto& cells = wanted_[static_cast<std::size_t>(row - 1)];
    const int last = lastTextColumn(row);
    for (int column = 1; column <= last; ++column) {
        const Cell cell = cells[static_cast<std::size_t>(column - 1)].value_or(Cell{});
        if (terminalAttribute_ != cell.attribute) {
            appendColour(cell.attribute);
        }
        pending_ += glyphs_.bytesFor(cell.byte);
    }
    if (last > 0) {
        // The line end and what follows keep the terminal's own colour.
        pending_ += csi;
        pending_ += "0m";
        terminalAttribute_.reset();
        terminalColumn_ = last + 1;
    }
}

int TerminalDisplay::lastTextColumn(int row) const {
    const auto& cells = wanted_[static_cast<std::size_t>(row - 1)];
    for (int column = columns; column > 0; --column) {
        const auto& cell = cells[static_cast<std::size_t>(column - 1)];
        if (cell && cell->byte != ' ' && cell->byte != 0) {
            return column;
        }
    }
    return 0;
}

// As lines the cursor can only go down: to the model's row, by line ends.
void TerminalDisplay::followCursorDown() {
    if (!drawn_) {
        return;
    }
    while (terminalRow_ < cursorRow_) {
        pending_ += "\r\n";
        ++terminalRow_;
        terminalColumn_ = 1;
    }
}

}  // namespace glypher::platform

#include "platform/terminal_display.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/environment_lookup.h"
#include "platform/fd_output.h"

namespace glypher::platform {
namespace {

constexpr const char* csi = "\x1b[";

// Code page 437 as Unicode. Byte 0 shows as a blank, as on the PC; the control range
// shows the PC's graphic glyphs.
constexpr std::array<char32_t, 256> codePage437 = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

void appendUtf8(std::string& out, char32_t codePoint) {
    const auto byte = [&out](char32_t value) { out += static_cast<char>(static_cast<unsigned char>(value)); };
    if (codePoint < 0x80) {
        byte(codePoint);
    } else if (codePoint < 0x800) {
        byte(0xC0 | (codePoint >> 6));
        byte(0x80 | (codePoint & 0x3F));
    } else {
        byte(0xE0 | (codePoint >> 12));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    }
}

// Without UTF-8 the byte itself is sent, except the control bytes, which a terminal
// would act on instead of showing.
bool isTerminalControl(std::uint8_t byte) { return byte < 0x20 || (byte >= 0x7F && byte < 0xA0); }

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

// "language_TERRITORY.codeset@modifier": is the codeset UTF-8?
bool namesUtf8(std::string_view locale) {
    const auto dot = locale.find('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    std::string codeset(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
    std::transform(codeset.begin(), codeset.end(), codeset.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return codeset == "utf-8" || codeset == "utf8";
}

}  // namespace

TerminalOptions terminalOptionsFrom(const Environment& environment) {
    TerminalOptions options;
    const auto colourTerm = firstEntryValue(environment, "COLORTERM=");
    options.truecolor = colourTerm && (*colourTerm == "truecolor" || *colourTerm == "24bit");
    for (const std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const auto value = firstEntryValue(environment, std::string(name) + "=");
        if (value && !value->empty()) {
            options.utf8 = namesUtf8(*value);
            break;
        }
    }
    return options;
}

TerminalDisplay::TerminalDisplay(int fd, TerminalOptions options) : fd_(fd), options_(options) {}

TerminalDisplay::~TerminalDisplay() {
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
    wanted_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = cell;
}

void TerminalDisplay::scrollUp(int first, int last, std::uint8_t attribute) {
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
    const auto top = static_cast<std::size_t>(first - 1);
    const auto bottom = static_cast<std::size_t>(last - 1);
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
    paintChanges();
    // Before anything is drawn the cursor stays wherever the terminal has it.
    if (drawn_) {
        placeCursor(cursorRow_, std::min(cursorColumn_, columns));
    }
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
    const char32_t glyph = codePage437[cell.byte];
    bool singleAsciiColumn = glyph < 0x80;
    if (options_.utf8) {
        appendUtf8(pending_, glyph);
    } else if (isTerminalControl(cell.byte)) {
        pending_ += ' ';
        singleAsciiColumn = true;
    } else {
        pending_ += static_cast<char>(cell.byte);
    }
    shown_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = cell;
    // Past column 80, or after a glyph whose width the terminal decides, the cursor
    // is placed again before the next cell.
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
    if (options_.truecolor) {
        sgr += rgbColour(38, foreground) + ';' + rgbColour(48, background);
    } else {
        const int ansiForeground = ansiFromPc[static_cast<std::size_t>(foreground & 7)];
        sgr += std::to_string((foreground < 8 ? 30 : 90) + ansiForeground) + ';' +
               std::to_string(40 + ansiFromPc[static_cast<std::size_t>(background)]);
    }
    pending_ += csi + sgr + 'm';
    terminalAttribute_ = attribute;
}

}  // namespace glypher::platform

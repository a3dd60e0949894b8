#include "control_file_reader.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dos_names.h"
#include "run_error.h"
#include "byte_text.h"

namespace glypher {
namespace {

constexpr std::string_view charactersKeyword = "CHARACTERS";
constexpr std::string_view cycleKeyword = "CYCLE";
// The keyword is followed by exactly one separator of any kind before the list.
constexpr std::size_t listStart = charactersKeyword.size() + 1;

}  // namespace

namespace {

// One line of the file: its effect applied, and noted for a sysop who asks.
void takeLine(RunState& state, ControlFileReading& reading, std::size_t number, std::string line) {
    // A UTF-8 editor's byte-order mark would hide a keyword on the first line.
    if (number == 1 && line.starts_with(byteOrderMark)) {
        line.erase(0, byteOrderMark.size());
        reading.byteOrderMarkDropped = true;
    }
    switch (applyControlLine(state, line)) {
    case ControlLine::characters:
        reading.charactersLine = number;
        reading.listAsWritten = line.substr(listStart);
        break;
    case ControlLine::cycle:
        reading.cycleLine = number;
        reading.cycleText = std::move(line);
        break;
    case ControlLine::other:
        if (looksMeantAsKeyword(line)) reading.nearMisses.push_back({number, std::move(line)});
        break;
    case ControlLine::comment:
        break;
    }
}

void appendUtf8(std::string& text, std::uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Notepad's "Unicode" file: UTF-16 after its byte-order mark, read whole as UTF-8 text,
// with the line ends, zero characters and end mark (26) of a DOS text.
void readUtf16ControlFile(RunState& state, ControlFileReading& reading, FileServices& files, bool littleEndian) {
    files.openRecordsForRead(state.controlPath, FileServices::IfMissing::raise);
    const std::uint64_t size = files.recordCount();
    std::vector<std::uint16_t> units;
    for (std::uint64_t at = 2; at + 1 < size; at += 2) {
        const auto first = files.readRecordByte(static_cast<std::int32_t>(at + 1));
        const auto second = files.readRecordByte(static_cast<std::int32_t>(at + 2));
        units.push_back(littleEndian ? static_cast<std::uint16_t>(first | (second << 8))
                                     : static_cast<std::uint16_t>((first << 8) | second));
    }
    files.closeChannel();
    std::string text;
    for (std::size_t at = 0; at < units.size(); ++at) {
        std::uint32_t code = units[at];
        if (code == 26) break;
        if (code >= 0xD800 && code < 0xDC00 && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
            units[at + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++at] - 0xDC00);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;  // half of a pair
        }
        if (code != 0) appendUtf8(text, code);
    }
    reading.byteOrderMarkDropped = true;
    reading.utf16 = true;
    std::size_t number = 1;
    for (std::size_t at = 0; at < text.size(); ++number) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        takeLine(state, reading, number, text.substr(at, end - at));
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    }
}

}  // namespace

ControlFileReading readControlFile(RunState& state, FileServices& files) {
    ControlFileReading reading;
    files.openForInput(state.controlPath);
    for (std::size_t number = 1; !files.atEndOfFile(); ++number) {
        std::string line = files.readLine();
        if (number == 1 && (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF"))) {
            files.closeChannel();
            readUtf16ControlFile(state, reading, files, line[0] == '\xFF');
            return reading;
        }
        takeLine(state, reading, number, std::move(line));
    }
    files.closeChannel();
    return reading;
}

namespace {

// The edits (a byte changed, added, dropped, or two beside each other swapped) that
// turn one word into the other, counted up to limit + 1.
std::size_t editsBetween(std::string_view a, std::string_view b, std::size_t limit) {
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

bool looksMeantAsKeyword(std::string_view line) {
    const std::string upper = platform::upperAscii(withoutLeadingBlanks(line));
    const bool indented = upper.size() != line.size();
    if (indented && (upper.starts_with(charactersKeyword) || upper.starts_with(cycleKeyword))) return true;
    // The first word: letters up to a blank, a separator or the list.
    std::size_t end = 0;
    while (end < upper.size() && upper[end] >= 'A' && upper[end] <= 'Z') ++end;
    const std::string_view word = std::string_view(upper).substr(0, end);
    if (word.size() < 4) return false;
    return editsBetween(word, cycleKeyword, 1) <= 1 || editsBetween(word, charactersKeyword, 2) <= 2;
}

ControlLine applyControlLine(RunState& state, const std::string& line) {
    const std::string upper = platform::upperAscii(line);
    if (upper.starts_with(';')) {
        return ControlLine::comment;
    }
    if (upper.starts_with(charactersKeyword)) {
        // The list is the line's last (length - 11) characters; the keyword alone
        // asks for a negative count.
        if (line.size() < listStart) {
            raiseRunError(RunErrorCode::illegalFunctionCall);
        }
        state.characterSet = readListText(std::string_view(line).substr(listStart)).bytes;
        return ControlLine::characters;
    }
    if (upper.starts_with(cycleKeyword)) {
        // The line begins with the keyword, so a last non-blank character exists.
        state.cycleFlag = std::string(1, withoutTrailingBlanks(upper).back());
        return ControlLine::cycle;
    }
    return ControlLine::other;
}

}  // namespace glypher

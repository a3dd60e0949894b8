#include "control_file_reader.h"

#include <string_view>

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

ControlFileReading readControlFile(RunState& state, FileServices& files) {
    ControlFileReading reading;
    files.openForInput(state.controlPath);
    for (std::size_t number = 1; !files.atEndOfFile(); ++number) {
        std::string line = files.readLine();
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
        case ControlLine::comment:
        case ControlLine::other:
            break;
        }
    }
    files.closeChannel();
    return reading;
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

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

void readControlFile(RunState& state, FileServices& files) {
    files.openForInput(state.controlPath);
    while (!files.atEndOfFile()) {
        applyControlLine(state, files.readLine());
    }
    files.closeChannel();
}

void applyControlLine(RunState& state, const std::string& line) {
    const std::string upper = platform::upperAscii(line);
    if (upper.starts_with(';')) {
        return;
    }
    if (upper.starts_with(charactersKeyword)) {
        // The list is the line's last (length - 11) characters; the keyword alone
        // asks for a negative count.
        if (line.size() < listStart) {
            raiseRunError(RunErrorCode::illegalFunctionCall);
        }
        state.characterSet = line.substr(listStart);
        return;
    }
    if (upper.starts_with(cycleKeyword)) {
        // The line begins with the keyword, so a last non-blank character exists.
        state.cycleFlag = std::string(1, withoutTrailingBlanks(upper).back());
    }
}

}  // namespace glypher

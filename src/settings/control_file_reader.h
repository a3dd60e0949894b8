// Reads the character list and the cycle switch from the control file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "file_services.h"
#include "run_state.h"
#include "control_list_text.h"

namespace glypher {

// What the reading met, for a sysop who asks how a run would go; a run needs none of it.
struct ControlFileReading {
    bool byteOrderMarkDropped = false;
    bool utf16 = false;              // a UTF-16 file, read as UTF-8 text
    std::size_t charactersLine = 0;  // the number of the CHARACTERS line that counts; 0: none
    std::string listAsWritten;       // its list as the file holds it (readListText reads it)
    std::size_t cycleLine = 0;       // the number of the CYCLE line that counts; 0: none
    std::string cycleText;           // that line as it stands in the file
    struct NumberedLine {
        std::size_t number = 0;
        std::string text;
    };
    // Lines that look meant as a keyword but are not read as one: indented, or with the
    // keyword misspelt (CYCEL, CHARACTRES).
    std::vector<NumberedLine> nearMisses;
};

// True for a line of no keyword that looks meant as one.
bool looksMeantAsKeyword(std::string_view line);

enum class ControlLine { comment, characters, cycle, other };

ControlFileReading readControlFile(RunState& state, FileServices& files);
// Applies the line's effect and tells its kind.
ControlLine applyControlLine(RunState& state, const std::string& line);

}  // namespace glypher

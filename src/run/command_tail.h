// What the command tail asks of a run: the version screen, the usage text, the check
// of the setup, or a normal run for every other tail.
#pragma once

#include <string_view>

namespace glypher {

enum class TailRequest { normalRun, versionScreen, usage, check };

// "/V" in any case with blanks before it (but none after) asks for the version screen,
// as does "--version"; "--help", "-h" and "/?" ask for the usage text, "--check" and
// "/CHECK" for the check. Those may have blanks on either side and any case.
TailRequest requestOf(std::string_view tail);

// What the program does and how to set it up, as plain lines ending in LF.
std::string_view usageText();

}  // namespace glypher

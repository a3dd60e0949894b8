// Ending the program at once, for a build without exceptions that has nothing to unwind.
#pragma once

namespace glypher::platform {

// Ends the program with status 0; everything the run had to do has been done.
[[noreturn]] void exitProgram();

}  // namespace glypher::platform

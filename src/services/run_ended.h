// The end of a run. Thrown by endRun and the screens that end the run; caught
// only by main and by tests. It deliberately does not derive from std::exception
// so that no handler for ordinary failures can swallow it.
#pragma once

namespace glypher {

struct RunEnded {};

// Ends the run; the caller's RAII closes the channel and restores the terminal.
[[noreturn]] inline void endRun() { throw RunEnded{}; }

}  // namespace glypher

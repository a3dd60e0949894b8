// Standard input, output and error as the run needs them before it opens any file.
#pragma once

namespace glypher::platform {

// Opens each of descriptors 0, 1 and 2 that is closed on the null device, so that no
// file the run opens can take its number and receive the screen or another
// program's output. False when one is closed and cannot be given the null device:
// the run must then open no file at all.
bool ensureStandardDescriptors();

}  // namespace glypher::platform

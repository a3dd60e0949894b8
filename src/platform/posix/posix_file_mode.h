// The DOS attributes that a host file's mode stands for.
#pragma once

#include <sys/stat.h>

namespace glypher::platform {

// A DOS read-only file: no permission bit grants write, whoever asks (root included).
inline bool modeIsReadOnly(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace glypher::platform

// The one place where a host errno becomes a DOS error class.
#pragma once

#include <string>

#include "error_policy.h"
#include "platform.h"

namespace glypher::platform {

// parentMissing matters only for ENOENT: a missing directory of the path rather
// than a missing last part.
DosError dosErrorFromErrno(int errorNumber, HostOperation operation, bool parentMissing = false);

// The class of the errno just set by an operation on hostPath, its parent looked at
// for an ENOENT.
DosError dosErrorForPath(HostOperation operation, const std::string& hostPath);

}  // namespace glypher::platform

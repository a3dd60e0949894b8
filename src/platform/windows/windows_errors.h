// The one place where a Win32 error code becomes a DOS error class.
#pragma once

#include <cstdint>

#include "error_policy.h"
#include "platform.h"

namespace glypher::platform {

// Most Win32 file errors are the DOS error codes themselves (2, 3, 5, 32 ...).
DosError dosErrorFromWin32(std::uint32_t code, HostOperation operation);

}  // namespace glypher::platform

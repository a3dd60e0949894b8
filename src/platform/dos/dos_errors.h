// DOS's own error codes (int 21h, carry set, code in AX) in the platform's classes.
#pragma once

#include <cstdint>

#include "error_policy.h"
#include "platform.h"

namespace glypher::platform::dos {

DosError errorFor(std::uint16_t code, HostOperation operation);

}  // namespace glypher::platform::dos

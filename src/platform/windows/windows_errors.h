// The one place where a Win32 error code becomes a DOS error class.
#pragma once

#include <cstdint>

#include "platform.h"

namespace glypher::platform {

// What Windows was asked to do when the error arose; it decides the classes that
// depend on the operation and the fallback for a code that has no class of its own.
enum class WindowsOperation {
    open,
    create,
    close,
    seek,
    read,
    write,
    remove,
    find,
    stat,
    fullPath,      // naming a relative name's current directory
    startProgram,  // CreateProcess of a child program
};

// Most Win32 file errors are the DOS error codes themselves (2, 3, 5, 32 ...).
DosError dosErrorFromWin32(std::uint32_t code, WindowsOperation operation);

}  // namespace glypher::platform

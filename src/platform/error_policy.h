// What every system shares in turning its failures into DOS error classes: the
// operations a failure can arise in, and the classes that depend on the operation
// alone. Each system maps its own error codes (errno, GetLastError) in one function
// of its own and takes these for the rest.
#pragma once

#include "platform.h"

namespace glypher::platform {

// What the system was asked to do when the failure arose.
enum class HostOperation {
    open,
    create,
    close,
    seek,
    read,
    write,
    size,
    remove,
    find,
    stat,
    currentDirectory,  // naming a relative name's current directory
    startProgram,      // starting a child program
};

// The class of a failure that has no class of its own.
DosError fallbackFor(HostOperation operation);

// No room: for a new entry the directory is full, for data the disk is.
DosError noRoom(HostOperation operation);

// A program that cannot be started is either short of memory or no program at all.
DosError startFailure(bool forLackOfMemory);

}  // namespace glypher::platform

// The one place where a host errno becomes a DOS error class.
#pragma once

#include "platform.h"

namespace glypher::platform {

// What the host was asked to do when the errno arose; it decides the classes that
// depend on the operation and the fallback for an errno that has no class of its own.
enum class HostOperation {
    open,
    create,
    close,
    seek,
    read,
    write,
    remove,
    find,
    stat,
    workingDirectory,  // reading the process's working directory for a relative name
    startProgram,      // fork or exec of a child program
};

// parentMissing matters only for ENOENT: a missing directory of the path rather
// than a missing last part.
DosError dosErrorFromErrno(int errorNumber, HostOperation operation, bool parentMissing = false);

}  // namespace glypher::platform

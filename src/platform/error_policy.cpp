/*
 * Sorts host failures into DOS error classes by the operation alone, or by whether memory ran out.
 * The functions keep no state, so a system's own error mapping can call them at any point.
 */
#include "error_policy.h"

namespace glypher::platform {

DosError fallbackFor(HostOperation operation) {
    switch (operation) {
        case HostOperation::open:
        case HostOperation::create:
        case HostOperation::remove:
            return DosError::accessDenied;
        case HostOperation::close:
        case HostOperation::seek:
        case HostOperation::read:
        case HostOperation::write:
        case HostOperation::size:
        case HostOperation::find:
        case HostOperation::stat:
            return DosError::deviceIoError;
        case HostOperation::currentDirectory:
            return DosError::currentDirectoryUnreadable;
        case HostOperation::startProgram:
            return DosError::notAProgram;
    }
    // Reached only by a value outside the enumerators, since the switch returns for each of them.
    return DosError::deviceIoError;
}

DosError noRoom(HostOperation operation) {
    return operation == HostOperation::create ? DosError::noFreeEntry : DosError::diskFull;
}

DosError startFailure(bool forLackOfMemory) {
    return forLackOfMemory ? DosError::insufficientMemory : DosError::notAProgram;
}

}  // namespace glypher::platform

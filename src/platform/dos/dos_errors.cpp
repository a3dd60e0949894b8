#include "dos_errors.h"

namespace glypher::platform::dos {

DosError errorFor(std::uint16_t code, HostOperation operation) {
    switch (code) {
        case 0x02: return DosError::fileNotFound;
        case 0x03: return DosError::pathNotFound;
        case 0x04: return DosError::tooManyOpenFiles;
        case 0x05: return DosError::accessDenied;
        case 0x08: return DosError::insufficientMemory;
        case 0x0B: return DosError::notAProgram;         // invalid format
        case 0x0F: return DosError::unknownUnit;         // invalid drive
        case 0x12: return DosError::fileNotFound;        // no more files
        case 0x13: return DosError::writeProtected;
        case 0x14: return DosError::unknownUnit;
        case 0x15: return DosError::driveNotReady;
        case 0x1A: return DosError::unknownMedium;
        case 0x1D: return DosError::writeFault;
        case 0x1E: case 0x1F: case 0x17: case 0x19: case 0x1B:
            return DosError::deviceIoError;
        case 0x20: case 0x21: return DosError::sharingViolation;
        case 0x27: return noRoom(operation);             // insufficient disk space
        case 0x50: return DosError::accessDenied;        // file exists
        case 0x52: return DosError::noFreeEntry;         // cannot make directory entry
        default: return fallbackFor(operation);
    }
}

}  // namespace glypher::platform::dos

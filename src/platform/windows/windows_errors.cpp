/*
 * Turns a Win32 error code and the operation that met it into a DOS error class. Starting a
 * program is decided first and by memory alone; for the other operations a switch sorts the code.
 * Where the code does not settle the class, the operation does, through noRoom or fallbackFor.
 */
#include "windows_errors.h"

#include "windows_api.h"

namespace glypher::platform {

namespace {

bool lackOfMemory(std::uint32_t code) {
    return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY || code == ERROR_COMMITMENT_LIMIT ||
           code == ERROR_NO_SYSTEM_RESOURCES;
}

}  // namespace

DosError dosErrorFromWin32(std::uint32_t code, HostOperation operation) {
    // This must come before the switch: a missing file would otherwise be fileNotFound, but for a
    // program start it counts as not a program.
    if (operation == HostOperation::startProgram) return startFailure(lackOfMemory(code));
    switch (code) {
        // A caller may report a failure for which no code was set; it must still get an error
        // class.
        case ERROR_SUCCESS:
            return fallbackFor(operation);
        case ERROR_FILE_NOT_FOUND:
            return DosError::fileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
            return DosError::pathNotFound;
        case ERROR_TOO_MANY_OPEN_FILES:
            return DosError::tooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
        case ERROR_CANT_ACCESS_FILE:
            return DosError::accessDenied;
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return DosError::unknownUnit;
        case ERROR_WRITE_PROTECT:
            return DosError::writeProtected;
        case ERROR_NOT_READY:
            return DosError::driveNotReady;
        case ERROR_NOT_DOS_DISK:
        case ERROR_UNRECOGNIZED_MEDIA:
            return DosError::unknownMedium;
        case ERROR_WRITE_FAULT:
            return DosError::writeFault;
        case ERROR_CRC:
        case ERROR_SEEK:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_IO_DEVICE:
            return DosError::deviceIoError;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return DosError::sharingViolation;
        // The operation decides here: a full disk is noFreeEntry for create but diskFull for
        // write.
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
            return noRoom(operation);
        // Only create reads this as a directory without a free entry.
        case ERROR_CANNOT_MAKE:
            return operation == HostOperation::create ? DosError::noFreeEntry : fallbackFor(operation);
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_PATHNAME:
            return DosError::badName;
        default:
            return fallbackFor(operation);
    }
}

}  // namespace glypher::platform

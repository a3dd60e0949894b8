#include "posix_errors.h"

#include <cerrno>

namespace glypher::platform {

namespace {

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
        case HostOperation::find:
        case HostOperation::stat:
            return DosError::deviceIoError;
        case HostOperation::workingDirectory:
            return DosError::currentDirectoryUnreadable;
        case HostOperation::startProgram:
            return DosError::notAProgram;
    }
    return DosError::deviceIoError;
}

// A program that cannot be started is either short of memory or no program at all.
DosError startFailure(int errorNumber) {
    switch (errorNumber) {
        case ENOMEM:
        case E2BIG:
        case EAGAIN:
            return DosError::insufficientMemory;
        default:
            return DosError::notAProgram;
    }
}

// No room: for a new entry the directory is full, for data the disk is.
DosError noRoom(HostOperation operation) {
    return operation == HostOperation::create ? DosError::noFreeEntry : DosError::diskFull;
}

}  // namespace

DosError dosErrorFromErrno(int errorNumber, HostOperation operation, bool parentMissing) {
    if (operation == HostOperation::startProgram) return startFailure(errorNumber);
    if (operation == HostOperation::workingDirectory) return DosError::currentDirectoryUnreadable;
    switch (errorNumber) {
        case 0:
            return fallbackFor(operation);
        case ENOENT:
            return parentMissing ? DosError::pathNotFound : DosError::fileNotFound;
        case ENOTDIR:
            return DosError::pathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST:
        case ELOOP:  // a loop of links, or a link where output redirection refuses to follow one
            return DosError::accessDenied;
        case EROFS:
            return DosError::writeProtected;
        case ETXTBSY:
        case EBUSY:
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return DosError::sharingViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return noRoom(operation);
        case EMLINK:
            return operation == HostOperation::create ? DosError::noFreeEntry
                                                      : fallbackFor(operation);
        case EMFILE:
        case ENFILE:
            return DosError::tooManyOpenFiles;
        case EIO:
            return DosError::deviceIoError;
        case ENXIO:
        case ENODEV:
            return DosError::unknownUnit;
#ifdef ENOMEDIUM  // Linux only: no medium in the drive, or one of the wrong kind
        case ENOMEDIUM:
            return DosError::driveNotReady;
#endif
#ifdef EMEDIUMTYPE
        case EMEDIUMTYPE:
            return DosError::unknownMedium;
#endif
        case ENAMETOOLONG:
            return DosError::badName;
        default:
            return fallbackFor(operation);
    }
}

}  // namespace glypher::platform

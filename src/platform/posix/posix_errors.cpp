#include "posix_errors.h"

#include <sys/stat.h>

#include <cerrno>

namespace glypher::platform {

namespace {

bool lackOfMemory(int errorNumber) {
    return errorNumber == ENOMEM || errorNumber == E2BIG || errorNumber == EAGAIN;
}

bool isDirectory(const std::string& hostPath) {
    struct stat status{};
    return ::stat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string parentOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hostPath.substr(0, slash);
}

}  // namespace

DosError dosErrorForPath(HostOperation operation, const std::string& hostPath) {
    const int errorNumber = errno;
    const bool parentMissing = errorNumber == ENOENT && !isDirectory(parentOf(hostPath));
    return dosErrorFromErrno(errorNumber, operation, parentMissing);
}

DosError dosErrorFromErrno(int errorNumber, HostOperation operation, bool parentMissing) {
    if (operation == HostOperation::startProgram) return startFailure(lackOfMemory(errorNumber));
    if (operation == HostOperation::currentDirectory) return DosError::currentDirectoryUnreadable;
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

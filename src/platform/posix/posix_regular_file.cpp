#include "posix_regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "posix_errors.h"
#include "posix_file_mode.h"

namespace glypher::platform {

namespace {

// The class of a failed open of the path: a FIFO without a reader or a socket refuses
// a write-only open with ENXIO, which for them means no more than any other kind of
// file that is no regular file.
DosError openFailure(const std::string& hostPath) {
    const int errorNumber = errno;
    if (errorNumber == ENXIO) {
        struct stat status{};
        if (::stat(hostPath.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return DosError::accessDenied;
    }
    return dosErrorForPath(HostOperation::open, hostPath);
}

}  // namespace

Result<RegularFile> openRegularFile(const std::string& hostPath, int flags) {
    RegularFile file;
    file.fd = ScopedFd(::open(hostPath.c_str(), flags | O_NONBLOCK | O_NOCTTY));
    if (!file.fd.valid()) return {std::move(file), openFailure(hostPath)};
    struct stat status{};
    if (::fstat(file.fd.get(), &status) != 0) return {RegularFile{}, dosErrorFromErrno(errno, HostOperation::open)};
    if (!S_ISREG(status.st_mode)) return {RegularFile{}, DosError::accessDenied};
    // The status flags that F_SETFL sets are the open's own less O_NONBLOCK: of those, a
    // caller asks for O_APPEND at most, so one call does without reading them first.
    if (::fcntl(file.fd.get(), F_SETFL, flags & O_APPEND) != 0) {
        return {RegularFile{}, dosErrorFromErrno(errno, HostOperation::open)};
    }
    file.readOnly = modeIsReadOnly(status.st_mode);
    return {std::move(file), DosError::none};
}

}  // namespace glypher::platform

// Opening a host file that the program reads or writes as a file: only a regular file
// is taken, and the open itself never waits.
#pragma once

#include <string>

#include "platform.h"
#include "scoped_fd.h"

namespace glypher::platform {

struct RegularFile {
    ScopedFd fd;
    bool readOnly = false;  // no permission bit grants write (DOS's read-only attribute)
};

// Opens the path with the flags (O_RDONLY, O_WRONLY or O_RDWR, with O_CLOEXEC and at
// most O_APPEND besides), following links. A FIFO, socket or device is refused (accessDenied) without
// waiting for a peer and without a byte read: the open asks for no blocking, and the
// descriptor blocks again once it is known to be a regular file. A directory is
// refused the same way.
Result<RegularFile> openRegularFile(const std::string& hostPath, int flags);

}  // namespace glypher::platform

#include "posix_standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace glypher::platform {

bool ensureStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one, as those below it are open.
        int opened = -1;
        do {
            opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        } while (opened < 0 && errno == EINTR);
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            return false;
        }
    }
    return true;
}

}  // namespace glypher::platform

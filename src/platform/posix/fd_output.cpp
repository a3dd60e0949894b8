/*
 * Loops over write(2), cutting the accepted bytes off the front of the view, and sleeps in poll
 * while the descriptor is full.
 */
#include "fd_output.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace glypher::platform {

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
                return;
            }
        } else {
            // A write that takes 0 bytes ends here too, since retrying it could spin forever.
            return;
        }
    }
}

}  // namespace glypher::platform

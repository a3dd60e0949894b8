// Owners of a POSIX descriptor and of a directory stream: each is closed exactly once,
// on every path, when its owner goes.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace glypher::platform {

class ScopedFd {
public:
    ScopedFd() = default;
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() { reset(); }
    ScopedFd(ScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ScopedFd& operator=(ScopedFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives up the descriptor without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor now; a failure of the close is not reported.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

class ScopedDirectory {
public:
    explicit ScopedDirectory(DIR* directory) : directory_(directory) {}
    ~ScopedDirectory() {
        if (directory_ != nullptr) ::closedir(directory_);
    }
    ScopedDirectory(const ScopedDirectory&) = delete;
    ScopedDirectory& operator=(const ScopedDirectory&) = delete;

    DIR* get() const { return directory_; }

private:
    DIR* directory_;
};

}  // namespace glypher::platform

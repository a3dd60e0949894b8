// Reads one directory for the drive walk: the regular files whose names match a DOS
// pattern and the subdirectories, each list sorted by name (byte order).
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// On Linux the kernel's own lists serve the walk: directories are read with getdents64
// and the mounts below a walk come from /proc/self/mountinfo. The portable way, which
// every POSIX system has, reads them with readdir and tells where another volume begins
// by each directory's device. Linux builds have both, so that their tests try both;
// the program walks the kernel's way unless the build asks for the portable one.
#if defined(__linux__)
#define GLYPHER_HAVE_KERNEL_LISTS 1
#else
#define GLYPHER_HAVE_KERNEL_LISTS 0
#endif

namespace glypher::platform {

enum class WalkReading {
    kernelLists,  // getdents64 and /proc/self/mountinfo (Linux)
    portable,     // readdir and each directory's device
};

#if GLYPHER_HAVE_KERNEL_LISTS && !GLYPHER_PORTABLE_DIRECTORY_READER
inline constexpr WalkReading defaultWalkReading = WalkReading::kernelLists;
#else
inline constexpr WalkReading defaultWalkReading = WalkReading::portable;
#endif

// The ways of reading this build can take: each test runs on every one of them.
#if GLYPHER_HAVE_KERNEL_LISTS
inline constexpr WalkReading everyWalkReading[] = {WalkReading::kernelLists, WalkReading::portable};
#else
inline constexpr WalkReading everyWalkReading[] = {WalkReading::portable};
#endif

// A directory open for the walk, closed exactly once when its owner goes. Its
// descriptor serves to open what lies below it; reading it with readdir makes a
// stream of that same descriptor, which from then on the stream owns, so that
// reading never needs a descriptor more than the one already open.
class OpenDirectory {
public:
    OpenDirectory() = default;
    explicit OpenDirectory(int fd) : fd_(fd) {}
    ~OpenDirectory() { close(); }
    OpenDirectory(OpenDirectory&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), stream_(std::exchange(other.stream_, nullptr)) {}
    OpenDirectory& operator=(OpenDirectory&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
            stream_ = std::exchange(other.stream_, nullptr);
        }
        return *this;
    }
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Closes it now; a failure of the close is not reported.
    void close() {
        if (stream_ != nullptr) {
            ::closedir(stream_);
        } else if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
        stream_ = nullptr;
    }

private:
    friend class DirectoryReader;
    int fd_ = -1;
    DIR* stream_ = nullptr;
};

class DirectoryReader {
public:
    explicit DirectoryReader(WalkReading reading = defaultWalkReading) : reading_(reading) {}

    // Lists the directory, which stays open and the caller's: its regular files that
    // match filePattern and, with withDirectories, its subdirectories. Links and
    // other kinds of entry are left out; "." and ".." too. A directory that fails
    // part way gives the entries read until then. Takes no descriptor of its own.
    // A directory is read once: reading it again goes on from where the first ended.
    void read(OpenDirectory& directory, std::string_view filePattern, bool withDirectories) {
#if GLYPHER_HAVE_KERNEL_LISTS
        if (reading_ == WalkReading::kernelLists) return readWithGetdents(directory.fd(), filePattern, withDirectories);
#endif
        readWithReaddir(directory, filePattern, withDirectories);
    }

    // Sorted by name; each name is followed by a zero byte, so data() serves as a C
    // string. Valid until the next read.
    const std::vector<std::string_view>& files() const { return files_; }
    const std::vector<std::string_view>& directories() const { return directories_; }

private:
#if GLYPHER_HAVE_KERNEL_LISTS
    void readWithGetdents(int fd, std::string_view filePattern, bool withDirectories);
#endif
    void readWithReaddir(OpenDirectory& directory, std::string_view filePattern, bool withDirectories);

    // Each reading calls begin, then keepIfWanted for every entry (type: the d_type
    // the entry gives; where that is DT_UNKNOWN, or the system has none, a stat of the
    // entry tells), then finish.
    void begin(std::string_view filePattern, bool withDirectories);
    void keepIfWanted(int fd, const char* name, int type);
    void finish();

    WalkReading reading_;
    std::string_view filePattern_;
    bool withDirectories_ = false;
    std::vector<char> names_;
    std::size_t used_ = 0;                            // of names_
    std::unique_ptr<char[]> readBuffer_;              // getdents64's
    std::vector<std::pair<std::size_t, bool>> kept_;  // where a kept name starts; whether a directory
    std::vector<std::string_view> files_;
    std::vector<std::string_view> directories_;
};

}  // namespace glypher::platform

// Reads one directory for the drive walk: the regular files whose names match a DOS
// pattern and the subdirectories, each list sorted by name (byte order).
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// On Linux directories are read with getdents64 and the mounts below a walk come from
// /proc/self/mountinfo; elsewhere, or when the build asks for the portable reader,
// readdir reads them and each directory's device tells where another volume begins.
#if defined(__linux__) && !GLYPHER_PORTABLE_DIRECTORY_READER
#define GLYPHER_LINUX_WALK 1
#else
#define GLYPHER_LINUX_WALK 0
#endif

namespace glypher::platform {

class DirectoryReader {
public:
    // Lists the directory open on fd, which stays open and the caller's: its regular
    // files that match filePattern and, with withDirectories, its subdirectories.
    // Links and other kinds of entry are left out; "." and ".." too. A directory
    // that fails part way gives the entries read until then. False, with nothing
    // read, only when the reader needs a descriptor of its own and the process has
    // none left (EMFILE, ENFILE): the caller frees one and tries again.
    [[nodiscard]] bool read(int fd, std::string_view filePattern, bool withDirectories);

    // Sorted by name; each name is followed by a zero byte, so data() serves as a C
    // string. Valid until the next read.
    const std::vector<std::string_view>& files() const { return files_; }
    const std::vector<std::string_view>& directories() const { return directories_; }

private:
    std::vector<char> names_;
#if GLYPHER_LINUX_WALK
    std::unique_ptr<char[]> readBuffer_;
    std::vector<std::pair<std::size_t, bool>> kept_;  // where a kept name starts; whether a directory
#endif
    std::vector<std::string_view> files_;
    std::vector<std::string_view> directories_;
};

}  // namespace glypher::platform

// Reads a directory with as few system calls as the kernel allows: getdents64 into a
// large buffer, the type taken from each entry.
#include "directory_reader.h"

#if GLYPHER_HAVE_KERNEL_LISTS

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "dos_names.h"

namespace glypher::platform {

namespace {

// Room that getdents64 gets on every call, taken once for each reader and never
// filled in advance. Only the names kept (the subdirectories and the matching files)
// are copied out of it, so a directory of any size needs no more.
constexpr std::size_t directoryReadSize = 64 * 1024;

// For file systems that do not give the type in the directory entry.
unsigned char typeOf(int fd, const char* name) {
    struct stat status{};
    if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISDIR(status.st_mode)) return DT_DIR;
    if (S_ISREG(status.st_mode)) return DT_REG;
    return DT_UNKNOWN;
}

}  // namespace

void DirectoryReader::readWithGetdents(int fd, std::string_view filePattern, bool withDirectories) {
    files_.clear();
    directories_.clear();
    if (!readBuffer_) readBuffer_ = std::make_unique_for_overwrite<char[]>(directoryReadSize);
    // Where each kept name starts in names_, and whether it is a directory; the views
    // are made once names_ has stopped growing.
    kept_.clear();
    std::size_t used = 0;
    // linux_dirent64: inode (8 bytes), offset (8), record length (2), type (1), name.
    constexpr std::size_t lengthAt = 16;
    constexpr std::size_t typeAt = 18;
    constexpr std::size_t nameAt = 19;
    for (;;) {
        const long count = ::syscall(SYS_getdents64, fd, readBuffer_.get(), directoryReadSize);
        if (count <= 0) break;  // the end, or a directory that fails to read: what came is kept
        for (std::size_t at = 0; at + nameAt < static_cast<std::size_t>(count);) {
            const char* record = readBuffer_.get() + at;
            unsigned short recordLength = 0;
            std::memcpy(&recordLength, record + lengthAt, sizeof recordLength);
            if (recordLength == 0) break;
            at += recordLength;
            const std::string_view name(record + nameAt);
            if (name == "." || name == "..") continue;
            unsigned char type = static_cast<unsigned char>(record[typeAt]);
            if (type == DT_UNKNOWN) type = typeOf(fd, name.data());
            const bool isDirectory = type == DT_DIR;
            if (isDirectory ? !withDirectories : type != DT_REG || !matchesDosWildcard(filePattern, name)) continue;
            if (names_.size() < used + name.size() + 1) names_.resize(std::max(2 * names_.size(), used + name.size() + 1));
            std::memcpy(names_.data() + used, name.data(), name.size() + 1);
            kept_.emplace_back(used, isDirectory);
            used += name.size() + 1;
        }
    }
    for (const auto& [at, isDirectory] : kept_) {
        (isDirectory ? directories_ : files_).push_back(std::string_view(names_.data() + at));
    }
    std::sort(files_.begin(), files_.end());
    std::sort(directories_.begin(), directories_.end());
}

}  // namespace glypher::platform

#endif

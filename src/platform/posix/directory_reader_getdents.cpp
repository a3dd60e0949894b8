// Reads a directory with as few system calls as the kernel allows: getdents64 into a
// large buffer, the type taken from each entry.
#include "directory_reader.h"

#if GLYPHER_LINUX_WALK

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "dos_names.h"

namespace glypher::platform {

namespace {

// Room that getdents64 gets on every call; a directory that needs more grows the buffer.
constexpr std::size_t directoryReadSize = 32 * 1024;

// For file systems that do not give the type in the directory entry.
unsigned char typeOf(int fd, const char* name) {
    struct stat status{};
    if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISDIR(status.st_mode)) return DT_DIR;
    if (S_ISREG(status.st_mode)) return DT_REG;
    return DT_UNKNOWN;
}

}  // namespace

void DirectoryReader::read(int fd, std::string_view filePattern, bool withDirectories) {
    files_.clear();
    directories_.clear();
    if (names_.size() < 2 * directoryReadSize) names_.resize(2 * directoryReadSize);
    std::size_t used = 0;
    for (;;) {
        if (names_.size() - used < directoryReadSize) names_.resize(names_.size() * 2);
        const long count = ::syscall(SYS_getdents64, fd, names_.data() + used, names_.size() - used);
        if (count <= 0) break;  // the end, or a directory that fails to read: what came is kept
        used += static_cast<std::size_t>(count);
    }
    // linux_dirent64: inode (8 bytes), offset (8), record length (2), type (1), name.
    constexpr std::size_t lengthAt = 16;
    constexpr std::size_t typeAt = 18;
    constexpr std::size_t nameAt = 19;
    for (std::size_t at = 0; at + nameAt < used;) {
        const char* record = names_.data() + at;
        unsigned short recordLength = 0;
        std::memcpy(&recordLength, record + lengthAt, sizeof recordLength);
        if (recordLength == 0) break;
        at += recordLength;
        const std::string_view name(record + nameAt);
        if (name == "." || name == "..") continue;
        unsigned char type = static_cast<unsigned char>(record[typeAt]);
        if (type == DT_UNKNOWN) type = typeOf(fd, name.data());
        if (type == DT_DIR) {
            if (withDirectories) directories_.push_back(name);
        } else if (type == DT_REG && matchesDosWildcard(filePattern, name)) {
            files_.push_back(name);
        }
    }
    std::sort(files_.begin(), files_.end());
    std::sort(directories_.begin(), directories_.end());
}

}  // namespace glypher::platform

#endif

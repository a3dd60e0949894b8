// Reads a directory with as few system calls as the kernel allows: getdents64 into a
// large buffer, the type taken from each entry.
#include "directory_reader.h"

#if GLYPHER_HAVE_KERNEL_LISTS

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace glypher::platform {

namespace {

// Room that getdents64 gets on every call, taken once for each reader and never
// filled in advance. Only the names kept (the subdirectories and the matching files)
// are copied out of it, so a directory of any size needs no more.
constexpr std::size_t directoryReadSize = 64 * 1024;

}  // namespace

void DirectoryReader::readWithGetdents(int fd, std::string_view filePattern, bool withDirectories) {
    begin(filePattern, withDirectories);
    if (!readBuffer_) readBuffer_ = std::make_unique_for_overwrite<char[]>(directoryReadSize);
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
            keepIfWanted(fd, record + nameAt, static_cast<unsigned char>(record[typeAt]));
        }
    }
    finish();
}

}  // namespace glypher::platform

#endif

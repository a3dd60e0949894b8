// Files under DOS names through int 21h: DOS's own names, drives and error codes.
#pragma once

#include "made_file_record.h"
#include "platform.h"

namespace glypher::platform::dos {

class DosFileSystem : public FileSystem {
public:
    Result<Handle> open(const std::string& name, Access access) override;
    Result<Handle> create(const std::string& name) override;
    DosError close(Handle handle) override;
    DosError seek(Handle handle, std::uint32_t offset) override;
    Result<std::size_t> read(Handle handle, std::uint8_t* buffer, std::size_t size) override;
    Result<std::size_t> write(Handle handle, const std::uint8_t* buffer, std::size_t size) override;
    Result<std::uint64_t> size(Handle handle) override;
    DosError remove(const std::string& name) override;
    Result<std::vector<std::string>> findFiles(const std::string& pattern) override;
    Result<FileInfo> stat(const std::string& name) override;
    Result<std::string> fullPath(const std::string& name) override;
    // On DOS the host is DOS itself: the place is the full DOS name.
    Result<HostPlace> hostPlace(const std::string& name) override;
    // DOS's own drives: the current one; DOS binds them itself.
    DriveReport driveReport() override;
    Result<Handle> createMade(const std::string& name, MadeFileEnd end) override;
    void removeMadeFiles() override;
    // SHARE's lock (5Ch); without SHARE there is none to be had.
    Result<Handle> lockByte(const std::string& name, std::uint32_t offset) override;
    void unlockByte(Handle lock) override;

private:
    // A DOS path is at most 128 bytes with its zero.
    MadeFileRecord<127> madeFiles_;
    // SHARE bars a locked byte to every handle but the lock's own and its duplicates, so
    // an open of the locked file is given a duplicate of the lock's handle.
    struct HeldLock {
        Handle handle = -1;
        std::string fullName;  // in upper case
        std::uint32_t offset = 0;
    };
    HeldLock lock_;
    Result<Handle> duplicateOfTheLock(const std::string& name);
};

}  // namespace glypher::platform::dos

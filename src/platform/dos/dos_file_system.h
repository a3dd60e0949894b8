// Files under DOS names through int 21h: DOS's own names, drives and error codes.
#pragma once

#include "made_file_record.h"
#include "platform.h"

namespace glypher::platform::dos {

// It answers the setup report's questions too, in DOS's own terms: the platform hands
// every program one, though the DOS program has no check of the setup.
class DosFileSystem : public FileSystem, public SetupReport {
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
    // Only a missing directory is foreseen: DOS has no access rights to ask about.
    DosError entryChangeRefusal(const std::string& name) override;
    // Every DOS drive is DOS's own.
    bool currentDriveBound() override { return true; }
    Result<Handle> createMade(const std::string& name, MadeFileEnd end) override;
    void removeMadeFiles() override;
    // SHARE's lock (5Ch); without SHARE there is none to be had.
    Result<Handle> lockByte(const std::string& name, std::uint32_t offset) override;
    void unlockByte(Handle lock) override;

private:
    // A DOS path is at most 128 bytes with its zero.
    MadeFileRecord<127> madeFiles_;
    // SHARE bars a locked byte to every handle but the lock's own and its duplicates, so
    // an open of the locked file is given a duplicate of the lock's handle. That is the
    // file standing at the name now: a lock is held only where SHARE is loaded, and SHARE
    // lets no one delete or rename a file while a handle of it is open.
    struct HeldLock {
        Handle handle = -1;
        std::string fullName;  // in upper case
        std::uint32_t offset = 0;
    };
    HeldLock lock_;
    Result<Handle> duplicateOfTheLock(const std::string& name);
};

}  // namespace glypher::platform::dos

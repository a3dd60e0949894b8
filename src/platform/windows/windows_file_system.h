// FileSystem on Windows files: DOS names go to the Win32 file API as they are,
// opens share reading and writing the way DOS compatibility mode does, and the
// read-only attribute is the file's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "made_file_record.h"
#include "platform.h"
#include "windows_handle.h"

namespace glypher::platform {

class WindowsFileSystem : public FileSystem, public SetupReport {
public:
    WindowsFileSystem() = default;
    WindowsFileSystem(const WindowsFileSystem&) = delete;
    WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;

    Result<Handle> open(const std::string& name, Access access) override;
    Result<Handle> create(const std::string& name) override;
    DosError close(Handle handle) override;
    DosError seek(Handle handle, std::uint32_t offset) override;
    Result<std::size_t> read(Handle handle, std::uint8_t* buffer, std::size_t size) override;
    Result<std::size_t> write(Handle handle, const std::uint8_t* buffer, std::size_t size) override;
    Result<std::uint64_t> size(Handle handle) override;
    DosError remove(const std::string& name) override;
    Result<Handle> createMade(const std::string& name, MadeFileEnd end) override;
    void removeMadeFiles() override;
    Result<std::vector<std::string>> findFiles(const std::string& pattern) override;
    Result<FileInfo> stat(const std::string& name) override;
    Result<std::string> fullPath(const std::string& name) override;
    // Every drive is the system's own.
    bool currentDriveBound() override { return true; }
    Result<HostPlace> hostPlace(const std::string& name) override;
    DriveReport driveReport() override;
    Result<Handle> lockByte(const std::string& name, std::uint32_t offset) override;
    void unlockByte(Handle lock) override;
    DosError entryChangeRefusal(const std::string& name) override;

private:
    Handle adopt(ScopedHandle handle);
    HANDLE lookUp(Handle handle) const;

    std::vector<ScopedHandle> handles_;  // handle n is handles_[n]; closed ones are empty
    struct HeldLock {
        Handle handle = -1;
        std::uint32_t offset = 0;
    };
    std::vector<HeldLock> locks_;
    MadeFileRecord<MAX_PATH - 1> madeFiles_;
};

// The name as GetFullPathName gives it: the drive, the current directory of that
// drive for a relative name, "." and ".." applied, the spelling kept.
Result<std::string> fullPathName(const std::string& name);

}  // namespace glypher::platform

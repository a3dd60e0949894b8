// FileSystem on host files: DOS names and drives mapped onto host directories,
// lookup ignoring the case of a to z, DOS attributes taken from the mode bits.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_drives.h"

namespace glypher::platform {

class PosixFileSystem : public FileSystem {
public:
    explicit PosixFileSystem(const Environment& environment);

    Result<Handle> open(const std::string& name, Access access) override;
    Result<Handle> create(const std::string& name) override;
    DosError close(Handle handle) override;
    DosError seek(Handle handle, std::uint32_t offset) override;
    Result<std::size_t> read(Handle handle, std::uint8_t* buffer, std::size_t size) override;
    Result<std::size_t> write(Handle handle, const std::uint8_t* buffer, std::size_t size) override;
    DosError remove(const std::string& name) override;
    Result<std::vector<std::string>> findFiles(const std::string& pattern) override;
    Result<FileInfo> stat(const std::string& name) override;
    Result<std::string> fullPath(const std::string& name) override;

    // A DOS name placed on the host: its drive and the host names below that
    // drive's root, "." and ".." already applied.
    struct HostName {
        char drive = 'C';
        std::string root;                // the drive's host directory
        std::vector<std::string> parts;  // below the root

        std::string hostPath() const;    // "/srv/bbs/CONFIG.RA"
        std::string dosPath() const;     // "C:\bbs\CONFIG.RA"
    };
    // The name with each existing part in its host spelling (the case rule applied);
    // parts that match nothing keep the spelling given.
    Result<HostName> mapName(const std::string& name) const;
    // The current drive and directory, "C:\BBS\DATA" form.
    Result<std::string> currentDirectory() const;

private:
    // The name placed on its drive by its spelling alone, without looking at the host.
    Result<HostName> placeName(const std::string& name) const;

    DriveTable drives_;
};

}  // namespace glypher::platform

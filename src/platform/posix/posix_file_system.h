// FileSystem on host files: DOS names and drives mapped onto host directories,
// lookup ignoring the case of a to z, DOS attributes taken from the mode bits.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ending_signals.h"
#include "platform.h"
#include "posix_drives.h"

namespace glypher::platform {

class PosixFileSystem : public FileSystem, public SetupReport {
public:
    explicit PosixFileSystem(const Environment& environment);
    ~PosixFileSystem() override = default;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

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
    bool currentDriveBound() override;
    Result<HostPlace> hostPlace(const std::string& name) override;
    DriveReport driveReport() override;
    Result<Handle> lockByte(const std::string& name, std::uint32_t offset) override;
    void unlockByte(Handle lock) override;
    DosError entryChangeRefusal(const std::string& name) override;

    // A DOS name placed on the host: its drive and the host names below that
    // drive's root, "." and ".." already applied.
    struct PlacedName {
        char drive = 'C';
        std::string root;                // the drive's host directory
        std::vector<std::string> parts;  // below the root

        std::string hostPath() const;    // "/srv/bbs/CONFIG.RA"
        std::string dosPath() const;     // "C:\bbs\CONFIG.RA"
    };
    // The name with each existing part in its host spelling (the case rule applied);
    // parts that match nothing keep the spelling given.
    Result<PlacedName> mapName(const std::string& name) const;
    // The current drive and directory, "C:\BBS\DATA" form, read now.
    Result<std::string> currentDirectory() const;

    // The files the run made, for an ending signal to remove as well.
    const PosixMadeFiles& madeFiles() const { return madeFiles_; }

    // The working directory that relative names start in is kept for the run, as DOS
    // keeps a drive's current directory; this lets go of it. Called after a child
    // program, which may have moved the process's directory out from under that name.
    void forgetLookups();

private:
    // A name placed, with both of its paths written out once.
    struct RememberedPlacement {
        std::string name;  // as given
        PlacedName host;
        std::string hostPath;
        std::string dosPath;
    };
    // The name placed on its drive by its spelling alone, without looking at the host.
    // The placement stays valid until the next name is placed or the lookups are forgotten.
    Result<const RememberedPlacement*> rememberedPlacement(const std::string& name) const;  // the last one remembered
    Result<PlacedName> placeOnDrive(const std::string& name) const;
    // Each existing part of a placed name given its host spelling, looked up now.
    void spellAsOnHost(PlacedName& placed) const;
    Result<std::vector<std::string>> currentDirectoryParts() const;  // remembered

    // What is kept about a handle between calls. Nothing of the file's bytes is kept:
    // every transfer goes to the file as it stands.
    struct OpenFile {
        // The position that the next transfer goes to with pread or pwrite, so that a
        // seek costs no call (every handle is a regular file).
        std::uint64_t position = 0;
    };
    Result<Handle> openPath(const std::string& hostPath, Access access);
    Result<Handle> createAt(const std::string& hostPath);
    OpenFile* openFile(Handle handle);
    void forgetOpen(Handle handle);

    const DriveTable& drives() const;

    const Environment& environment_;
    // Settled when a name is first placed, so that the working directory is read once
    // for both the current drive and the first relative name.
    mutable std::optional<DriveTable> drives_;
    // The few files open at a time, by handle: a list costs less than hashing them.
    std::vector<std::pair<Handle, OpenFile>> openFiles_;
    mutable std::optional<std::vector<std::string>> currentParts_;
    mutable std::optional<RememberedPlacement> lastPlaced_;
    // The working directory that the drive table read has been used (or forgotten).
    mutable bool startingDirectoryUsed_ = false;
    PosixMadeFiles madeFiles_;
};

}  // namespace glypher::platform

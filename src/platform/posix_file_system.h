// FileSystem on host files: DOS names and drives mapped onto host directories,
// lookup ignoring the case of a to z, DOS attributes taken from the mode bits.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_drives.h"

namespace glypher::platform {

class PosixFileSystem : public FileSystem {
public:
    explicit PosixFileSystem(const Environment& environment);
    ~PosixFileSystem() override;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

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
    Result<HostPlace> hostPlace(const std::string& name) override;
    DriveReport driveReport() override;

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
    // The current drive and directory, "C:\BBS\DATA" form, read now.
    Result<std::string> currentDirectory() const;

    // Directories looked up, the working directory that relative names start in and
    // the descriptor of the file closed last are kept for the run; this lets go of
    // them. Called after anything that may have made, removed or renamed host entries:
    // a child program (create and remove forget on their own).
    void forgetLookups();

private:
    // A name placed, with both of its paths written out once.
    struct Placement {
        std::string name;  // as given
        HostName host;
        std::string hostPath;
        std::string dosPath;
    };
    // The name placed on its drive by its spelling alone, without looking at the host.
    // The placement stays valid until the next name is placed or the lookups are forgotten.
    Result<const Placement*> placeName(const std::string& name) const;  // the last one remembered
    Result<HostName> placeAnew(const std::string& name) const;
    // Each existing part of a placed name given its host spelling.
    void spell(HostName& placed) const;
    Result<std::vector<std::string>> currentDirectoryParts() const;  // remembered

    // What is kept about a handle between calls, so that the usual transfers of a run
    // cost no more calls than the data needs.
    struct OpenFile {
        // Read-only handles: the file's first block, read by the open itself (which is
        // how a directory is told apart), served before the file is read again.
        std::unique_ptr<std::uint8_t[]> firstBlock;  // its storage is never filled beyond blockSize
        std::size_t blockSize = 0;
        std::size_t blockPosition = 0;   // the next byte of firstBlock to serve
        bool blockIsWholeFile = false;   // that read met the end of the file
        // Regular files, once sought (or reopened from the held descriptor, whose own
        // position may stand anywhere): the position that the next transfer goes to
        // with pread or pwrite, so that a seek costs no call.
        std::optional<std::uint64_t> position;
        bool regular = false;            // a regular file, as its mode showed when opened for writing
        // Opened for writing and regular: the host path and the descriptor's access, so
        // that the descriptor can be held when the file is closed with nothing written.
        std::string hostPath;
        Access access = Access::readOnly;
        bool written = false;
    };
    // A run opens the same file several times in a row (the presence test, the reading,
    // the writing back), so the descriptor of a file closed with nothing written is
    // held and serves the next open of the same host path that its access covers.
    // Its bytes are read again on every open; only the open and the close are saved.
    struct HeldFile {
        std::string hostPath;
        Handle fd = -1;
        Access access = Access::readOnly;
    };
    std::optional<Result<Handle>> reopenHeld(const std::string& hostPath, Access access);
    void letGoOfHeld();
    Result<Handle> openForReading(Handle fd, std::optional<HeldFile> held);
    Result<Handle> openForWriting(Handle fd, std::string hostPath, Access access);

    OpenFile* openFile(Handle handle);
    void keepOpen(Handle handle, OpenFile file);
    void forgetOpen(Handle handle);

    const DriveTable& drives() const;

    const Environment& environment_;
    // Settled when a name is first placed, so that the working directory is read once
    // for both the current drive and the first relative name.
    mutable std::optional<DriveTable> drives_;
    // The few files open at a time, by handle: a list costs less than hashing them.
    std::vector<std::pair<Handle, OpenFile>> openFiles_;
    std::optional<HeldFile> held_;
    std::unique_ptr<std::uint8_t[]> spareBlock_;  // a closed file's block storage, for the next open
    // The host spelling of each directory looked up, by the host path asked for.
    mutable std::map<std::string, std::string> directorySpellings_;
    mutable std::optional<std::vector<std::string>> currentParts_;
    mutable std::optional<Placement> lastPlaced_;
    // The working directory that the drive table read has been used (or forgotten).
    mutable bool startingDirectoryUsed_ = false;
};

}  // namespace glypher::platform

#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_names.h"
#include "platform/posix_file_mode.h"
#include "platform/posix_errors.h"

namespace glypher::platform {

namespace {

// The block that an open for reading reads at once: the configuration fields of a
// BBS and a whole control file lie within it.
constexpr std::size_t firstBlockSize = 4096;

std::string joinHost(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

std::string parentOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hostPath.substr(0, slash);
}

bool isDirectory(const std::string& hostPath) {
    struct stat status{};
    return ::stat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularEntry(DIR* directory, const dirent& entry) {
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_UNKNOWN) return false;
    struct stat status{};
    return ::fstatat(::dirfd(directory), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

// The host spelling of part inside directory: the exact name when it exists, else
// the first entry in byte order that equals it with a to z upper-cased. Nothing
// when neither exists.
std::optional<std::string> lookUpPart(const std::string& directory, const std::string& part) {
    struct stat status{};
    if (::lstat(joinHost(directory, part).c_str(), &status) == 0) return part;
    if (errno != ENOENT) return std::nullopt;
    DIR* handle = ::opendir(directory.c_str());
    if (handle == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (equalIgnoringCase(name, part) && (!best || name < *best)) best = std::string(name);
    }
    ::closedir(handle);
    return best;
}

// The class of the errno just set by an operation on hostPath.
DosError errorFor(HostOperation operation, const std::string& hostPath) {
    const int errorNumber = errno;
    const bool parentMissing = errorNumber == ENOENT && !isDirectory(parentOf(hostPath));
    return dosErrorFromErrno(errorNumber, operation, parentMissing);
}

}  // namespace

std::string PosixFileSystem::HostName::hostPath() const {
    std::string path = root;
    for (const auto& part : parts) path = joinHost(path, part);
    return path;
}

std::string PosixFileSystem::HostName::dosPath() const { return fullDosName(drive, parts); }

PosixFileSystem::PosixFileSystem(const Environment& environment) : environment_(environment) {}

PosixFileSystem::~PosixFileSystem() { letGoOfHeld(); }

const DriveTable& PosixFileSystem::drives() const {
    if (!drives_) drives_.emplace(environment_);
    return *drives_;
}

// The program never changes its working directory, so relative names are placed
// against the one read first (by the drive table, as it settled the current drive),
// until the lookups are forgotten.
Result<std::vector<std::string>> PosixFileSystem::currentDirectoryParts() const {
    if (currentParts_) return {*currentParts_, DosError::none};
    auto parts = startingDirectoryUsed_ ? drives().currentDirectoryParts() : drives().startingDirectoryParts();
    startingDirectoryUsed_ = true;
    if (parts.ok()) currentParts_ = parts.value;
    return parts;
}

void PosixFileSystem::forgetLookups() {
    letGoOfHeld();
    directorySpellings_.clear();
    currentParts_.reset();
    lastPlaced_.reset();
    startingDirectoryUsed_ = true;
}

// A file is named twice in a row as a rule, for its full path and to open it; a
// placement depends on nothing else that could change before the lookups are forgotten.
Result<const PosixFileSystem::Placement*> PosixFileSystem::placeName(const std::string& name) const {
    if (!lastPlaced_ || lastPlaced_->name != name) {
        auto placed = placeAnew(name);
        if (!placed.ok()) return {nullptr, placed.error};
        std::string hostPath = placed.value.hostPath();
        std::string dosPath = placed.value.dosPath();
        lastPlaced_ = Placement{name, std::move(placed.value), std::move(hostPath), std::move(dosPath)};
    }
    return {&*lastPlaced_, DosError::none};
}

Result<PosixFileSystem::HostName> PosixFileSystem::placeAnew(const std::string& name) const {
    const DosName dosName = splitDosName(name);
    HostName placed;
    placed.drive = dosName.drive.value_or(drives().currentDrive());
    const auto root = drives().root(placed.drive);
    if (!root) return {{}, DosError::unknownUnit};
    placed.root = *root;
    // A relative name starts in the working directory on the current drive and at
    // the root on any other.
    if (!dosName.absolute && placed.drive == drives().currentDrive()) {
        auto current = currentDirectoryParts();
        if (!current.ok()) return {{}, current.error};
        placed.parts = std::move(current.value);
    }
    enterParts(placed.parts, dosName.parts);
    return {std::move(placed), DosError::none};
}

void PosixFileSystem::spell(HostName& placed) const {
    std::string directory = placed.root;
    for (std::size_t i = 0; i < placed.parts.size(); ++i) {
        auto& part = placed.parts[i];
        const bool isDirectoryPart = i + 1 < placed.parts.size();
        std::string asked = joinHost(directory, part);
        std::optional<std::string> spelled;
        if (const auto known = directorySpellings_.find(asked);
            isDirectoryPart && known != directorySpellings_.end()) {
            spelled = known->second;
        } else {
            spelled = lookUpPart(directory, part);
            if (!spelled) break;  // nothing below a missing part can exist either
            if (isDirectoryPart) directorySpellings_.emplace(std::move(asked), *spelled);
        }
        part = std::move(*spelled);
        directory = joinHost(directory, part);
    }
}

Result<PosixFileSystem::HostName> PosixFileSystem::mapName(const std::string& name) const {
    const auto placed = placeName(name);
    if (!placed.ok()) return {{}, placed.error};
    HostName mapped = placed.value->host;
    spell(mapped);
    return {std::move(mapped), DosError::none};
}

Result<std::string> PosixFileSystem::currentDirectory() const {
    auto parts = drives().currentDirectoryParts();
    if (!parts.ok()) return {{}, parts.error};
    // The parts stand below the current drive's root, so only the drive letter is needed.
    return {HostName{drives().currentDrive(), {}, std::move(parts.value)}.dosPath(), DosError::none};
}

Result<FileSystem::Handle> PosixFileSystem::open(const std::string& name, Access access) {
    auto placed = placeName(name);
    if (!placed.ok()) return {-1, placed.error};
    // An existing file opens under its name as given, spelling and all, without a
    // lookup; only a name that is not there is looked up with the case rule.
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (access) {
        case Access::readOnly: flags |= O_RDONLY; break;
        case Access::writeOnly: flags |= O_WRONLY; break;
        case Access::readWrite: flags |= O_RDWR; break;
    }
    // An existing file is opened through a symbolic link, for writing too, so that a file
    // the sysop linked into place is used where it lies; only create refuses a link.
    const std::string* path = &placed.value->hostPath;
    if (auto reopened = reopenHeld(*path, access)) return *reopened;
    int fd = ::open(path->c_str(), flags);
    std::string spelledPath;
    if (fd < 0 && errno == ENOENT) {
        HostName spelled = placed.value->host;
        spell(spelled);
        spelledPath = spelled.hostPath();
        if (spelledPath != *path) {
            path = &spelledPath;
            if (auto reopened = reopenHeld(*path, access)) return *reopened;
            fd = ::open(path->c_str(), flags);
        } else {
            errno = ENOENT;
        }
    }
    if (fd < 0) return {-1, errorFor(HostOperation::open, *path)};
    return access == Access::readOnly ? openForReading(fd, {}) : openForWriting(fd, *path, access);
}

// The held descriptor serves an open of its own host path whose access its own covers.
std::optional<Result<FileSystem::Handle>> PosixFileSystem::reopenHeld(const std::string& hostPath, Access access) {
    const bool covers = held_ && (held_->access == access || held_->access == Access::readWrite);
    if (!covers || held_->hostPath != hostPath) return std::nullopt;
    HeldFile file = std::move(*held_);
    held_.reset();
    if (access == Access::readOnly) return openForReading(file.fd, std::move(file));
    OpenFile opened;
    opened.regular = true;
    opened.position = 0;  // a fresh open starts at the beginning
    opened.hostPath = std::move(file.hostPath);
    opened.access = file.access;
    keepOpen(file.fd, std::move(opened));
    return Result<Handle>{file.fd, DosError::none};
}

void PosixFileSystem::letGoOfHeld() {
    if (held_) ::close(held_->fd);  // nothing was written through it, so nothing is lost
    held_.reset();
}

// A file opened for reading is read at once as far as its first block goes: the
// run's reads of it are then served without a further call, and a directory, which
// opens for reading but cannot be read, is refused here as it must be. A held
// descriptor, whose position may stand anywhere, is read from the beginning.
Result<FileSystem::Handle> PosixFileSystem::openForReading(Handle fd, std::optional<HeldFile> held) {
    OpenFile file;
    file.firstBlock = spareBlock_ ? std::move(spareBlock_) : std::make_unique_for_overwrite<std::uint8_t[]>(firstBlockSize);
    const ssize_t count = held ? ::pread(fd, file.firstBlock.get(), firstBlockSize, 0)
                               : ::read(fd, file.firstBlock.get(), firstBlockSize);
    if (count < 0 && errno == EISDIR) {
        ::close(fd);
        spareBlock_ = std::move(file.firstBlock);
        return {-1, DosError::accessDenied};
    }
    // Any other failure is left to the first read, which meets it again and reports it.
    file.blockSize = count < 0 ? 0 : static_cast<std::size_t>(count);
    // A file gives less than asked only at its end (a pipe or device named as a file
    // is read as far as that one read gives).
    file.blockIsWholeFile = count >= 0 && file.blockSize < firstBlockSize;
    if (held) {
        file.regular = true;
        file.position = file.blockSize;
        file.hostPath = std::move(held->hostPath);
        file.access = held->access;
    }
    keepOpen(fd, std::move(file));
    return {fd, DosError::none};
}

// Opening a directory for writing fails by itself; the read-only bit needs the
// file's mode, as root could write the file all the same.
Result<FileSystem::Handle> PosixFileSystem::openForWriting(Handle fd, std::string hostPath, Access access) {
    struct stat status{};
    DosError refusal = DosError::none;
    if (::fstat(fd, &status) != 0) {
        refusal = dosErrorFromErrno(errno, HostOperation::open);
    } else if (S_ISDIR(status.st_mode)) {
        refusal = DosError::accessDenied;
    } else if (modeIsReadOnly(status.st_mode)) {
        refusal = DosError::accessDenied;  // root may write it; DOS may not
    }
    if (refusal != DosError::none) {
        ::close(fd);
        return {-1, refusal};
    }
    OpenFile file;
    file.regular = S_ISREG(status.st_mode);
    if (file.regular) {
        file.hostPath = std::move(hostPath);
        file.access = access;
    }
    keepOpen(fd, std::move(file));
    return {fd, DosError::none};
}

PosixFileSystem::OpenFile* PosixFileSystem::openFile(Handle handle) {
    for (auto& [known, file] : openFiles_) {
        if (known == handle) return &file;
    }
    return nullptr;
}

void PosixFileSystem::keepOpen(Handle handle, OpenFile file) {
    if (OpenFile* known = openFile(handle)) {
        *known = std::move(file);
        return;
    }
    openFiles_.emplace_back(handle, std::move(file));
}

void PosixFileSystem::forgetOpen(Handle handle) {
    std::erase_if(openFiles_, [handle](const auto& entry) { return entry.first == handle; });
}

Result<FileSystem::Handle> PosixFileSystem::create(const std::string& name) {
    const auto mapped = mapName(name);
    if (!mapped.ok()) return {-1, mapped.error};
    const std::string path = mapped.value.hostPath();
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    if (fd < 0) return {-1, errorFor(HostOperation::create, path)};
    // A new entry may now be the spelling that a lookup of its directory's names finds.
    forgetLookups();
    return {fd, DosError::none};
}

DosError PosixFileSystem::close(Handle handle) {
    if (OpenFile* known = openFile(handle)) {
        OpenFile& file = *known;
        if (file.firstBlock) spareBlock_ = std::move(file.firstBlock);
        // A file written through is closed for real, so that a failure the close
        // reports is not lost. One file is held at a time: the run has gone on from
        // the one held before.
        if (!file.hostPath.empty() && !file.written) {
            letGoOfHeld();
            held_ = HeldFile{std::move(file.hostPath), handle, file.access};
            forgetOpen(handle);
            return DosError::none;
        }
        forgetOpen(handle);
    }
    if (::close(handle) != 0) return dosErrorFromErrno(errno, HostOperation::close);
    return DosError::none;
}

DosError PosixFileSystem::seek(Handle handle, std::uint32_t offset) {
    OpenFile* const known = openFile(handle);
    // A regular file can be positioned anywhere: the position is only noted. Its block,
    // read from the beginning, still serves a position that lies within it.
    if (known != nullptr && known->regular) {
        OpenFile& file = *known;
        if (offset <= file.blockSize && (offset < file.blockSize || file.blockIsWholeFile)) {
            file.blockPosition = offset;
            file.position = file.blockSize;  // where the file goes on after the block
        } else {
            file.blockSize = 0;
            file.blockPosition = 0;
            file.blockIsWholeFile = false;
            file.position = offset;
        }
        return DosError::none;
    }
    if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) {
        return dosErrorFromErrno(errno, HostOperation::seek);
    }
    // The block read at the open stood at the old position.
    if (known != nullptr) {
        known->blockSize = 0;
        known->blockPosition = 0;
        known->blockIsWholeFile = false;
    }
    return DosError::none;
}

Result<std::size_t> PosixFileSystem::read(Handle handle, std::uint8_t* buffer, std::size_t size) {
    OpenFile* const file = openFile(handle);
    if (file != nullptr && file->blockPosition < file->blockSize) {
        const std::size_t count = std::min(size, file->blockSize - file->blockPosition);
        std::copy_n(file->firstBlock.get() + file->blockPosition, count, buffer);
        file->blockPosition += count;
        return {count, DosError::none};
    }
    if (file != nullptr && file->blockIsWholeFile) return {0, DosError::none};
    const ssize_t count = file != nullptr && file->position
                              ? ::pread(handle, buffer, size, static_cast<off_t>(*file->position))
                              : ::read(handle, buffer, size);
    if (count < 0) return {0, dosErrorFromErrno(errno, HostOperation::read)};
    if (file != nullptr && file->position) *file->position += static_cast<std::uint64_t>(count);
    return {static_cast<std::size_t>(count), DosError::none};
}

Result<std::size_t> PosixFileSystem::write(Handle handle, const std::uint8_t* buffer, std::size_t size) {
    OpenFile* const file = openFile(handle);
    const ssize_t count = file != nullptr && file->position
                              ? ::pwrite(handle, buffer, size, static_cast<off_t>(*file->position))
                              : ::write(handle, buffer, size);
    if (file != nullptr) file->written = true;
    if (count < 0) return {0, dosErrorFromErrno(errno, HostOperation::write)};
    if (file != nullptr && file->position) *file->position += static_cast<std::uint64_t>(count);
    return {static_cast<std::size_t>(count), DosError::none};
}

DosError PosixFileSystem::remove(const std::string& name) {
    const auto mapped = mapName(name);
    if (!mapped.ok()) return mapped.error;
    const std::string path = mapped.value.hostPath();
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0) return errorFor(HostOperation::remove, path);
    if (S_ISDIR(status.st_mode)) return DosError::accessDenied;
    if (S_ISREG(status.st_mode) && modeIsReadOnly(status.st_mode)) return DosError::accessDenied;
    if (::unlink(path.c_str()) != 0) return errorFor(HostOperation::remove, path);
    forgetLookups();
    return DosError::none;
}

Result<std::vector<std::string>> PosixFileSystem::findFiles(const std::string& pattern) {
    const PatternName split = splitPattern(pattern);
    const auto mapped = mapName(split.directory);
    if (!mapped.ok()) return {{}, mapped.error};
    const std::string path = mapped.value.hostPath();
    DIR* handle = ::opendir(path.c_str());
    if (handle == nullptr) {
        const int errorNumber = errno;
        const bool missing = errorNumber == ENOENT || errorNumber == ENOTDIR;
        return {{}, missing ? DosError::pathNotFound : dosErrorFromErrno(errorNumber, HostOperation::find)};
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name(entry->d_name);
        if (name.starts_with('.')) continue;  // hidden, and "." and ".." with them
        if (isRegularEntry(handle, *entry) && matchesDosWildcard(split.last, name)) {
            names.emplace_back(name);
        }
    }
    ::closedir(handle);
    if (names.empty()) return {{}, DosError::fileNotFound};
    std::sort(names.begin(), names.end());
    for (auto& name : names) name = split.directory + name;
    return {std::move(names), DosError::none};
}

Result<FileSystem::FileInfo> PosixFileSystem::stat(const std::string& name) {
    const auto mapped = mapName(name);
    if (!mapped.ok()) return {{}, mapped.error};
    const std::string path = mapped.value.hostPath();
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0) {
        const DosError error = errorFor(HostOperation::stat, path);
        if (error == DosError::fileNotFound) return {FileInfo{}, DosError::none};
        return {{}, error};
    }
    return {FileInfo{true, S_ISDIR(status.st_mode), modeIsReadOnly(status.st_mode)}, DosError::none};
}

Result<std::string> PosixFileSystem::fullPath(const std::string& name) {
    const auto placed = placeName(name);
    if (!placed.ok()) return {{}, placed.error};
    return {placed.value->dosPath, DosError::none};
}

}  // namespace glypher::platform

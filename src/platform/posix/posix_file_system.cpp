#include "posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "byte_lock_wait.h"
#include "dos_names.h"
#include "posix_file_mode.h"
#include "scoped_fd.h"
#include "posix_errors.h"
#include "posix_regular_file.h"

namespace glypher::platform {

namespace {

std::string joinHost(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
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
    const ScopedDirectory handle(::opendir(directory.c_str()));
    if (handle.get() == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (equalIgnoringCase(name, part) && (!best || name < *best)) best = std::string(name);
    }
    return best;
}

}  // namespace

std::string PosixFileSystem::PlacedName::hostPath() const {
    std::string path = root;
    for (const auto& part : parts) path = joinHost(path, part);
    return path;
}

std::string PosixFileSystem::PlacedName::dosPath() const { return fullDosName(drive, parts); }

PosixFileSystem::PosixFileSystem(const Environment& environment) : environment_(environment) {}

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
    currentParts_.reset();
    lastPlaced_.reset();
    startingDirectoryUsed_ = true;
}

// A file is named twice in a row as a rule, for its full path and to open it. A
// placement is worked out from the name's spelling, the drive table and the current
// directory alone, never from what the host holds, so it cannot go stale before the
// lookups are forgotten: the host's entries are looked at anew on every use.
Result<const PosixFileSystem::RememberedPlacement*> PosixFileSystem::rememberedPlacement(const std::string& name) const {
    if (!lastPlaced_ || lastPlaced_->name != name) {
        auto placed = placeOnDrive(name);
        if (!placed.ok()) return {nullptr, placed.error};
        std::string hostPath = placed.value.hostPath();
        std::string dosPath = placed.value.dosPath();
        lastPlaced_ = RememberedPlacement{name, std::move(placed.value), std::move(hostPath), std::move(dosPath)};
    }
    return {&*lastPlaced_, DosError::none};
}

Result<PosixFileSystem::PlacedName> PosixFileSystem::placeOnDrive(const std::string& name) const {
    const DosName dosName = splitDosName(name);
    PlacedName placed;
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

void PosixFileSystem::spellAsOnHost(PlacedName& placed) const {
    std::string directory = placed.root;
    for (auto& part : placed.parts) {
        std::optional<std::string> spelled = lookUpPart(directory, part);
        if (!spelled) break;  // nothing below a missing part can exist either
        part = std::move(*spelled);
        directory = joinHost(directory, part);
    }
}

Result<PosixFileSystem::PlacedName> PosixFileSystem::mapName(const std::string& name) const {
    const auto placed = rememberedPlacement(name);
    if (!placed.ok()) return {{}, placed.error};
    PlacedName mapped = placed.value->host;
    spellAsOnHost(mapped);
    return {std::move(mapped), DosError::none};
}

Result<std::string> PosixFileSystem::currentDirectory() const {
    auto parts = drives().currentDirectoryParts();
    if (!parts.ok()) return {{}, parts.error};
    // The parts stand below the current drive's root, so only the drive letter is needed.
    return {PlacedName{drives().currentDrive(), {}, std::move(parts.value)}.dosPath(), DosError::none};
}

Result<FileSystem::Handle> PosixFileSystem::open(const std::string& name, Access access) {
    auto placed = rememberedPlacement(name);
    if (!placed.ok()) return {-1, placed.error};
    // An existing file opens under its name as given, spelling and all, without a
    // lookup; only a name that is not there is looked up with the case rule.
    auto opened = openPath(placed.value->hostPath, access);
    if (opened.error != DosError::fileNotFound && opened.error != DosError::pathNotFound) return opened;
    PlacedName spelled = placed.value->host;
    spellAsOnHost(spelled);
    const std::string spelledPath = spelled.hostPath();
    if (spelledPath == placed.value->hostPath) return opened;
    return openPath(spelledPath, access);
}

// An existing file is opened through a symbolic link, for writing too, so that a file
// the sysop linked into place is used where it lies; only create refuses a link.
// Nothing but a regular file is opened (openRegularFile): the read-only bit needs the
// file's mode, as root could write the file all the same.
Result<FileSystem::Handle> PosixFileSystem::openPath(const std::string& hostPath, Access access) {
    int flags = O_CLOEXEC;
    switch (access) {
        case Access::readOnly: flags |= O_RDONLY; break;
        case Access::writeOnly: flags |= O_WRONLY; break;
        case Access::readWrite: flags |= O_RDWR; break;
    }
    // Room for the handle first, so that nothing fails once it is open.
    openFiles_.reserve(openFiles_.size() + 1);
    auto opened = openRegularFile(hostPath, flags);
    if (!opened.ok()) return {-1, opened.error};
    if (access != Access::readOnly && opened.value.readOnly) return {-1, DosError::accessDenied};  // root may write it; DOS may not
    // From here the handle is the caller's, given back through close.
    openFiles_.emplace_back(opened.value.fd.get(), OpenFile{});
    return {opened.value.fd.release(), DosError::none};
}

PosixFileSystem::OpenFile* PosixFileSystem::openFile(Handle handle) {
    for (auto& [known, file] : openFiles_) {
        if (known == handle) return &file;
    }
    return nullptr;
}

void PosixFileSystem::forgetOpen(Handle handle) {
    std::erase_if(openFiles_, [handle](const auto& entry) { return entry.first == handle; });
}

Result<FileSystem::Handle> PosixFileSystem::create(const std::string& name) {
    const auto mapped = mapName(name);
    if (!mapped.ok()) return {-1, mapped.error};
    return createAt(mapped.value.hostPath());
}

Result<FileSystem::Handle> PosixFileSystem::createAt(const std::string& path) {
    // Room for the new handle first: once the file is made, nothing may fail before the
    // caller holds it, or the file would stand there with no one to remove it.
    openFiles_.reserve(openFiles_.size() + 1);
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    if (fd < 0) return {-1, dosErrorForPath(HostOperation::create, path)};
    openFiles_.emplace_back(fd, OpenFile{0});
    return {fd, DosError::none};
}

Result<FileSystem::Handle> PosixFileSystem::createMade(const std::string& name, MadeFileEnd end) {
    const auto mapped = mapName(name);
    if (!mapped.ok()) return {-1, mapped.error};
    const std::string path = mapped.value.hostPath();
    handleEndingSignals();
    // Noted before it is made and marked made with the making as one step for a signal,
    // so that a signal removes neither another's file of that name nor misses the run's.
    const EndingSignalsHeld held;
    return madeFiles_.noteWhileMaking(path, end, [&] { return createAt(path); });
}

void PosixFileSystem::removeMadeFiles() {
    madeFiles_.forEachMade(removeMadeFile);
    madeFiles_.clear();
}

DosError PosixFileSystem::close(Handle handle) {
    forgetOpen(handle);
    if (::close(handle) != 0) return dosErrorFromErrno(errno, HostOperation::close);
    return DosError::none;
}

DosError PosixFileSystem::seek(Handle handle, std::uint32_t offset) {
    // Every handle is a regular file, which can be positioned anywhere: the position is only noted.
    OpenFile* const file = openFile(handle);
    if (file == nullptr) return dosErrorFromErrno(EBADF, HostOperation::seek);
    file->position = offset;
    return DosError::none;
}

// A read may give less than was asked before the end of the file (a network or FUSE
// file system, an interrupted call): it is read again until the buffer is full or
// the file gives nothing more, so that a short read is never taken for the end.
Result<std::size_t> PosixFileSystem::read(Handle handle, std::uint8_t* buffer, std::size_t size) {
    OpenFile* const file = openFile(handle);
    if (file == nullptr) return {0, dosErrorFromErrno(EBADF, HostOperation::read)};
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::pread(handle, buffer + done, size - done, static_cast<off_t>(file->position));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {done, dosErrorFromErrno(errno, HostOperation::read)};
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
        file->position += static_cast<std::uint64_t>(count);
    }
    return {done, DosError::none};
}

// A write that the file system takes only in part is given the rest again; the count
// is what was taken when it takes no more.
Result<std::size_t> PosixFileSystem::write(Handle handle, const std::uint8_t* buffer, std::size_t size) {
    OpenFile* const file = openFile(handle);
    if (file == nullptr) return {0, dosErrorFromErrno(EBADF, HostOperation::write)};
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::pwrite(handle, buffer + done, size - done, static_cast<off_t>(file->position));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {done, dosErrorFromErrno(errno, HostOperation::write)};
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
        file->position += static_cast<std::uint64_t>(count);
    }
    return {done, DosError::none};
}

Result<std::uint64_t> PosixFileSystem::size(Handle handle) {
    struct stat status{};
    if (::fstat(handle, &status) != 0) return {0, dosErrorFromErrno(errno, HostOperation::size)};
    return {static_cast<std::uint64_t>(status.st_size), DosError::none};
}

DosError PosixFileSystem::remove(const std::string& name) {
    const auto mapped = mapName(name);
    if (!mapped.ok()) return mapped.error;
    const std::string path = mapped.value.hostPath();
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0) return dosErrorForPath(HostOperation::remove, path);
    if (S_ISDIR(status.st_mode)) return DosError::accessDenied;
    if (S_ISREG(status.st_mode) && modeIsReadOnly(status.st_mode)) return DosError::accessDenied;
    if (::unlink(path.c_str()) != 0) return dosErrorForPath(HostOperation::remove, path);
    madeFiles_.forget(path);
    return DosError::none;
}

Result<std::vector<std::string>> PosixFileSystem::findFiles(const std::string& pattern) {
    const PatternName split = splitPattern(pattern);
    const auto mapped = mapName(split.directory);
    if (!mapped.ok()) return {{}, mapped.error};
    const std::string path = mapped.value.hostPath();
    const ScopedDirectory handle(::opendir(path.c_str()));
    if (handle.get() == nullptr) {
        const int errorNumber = errno;
        const bool missing = errorNumber == ENOENT || errorNumber == ENOTDIR;
        return {{}, missing ? DosError::pathNotFound : dosErrorFromErrno(errorNumber, HostOperation::find)};
    }
    // A name without wildcards names one file, the one that opening it opens: its
    // spelling as given, else the first of its case twins by byte order, as on DOS,
    // where twins cannot stand side by side. A twin beside it is another file, and the
    // sysop's: it is never deleted with it.
    if (split.last.find_first_of("*?") == std::string::npos) {
        const std::optional<std::string> spelled = lookUpPart(path, split.last);
        struct stat status{};
        if (!spelled || spelled->starts_with('.') || ::lstat(joinHost(path, *spelled).c_str(), &status) != 0 ||
            !S_ISREG(status.st_mode)) {
            return {{}, DosError::fileNotFound};
        }
        return {{split.directory + *spelled}, DosError::none};
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string_view name(entry->d_name);
        if (name.starts_with('.')) continue;  // hidden, and "." and ".." with them
        if (isRegularEntry(handle.get(), *entry) && matchesDosWildcard(split.last, name)) {
            names.emplace_back(name);
        }
    }
    if (names.empty()) return {{}, DosError::fileNotFound};
    std::sort(names.begin(), names.end());
    for (auto& name : names) name = split.directory + name;
    return {std::move(names), DosError::none};
}

// The lock is an open file description's lock (F_OFD_SETLK): it belongs to the lock's
// own descriptor and stays when the run closes another descriptor of the file, as it
// does between the read pass and the write-back, where a process's classic fcntl lock
// would go. Like every fcntl lock it is advisory: it bars only other locks, so the
// run's own reads and writes through other descriptors pass.
Result<FileSystem::Handle> PosixFileSystem::lockByte(const std::string& name, std::uint32_t offset) {
    const auto opened = open(name, Access::readWrite);
    if (!opened.ok()) return opened;
    struct flock region{};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<off_t>(offset);
    region.l_len = 1;
    int failure = 0;
    const LockAttempt outcome = takeLockWithinBound(
        [&] {
            if (::fcntl(opened.value, F_OFD_SETLK, &region) == 0) return LockAttempt::taken;
            failure = errno;
            const bool held = failure == EAGAIN || failure == EACCES || failure == EINTR;
            return held ? LockAttempt::heldElsewhere : LockAttempt::impossible;
        },
        [](int milliseconds) {
            const timespec pause{0, static_cast<long>(milliseconds) * 1000000L};
            ::nanosleep(&pause, nullptr);
        });
    if (outcome == LockAttempt::taken) return opened;
    close(opened.value);
    return {-1, outcome == LockAttempt::heldElsewhere ? DosError::sharingViolation
                                                      : dosErrorFromErrno(failure, HostOperation::open)};
}

// Closing the lock's descriptor, its description's last, lets go of the lock.
void PosixFileSystem::unlockByte(Handle lock) { close(lock); }

Result<FileSystem::FileInfo> PosixFileSystem::stat(const std::string& name) {
    const auto mapped = mapName(name);
    if (!mapped.ok()) return {{}, mapped.error};
    const std::string path = mapped.value.hostPath();
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0) {
        const DosError error = dosErrorForPath(HostOperation::stat, path);
        if (error != DosError::fileNotFound) return {{}, error};
        // A link to nothing is an entry all the same: nothing of that name can be made.
        const bool dangling = ::lstat(path.c_str(), &status) == 0;
        return {FileInfo{dangling, false, false}, DosError::none};
    }
    return {FileInfo{true, S_ISDIR(status.st_mode), modeIsReadOnly(status.st_mode)}, DosError::none};
}

Result<std::string> PosixFileSystem::fullPath(const std::string& name) {
    const auto placed = rememberedPlacement(name);
    if (!placed.ok()) return {{}, placed.error};
    return {placed.value->dosPath, DosError::none};
}

bool PosixFileSystem::currentDriveBound() { return drives().currentDriveBound(); }

}  // namespace glypher::platform

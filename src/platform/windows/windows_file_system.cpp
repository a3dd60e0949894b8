#include "windows_file_system.h"

#include <algorithm>
#include <limits>

#include "byte_lock_wait.h"
#include "dos_names.h"
#include "windows_errors.h"

namespace glypher::platform {

namespace {

// Must run straight after the failed call, since another Win32 call may replace the thread's last
// error.
DosError lastError(HostOperation operation) { return dosErrorFromWin32(::GetLastError(), operation); }

DWORD desiredAccess(FileSystem::Access access) {
    switch (access) {
        case FileSystem::Access::readOnly: return GENERIC_READ;
        case FileSystem::Access::writeOnly: return GENERIC_WRITE;
        case FileSystem::Access::readWrite: return GENERIC_READ | GENERIC_WRITE;
    }
    // Reached only if access holds none of the listed values.
    return GENERIC_READ;
}

// DOS compatibility mode asks for no sharing restrictions between readers and writers.
constexpr DWORD compatibilitySharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Directories, hidden files and system files do not count as ordinary; read-only files do.
bool isOrdinaryFile(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

bool sameFile(HANDLE first, HANDLE second) {
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    return ::GetFileInformationByHandle(first, &one) != 0 && ::GetFileInformationByHandle(second, &other) != 0 &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
           one.nFileIndexLow == other.nFileIndexLow;
}

OVERLAPPED atOffset(std::uint32_t offset) {
    OVERLAPPED where{};
    where.Offset = offset;
    return where;
}

// unknownUnit when the name's drive letter names no drive, none otherwise.
DosError checkDriveOf(const std::string& name) {
    if (!hasDrivePrefix(name)) return DosError::none;  // the current drive is there
    // The root needs its backslash, since "B:" alone would mean the current directory of that
    // drive. The name "b:file" gives "B:\".
    const char root[] = {upperAscii(name[0]), ':', '\\', '\0'};
    return ::GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR ? DosError::unknownUnit : DosError::none;
}

}  // namespace

// Asks again with a larger buffer until the path fits; the current directory may change between
// two tries, so one retry need not be enough.
Result<std::string> fullPathName(const std::string& name) {
    std::string full(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {{}, lastError(HostOperation::currentDirectory)};
        // On success the length leaves out the terminator, otherwise it includes it. With 260
        // characters of room, a path of 259 fits, and one of 260 returns 261.
        if (length < full.size()) {
            full.resize(length);
            return {std::move(full), DosError::none};
        }
        full.resize(length);  // too small: length is the size needed
    }
}

// Takes ownership of the handle and uses the first empty slot, so a closed file's number can come
// back for another file. Callers hold indexes and not pointers, so the vector may grow while files
// are open.
FileSystem::Handle WindowsFileSystem::adopt(ScopedHandle handle) {
    const auto free = std::find_if(handles_.begin(), handles_.end(),
                                   [](const ScopedHandle& slot) { return !slot.valid(); });
    if (free != handles_.end()) {
        *free = std::move(handle);
        return static_cast<Handle>(free - handles_.begin());
    }
    handles_.push_back(std::move(handle));
    return static_cast<Handle>(handles_.size() - 1);
}

// A negative, too large or closed index gives INVALID_HANDLE_VALUE. The Win32 file calls refuse
// that value, so seek, read, size and write report a bad handle through their ordinary error path.
HANDLE WindowsFileSystem::lookUp(Handle handle) const {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return INVALID_HANDLE_VALUE;
    const ScopedHandle& slot = handles_[static_cast<std::size_t>(handle)];
    return slot.valid() ? slot.get() : INVALID_HANDLE_VALUE;
}

Result<FileSystem::Handle> WindowsFileSystem::open(const std::string& name, Access access) {
    if (const DosError drive = checkDriveOf(name); drive != DosError::none) return {-1, drive};
    // Windows lets a privileged user write a read-only file; DOS lets no one, so the
    // attribute is checked here and not left to the open.
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {-1, DosError::accessDenied};
        if (access != Access::readOnly && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return {-1, DosError::accessDenied};
        }
    }
    ScopedHandle file(::CreateFileA(name.c_str(), desiredAccess(access), compatibilitySharing, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return {-1, lastError(HostOperation::open)};
    // Only a file on a disk is read or written as one: a pipe or a character device
    // (NUL, CON, COM1) could hold the run in a read or give bytes without end.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return {-1, DosError::accessDenied};
    // A Windows lock bars every handle but its own from the byte, the run's other
    // handles too: a file that the run has locked is reached through a duplicate of the
    // lock's handle, which shares its lock, with the access asked for, at its start.
    for (const HeldLock& lock : locks_) {
        const HANDLE held = lookUp(lock.handle);
        if (!sameFile(held, file.get())) continue;
        HANDLE duplicate = nullptr;
        if (::DuplicateHandle(::GetCurrentProcess(), held, ::GetCurrentProcess(), &duplicate, desiredAccess(access),
                              FALSE, 0) == 0) {
            return {-1, lastError(HostOperation::open)};
        }
        file = ScopedHandle(duplicate);
        const LARGE_INTEGER start{};
        if (::SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) == 0) return {-1, lastError(HostOperation::open)};
        break;
    }
    return {adopt(std::move(file)), DosError::none};
}

// CREATE_NEW refuses a name that exists, so an existing file is never emptied; the caller gets
// accessDenied for it.
Result<FileSystem::Handle> WindowsFileSystem::create(const std::string& name) {
    if (const DosError drive = checkDriveOf(name); drive != DosError::none) return {-1, drive};
    ScopedHandle file(::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, compatibilitySharing, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return {-1, lastError(HostOperation::create)};
    return {adopt(std::move(file)), DosError::none};
}

DosError WindowsFileSystem::close(Handle handle) {
    // The check must precede the indexing below. Closing the same handle twice ends here too, with
    // the fallback class for close.
    if (lookUp(handle) == INVALID_HANDLE_VALUE) return dosErrorFromWin32(ERROR_INVALID_HANDLE, HostOperation::close);
    if (!handles_[static_cast<std::size_t>(handle)].reset()) return lastError(HostOperation::close);
    return DosError::none;
}

DosError WindowsFileSystem::seek(Handle handle, std::uint32_t offset) {
    LARGE_INTEGER position{};
    // The offset is widened from unsigned 32 bits, so 0x80000000 stays a position of 2147483648
    // and does not turn negative. Seeking past the end of the file is no error in itself.
    position.QuadPart = offset;
    if (::SetFilePointerEx(lookUp(handle), position, nullptr, FILE_BEGIN) == 0) {
        return lastError(HostOperation::seek);
    }
    return DosError::none;
}

// May deliver fewer bytes than asked for; a count of 0 without an error means the end of the file.
// Sizes beyond a DWORD are cut to its maximum.
Result<std::size_t> WindowsFileSystem::read(Handle handle, std::uint8_t* buffer, std::size_t size) {
    DWORD count = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
    if (::ReadFile(lookUp(handle), buffer, asked, &count, nullptr) == 0) {
        return {0, lastError(HostOperation::read)};
    }
    return {count, DosError::none};
}

Result<std::uint64_t> WindowsFileSystem::size(Handle handle) {
    LARGE_INTEGER length{};
    if (::GetFileSizeEx(lookUp(handle), &length) == 0) return {0, lastError(HostOperation::stat)};
    return {static_cast<std::uint64_t>(length.QuadPart), DosError::none};
}

// One write only, unlike writeAllTo: the caller must compare the count with size to notice a
// partial write.
Result<std::size_t> WindowsFileSystem::write(Handle handle, const std::uint8_t* buffer, std::size_t size) {
    DWORD count = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
    if (::WriteFile(lookUp(handle), buffer, asked, &count, nullptr) == 0) {
        return {0, lastError(HostOperation::write)};
    }
    return {count, DosError::none};
}

DosError WindowsFileSystem::remove(const std::string& name) {
    if (const DosError drive = checkDriveOf(name); drive != DosError::none) return drive;
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError(HostOperation::remove);
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return DosError::accessDenied;
    char path[MAX_PATH];
    const DWORD length = ::GetFullPathNameA(name.c_str(), sizeof path, path, nullptr);
    if (::DeleteFileA(name.c_str()) == 0) return lastError(HostOperation::remove);
    if (length > 0 && length < sizeof path) madeFiles_.forget(std::string_view(path, length));
    return DosError::none;
}

Result<FileSystem::Handle> WindowsFileSystem::createMade(const std::string& name, MadeFileEnd end) {
    if (const DosError drive = checkDriveOf(name); drive != DosError::none) return {-1, drive};
    // The full path is kept, so that the end of the run removes the file without
    // asking for the current directory again.
    char path[MAX_PATH];
    const DWORD length = ::GetFullPathNameA(name.c_str(), sizeof path, path, nullptr);
    if (length == 0) return {-1, lastError(HostOperation::create)};
    if (length >= sizeof path) return {-1, DosError::badName};
    return madeFiles_.noteWhileMaking(std::string_view(path, length), end, [&] { return create(name); });
}

void WindowsFileSystem::removeMadeFiles() {
    madeFiles_.forEachMade([](const char* path, MadeFileEnd end) {
        const DWORD attributes = ::GetFileAttributesA(path);
        constexpr DWORD notTheRunsAnyMore = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & notTheRunsAnyMore) != 0) return;
        if (end == MadeFileEnd::removedWhileEmpty) {
            // Given content since: the sysop's.
            const ScopedHandle file(::CreateFileA(path, GENERIC_READ, compatibilitySharing, nullptr, OPEN_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file.valid()) return;
            unsigned char first = 0;
            DWORD count = 0;
            if (::ReadFile(file.get(), &first, 1, &count, nullptr) == 0 || (count == 1 && first != 26)) return;
        }
        ::DeleteFileA(path);
    });
    madeFiles_.clear();
}

// Gives the matching names in byte order, each with the pattern's directory in front. No match is
// the error fileNotFound, so a successful result holds at least one name.
Result<std::vector<std::string>> WindowsFileSystem::findFiles(const std::string& pattern) {
    if (const DosError drive = checkDriveOf(pattern); drive != DosError::none) return {{}, drive};
    const PatternName split = splitPattern(pattern);
    // Every entry of the directory is listed and matched here, so that the DOS rules
    // hold and a long name never matches through its generated short name.
    WIN32_FIND_DATAA found{};
    // The parts are joined without a separator, so split.directory has to bring its own:
    // "C:\DATA\" becomes "C:\DATA\*". When it is empty, the current directory is searched.
    const std::string everything = split.directory + "*";
    const ScopedFindHandle search(::FindFirstFileA(everything.c_str(), &found));
    if (!search.valid()) {
        const DWORD code = ::GetLastError();
        // An empty drive root has no "." or ".." entry, so there the search can fail at once; that
        // means no match and not a missing directory.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return {{}, DosError::fileNotFound};
        if (code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY) return {{}, DosError::pathNotFound};
        return {{}, dosErrorFromWin32(code, HostOperation::find)};
    }
    std::vector<std::string> names;
    do {
        // The entries "." and ".." are directories and drop out here.
        if (isOrdinaryFile(found.dwFileAttributes) && matchesDosWildcard(split.last, found.cFileName)) {
            names.emplace_back(found.cFileName);
        }
    } while (::FindNextFileA(search.get(), &found) != 0);
    if (names.empty()) return {{}, DosError::fileNotFound};
    // The order in which Windows lists entries depends on the file system. Sorting fixes it, and
    // makes front() below the first by byte order.
    std::sort(names.begin(), names.end());
    // A name without wildcards names one file, as on DOS. Where a directory holds
    // twins that differ in case only (wine on a case-sensitive drive), that is the
    // one spelled as given, else the first by byte order, as the POSIX build picks:
    // the other is the sysop's, never deleted with it.
    if (split.last.find_first_of("*?") == std::string::npos && names.size() > 1) {
        // For "data.txt" with "DATA.TXT" and "Data.txt" present, neither is spelled as given, so
        // "DATA.TXT" is taken: capitals sort before small letters.
        const auto exact = std::find(names.begin(), names.end(), split.last);
        names = {exact != names.end() ? *exact : names.front()};
    }
    // With the directory in front, the names can be passed to open or remove as they are.
    for (auto& name : names) name = split.directory + name;
    return {std::move(names), DosError::none};
}

Result<FileSystem::FileInfo> WindowsFileSystem::stat(const std::string& name) {
    if (const DosError drive = checkDriveOf(name); drive != DosError::none) return {{}, drive};
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DosError error = lastError(HostOperation::stat);
        // A missing file is an answer and not an error: the caller gets a default FileInfo. A
        // missing directory on the way still comes back as pathNotFound.
        if (error == DosError::fileNotFound) return {FileInfo{}, DosError::none};
        return {{}, error};
    }
    return {FileInfo{true, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, (attributes & FILE_ATTRIBUTE_READONLY) != 0},
            DosError::none};
}

Result<std::string> WindowsFileSystem::fullPath(const std::string& name) {
    if (const DosError drive = checkDriveOf(name); drive != DosError::none) return {{}, drive};
    return fullPathName(name);
}

// Windows names its own drives: each one there is, by its root.
Result<SetupReport::HostPlace> WindowsFileSystem::hostPlace(const std::string& name) {
    if (const DosError drive = checkDriveOf(name); drive != DosError::none) return {{}, drive};
    auto full = fullPathName(name);
    if (!full.ok()) return {{}, full.error};
    HostPlace place;
    place.hostPath = std::move(full.value);
    const std::size_t separator = place.hostPath.find_last_of("\\/");
    const std::string holder = place.hostPath.substr(0, separator == std::string::npos ? 0 : separator + 1);
    const DWORD holderAttributes = ::GetFileAttributesA(holder.c_str());
    place.inDirectory = holderAttributes != INVALID_FILE_ATTRIBUTES && (holderAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExA(place.hostPath.c_str(), GetFileExInfoStandard, &data) == 0) {
        return {std::move(place), DosError::none};
    }
    const DWORD attributes = data.dwFileAttributes;
    place.exists = true;
    place.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    place.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    place.readable = true;
    place.writable = place.directory || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    return {std::move(place), DosError::none};
}

Result<FileSystem::Handle> WindowsFileSystem::lockByte(const std::string& name, std::uint32_t offset) {
    const auto opened = open(name, Access::readWrite);
    if (!opened.ok()) return opened;
    const HANDLE file = lookUp(opened.value);
    DWORD failure = ERROR_SUCCESS;
    const LockAttempt outcome = takeLockWithinBound(
        [&] {
            OVERLAPPED where = atOffset(offset);
            if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0) {
                return LockAttempt::taken;
            }
            failure = ::GetLastError();
            return failure == ERROR_LOCK_VIOLATION ? LockAttempt::heldElsewhere : LockAttempt::impossible;
        },
        [](int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); });
    if (outcome != LockAttempt::taken) {
        close(opened.value);
        return {-1, outcome == LockAttempt::heldElsewhere ? DosError::sharingViolation
                                                          : dosErrorFromWin32(failure, HostOperation::open)};
    }
    locks_.push_back(HeldLock{opened.value, offset});
    return opened;
}

// The lock is let go of before its handle is closed: Windows frees the locks of a
// closed handle only in its own time.
void WindowsFileSystem::unlockByte(Handle lock) {
    const auto held = std::find_if(locks_.begin(), locks_.end(), [lock](const HeldLock& each) { return each.handle == lock; });
    if (held == locks_.end()) return;
    OVERLAPPED where = atOffset(held->offset);
    ::UnlockFileEx(lookUp(lock), 0, 1, 0, &where);
    locks_.erase(held);
    close(lock);
}


// A directory's access list is not looked at: the change is refused only where the
// directory is missing.
DosError WindowsFileSystem::entryChangeRefusal(const std::string& name) {
    const auto place = hostPlace(name);
    if (!place.ok()) return place.error;
    return place.value.inDirectory ? DosError::none : DosError::pathNotFound;
}

SetupReport::DriveReport WindowsFileSystem::driveReport() {
    DriveReport report;
    const DWORD drives = ::GetLogicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if ((drives & (DWORD{1} << (letter - 'A'))) == 0) continue;
        report.drives.push_back(DriveBinding{letter, std::string(1, letter) + ":\\", "Windows", true});
    }
    char current[MAX_PATH];
    if (::GetCurrentDirectoryA(MAX_PATH, current) > 0) report.currentDrive = current[0];
    return report;
}

}  // namespace glypher::platform

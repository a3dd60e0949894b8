#include "dos_file_system.h"

#include <algorithm>

#include "dos_calls.h"
#include "dos_errors.h"
#include "byte_lock_wait.h"
#include "dos_names.h"

namespace glypher::platform::dos {
namespace {

// A DOS name is at most a path of 128 bytes, zero-terminated for int 21h.
struct ZeroTerminated {
    std::string text;
    explicit ZeroTerminated(const std::string& name) : text(name) {}
    std::uint16_t offset() const { return offsetOf(text.c_str()); }
};

Result<std::uint16_t> dosCall(Registers in, HostOperation operation, Registers* out = nullptr) {
    const Registers result = callDos(in);
    if (out != nullptr) *out = result;
    if (result.carry) return {0, errorFor(result.ax, operation)};
    return {result.ax, DosError::none};
}

char currentDrive() {
    Registers in;
    in.ax = 0x1900;
    return static_cast<char>('A' + (callDos(in).ax & 0xFF));
}

// The entry DOS's find first/next fills in (the disk transfer area).
struct FindData {
    std::uint8_t reserved[21];
    std::uint8_t attributes;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t size;
    char name[13];
} __attribute__((packed));

// Reads (3Fh) or writes (40h) in pieces DOS takes, up to a piece it takes short: the
// end of the file, or a full disk.
struct Transferred {
    std::size_t count = 0;
};
Result<Transferred> transfer(std::uint16_t function, FileSystem::Handle handle, const std::uint8_t* buffer,
                             std::size_t size, HostOperation operation) {
    Transferred done;
    while (done.count < size) {
        Registers in;
        in.ax = function;
        in.bx = static_cast<std::uint16_t>(handle);
        in.cx = static_cast<std::uint16_t>(std::min<std::size_t>(size - done.count, 0x8000));
        in.dx = offsetOf(buffer + done.count);
        const auto moved = dosCall(in, operation);
        if (!moved.ok()) return {done, moved.error};
        done.count += moved.value;
        if (moved.value < in.cx) break;
    }
    return {done, DosError::none};
}

constexpr std::uint8_t readOnlyAttribute = 0x01;
constexpr std::uint8_t directoryAttribute = 0x10;

}  // namespace

Result<FileSystem::Handle> DosFileSystem::open(const std::string& name, Access access) {
    if (lock_.handle >= 0) {
        if (auto duplicate = duplicateOfTheLock(name); duplicate.ok() || duplicate.error != DosError::fileNotFound) {
            return duplicate;
        }
    }
    const ZeroTerminated path(name);
    Registers in;
    in.ax = static_cast<std::uint16_t>(0x3D00 | (access == Access::readOnly ? 0 : access == Access::writeOnly ? 1 : 2));
    in.dx = path.offset();
    const auto opened = dosCall(in, HostOperation::open);
    return {opened.value, opened.error};
}

Result<FileSystem::Handle> DosFileSystem::create(const std::string& name) {
    // Create-new (5Bh): refused when an entry of that name stands there.
    const ZeroTerminated path(name);
    Registers in;
    in.ax = 0x5B00;
    in.cx = 0;
    in.dx = path.offset();
    const auto made = dosCall(in, HostOperation::create);
    return {made.value, made.error};
}

DosError DosFileSystem::close(Handle handle) {
    Registers in;
    in.ax = 0x3E00;
    in.bx = static_cast<std::uint16_t>(handle);
    return dosCall(in, HostOperation::close).error;
}

DosError DosFileSystem::seek(Handle handle, std::uint32_t offset) {
    Registers in;
    in.ax = 0x4200;
    in.bx = static_cast<std::uint16_t>(handle);
    in.cx = static_cast<std::uint16_t>(offset >> 16);
    in.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
    return dosCall(in, HostOperation::seek).error;
}

Result<std::size_t> DosFileSystem::read(Handle handle, std::uint8_t* buffer, std::size_t size) {
    const auto got = transfer(0x3F00, handle, buffer, size, HostOperation::read);
    return {got.value.count, got.error};
}

Result<std::size_t> DosFileSystem::write(Handle handle, const std::uint8_t* buffer, std::size_t size) {
    // A write of no bytes would cut the file at the position: none is made.
    const auto put = transfer(0x4000, handle, buffer, size, HostOperation::write);
    if (put.ok() && put.value.count < size) return {put.value.count, noRoom(HostOperation::write)};
    return {put.value.count, put.error};
}

Result<std::uint64_t> DosFileSystem::size(Handle handle) {
    // The length is where a seek to the end lands; the position is put back after.
    Registers in;
    in.bx = static_cast<std::uint16_t>(handle);
    in.ax = 0x4201;
    Registers here;
    if (const auto got = dosCall(in, HostOperation::size, &here); !got.ok()) return {0, got.error};
    in.ax = 0x4202;
    Registers end;
    if (const auto got = dosCall(in, HostOperation::size, &end); !got.ok()) return {0, got.error};
    in.ax = 0x4200;
    in.cx = here.dx;
    in.dx = here.ax;
    if (const auto got = dosCall(in, HostOperation::size); !got.ok()) return {0, got.error};
    return {(static_cast<std::uint64_t>(end.dx) << 16) | end.ax, DosError::none};
}

DosError DosFileSystem::remove(const std::string& name) {
    const ZeroTerminated path(name);
    Registers in;
    in.ax = 0x4100;
    in.dx = path.offset();
    const DosError error = dosCall(in, HostOperation::remove).error;
    // The run removed it itself: a file made at that name later is not the run's.
    if (error == DosError::none) {
        if (const auto full = fullPath(name); full.ok()) madeFiles_.forget(upperAscii(full.value));
    }
    return error;
}

Result<std::vector<std::string>> DosFileSystem::findFiles(const std::string& pattern) {
    FindData found{};
    Registers in;
    in.ax = 0x1A00;
    in.dx = offsetOf(&found);
    callDos(in);
    const std::string directory = splitPattern(pattern).directory;
    const ZeroTerminated path(pattern);
    std::vector<std::string> names;
    in.ax = 0x4E00;
    in.cx = 0;  // ordinary files; read-only ones are found with them
    in.dx = path.offset();
    auto step = dosCall(in, HostOperation::find);
    if (!step.ok()) return {{}, step.error};
    while (step.ok()) {
        found.name[12] = '\0';
        names.push_back(directory + found.name);
        in = Registers{};
        in.ax = 0x4F00;
        step = dosCall(in, HostOperation::find);
    }
    return {std::move(names), DosError::none};
}

Result<FileSystem::FileInfo> DosFileSystem::stat(const std::string& name) {
    const ZeroTerminated path(name);
    Registers in;
    in.ax = 0x4300;
    in.dx = path.offset();
    Registers out;
    const auto got = dosCall(in, HostOperation::stat, &out);
    if (!got.ok()) {
        if (got.error == DosError::fileNotFound) return {FileInfo{}, DosError::none};
        return {FileInfo{}, got.error};
    }
    return {FileInfo{true, (out.cx & directoryAttribute) != 0, (out.cx & readOnlyAttribute) != 0}, DosError::none};
}

Result<std::string> DosFileSystem::fullPath(const std::string& name) {
    const DosName parsed = splitDosName(name);
    const char drive = parsed.drive.value_or(currentDrive());
    std::vector<std::string> directory;
    if (!parsed.absolute) {
        char current[64] = {};
        Registers in;
        in.ax = 0x4700;
        in.dx = static_cast<std::uint16_t>(drive - 'A' + 1);
        in.si = offsetOf(current);
        const auto got = dosCall(in, HostOperation::currentDirectory);
        if (!got.ok()) return {{}, got.error};
        current[63] = '\0';
        directory = splitDosName(current).parts;
    }
    enterParts(directory, parsed.parts);
    return {fullDosName(drive, directory), DosError::none};
}

Result<FileSystem::HostPlace> DosFileSystem::hostPlace(const std::string& name) {
    const auto full = fullPath(name);
    if (!full.ok()) return {{}, full.error};
    HostPlace place;
    place.hostPath = full.value;
    const auto info = stat(name);
    place.inDirectory = info.ok();
    place.exists = info.ok() && info.value.exists;
    place.directory = place.exists && info.value.directory;
    place.readable = place.exists;
    place.writable = place.exists && !info.value.readOnly;
    return {std::move(place), DosError::none};
}

FileSystem::DriveReport DosFileSystem::driveReport() {
    DriveReport report;
    report.currentDrive = currentDrive();
    report.drives.push_back(DriveBinding{report.currentDrive, std::string(1, report.currentDrive) + ":\\", "DOS", true});
    return report;
}

// A duplicate (45h) of the lock's handle, at the start of the file, for a name of the
// locked file; fileNotFound for any other name.
Result<FileSystem::Handle> DosFileSystem::duplicateOfTheLock(const std::string& name) {
    const auto full = fullPath(name);
    if (!full.ok() || upperAscii(full.value) != lock_.fullName) return {-1, DosError::fileNotFound};
    Registers in;
    in.ax = 0x4500;
    in.bx = static_cast<std::uint16_t>(lock_.handle);
    const auto duplicate = dosCall(in, HostOperation::open);
    if (!duplicate.ok()) return {-1, duplicate.error};
    if (const DosError moved = seek(duplicate.value, 0); moved != DosError::none) {
        close(duplicate.value);
        return {-1, moved};
    }
    return {duplicate.value, DosError::none};
}

Result<FileSystem::Handle> DosFileSystem::createMade(const std::string& name, MadeFileEnd end) {
    const auto full = fullPath(name);
    if (!full.ok()) return {-1, full.error};
    // Kept in upper case, as DOS compares names.
    return madeFiles_.noteWhileMaking(upperAscii(full.value), end, [&] { return create(name); });
}

void DosFileSystem::removeMadeFiles() {
    madeFiles_.forEachMade([this](const char* fullName, MadeFileEnd end) {
        if (end == MadeFileEnd::removedWhileEmpty) {
            // A file given content since is no longer the run's; its first byte 26 (the end
            // of text) is content of no one's.
            Registers in;
            in.ax = 0x3D00;
            in.dx = offsetOf(fullName);
            const auto opened = dosCall(in, HostOperation::open);
            if (!opened.ok()) return;
            std::uint8_t first = 0;
            const auto got = read(opened.value, &first, 1);
            close(opened.value);
            if (!got.ok() || (got.value == 1 && first != 26)) return;
        }
        // Delete (41h) refuses a read-only file and a directory, which then stay.
        Registers in;
        in.ax = 0x4100;
        in.dx = offsetOf(fullName);
        callDos(in);
    });
    madeFiles_.clear();
}

Result<FileSystem::Handle> DosFileSystem::lockByte(const std::string& name, std::uint32_t offset) {
    const auto full = fullPath(name);
    if (!full.ok()) return {-1, full.error};
    const auto opened = open(name, Access::readWrite);
    if (!opened.ok()) return opened;
    std::uint16_t failure = 0;
    const LockAttempt outcome = takeLockWithinBound(
        [&] {
            Registers in;
            in.ax = 0x5C00;
            in.bx = static_cast<std::uint16_t>(opened.value);
            in.cx = static_cast<std::uint16_t>(offset >> 16);
            in.dx = static_cast<std::uint16_t>(offset & 0xFFFF);
            in.si = 0;
            in.di = 1;
            const Registers out = callDos(in);
            if (!out.carry) return LockAttempt::taken;
            failure = out.ax;
            // 21h: another holds the byte. 01h: no SHARE, so no locks at all.
            return failure == 0x21 ? LockAttempt::heldElsewhere : LockAttempt::impossible;
        },
        [](int milliseconds) { waitMicroseconds(static_cast<std::uint32_t>(milliseconds) * 1000u); });
    if (outcome != LockAttempt::taken) {
        close(opened.value);
        return {-1, outcome == LockAttempt::heldElsewhere ? DosError::sharingViolation
                                                          : errorFor(failure, HostOperation::open)};
    }
    lock_.handle = opened.value;
    lock_.fullName = upperAscii(full.value);
    lock_.offset = offset;
    return opened;
}

void DosFileSystem::unlockByte(Handle lock) {
    if (lock == lock_.handle) {
        Registers in;
        in.ax = 0x5C01;
        in.bx = static_cast<std::uint16_t>(lock);
        in.cx = static_cast<std::uint16_t>(lock_.offset >> 16);
        in.dx = static_cast<std::uint16_t>(lock_.offset & 0xFFFF);
        in.si = 0;
        in.di = 1;
        callDos(in);
        lock_ = HeldLock{};
    }
    close(lock);
}

}  // namespace glypher::platform::dos

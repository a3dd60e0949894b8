#include "file_services.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "dos_names.h"
#include "environment_lookup.h"
#include "run_ended.h"
#include "run_error.h"

namespace glypher {

using platform::DosError;
using Access = platform::FileSystem::Access;
using MadeFileEnd = platform::FileSystem::MadeFileEnd;

namespace {

constexpr std::size_t inputBlockSize = 512;
// Record reads are served from one block of the file; the configuration fields all lie
// in the first 4 KiB, so a run reads its configuration file with one transfer.
constexpr std::uint32_t recordBlockSize = 4096;
constexpr std::size_t largestBlockSize = std::max<std::size_t>(inputBlockSize, recordBlockSize);
constexpr std::size_t longestFullPath = 129;
constexpr std::size_t longestCommandText = 124;
constexpr std::uint8_t endOfTextMark = 26;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t lineFeed = 10;

bool isRefusal(DosError error) {
    return error == DosError::accessDenied || error == DosError::sharingViolation;
}

// Failures the drive or the system reports on its own account; they keep their run
// error whatever the operation was doing.
std::optional<RunErrorCode> deviceRunError(DosError error) {
    switch (error) {
        case DosError::writeProtected: return RunErrorCode::permissionDenied;
        case DosError::driveNotReady: return RunErrorCode::diskNotReady;
        case DosError::unknownUnit:
        case DosError::currentDirectoryUnreadable: return RunErrorCode::deviceUnavailable;
        case DosError::unknownMedium: return RunErrorCode::diskMediaError;
        case DosError::writeFault: return RunErrorCode::deviceFault;
        case DosError::deviceIoError: return RunErrorCode::deviceIoError;
        default: return std::nullopt;
    }
}

// What a file operation was doing when the platform failed; a few contexts name
// their own run error for failures that elsewhere have another.
enum class FailureContext {
    opening,       // opening an existing file, or checking its name
    inputOpening,  // opening for sequential input: a failure not otherwise named is "File not found"
    creation,      // creating a missing file
    deletion,      // finding or deleting files to delete
    transfer,      // positioning, reading, writing or closing an open file
    command,       // starting the command interpreter
};

// The one place where a platform failure becomes the run error the user sees.
RunErrorCode runErrorFor(DosError error, FailureContext context) {
    if (context == FailureContext::command) {
        return error == DosError::insufficientMemory ? RunErrorCode::outOfMemory
                                                     : RunErrorCode::illegalFunctionCall;
    }
    if (const auto device = deviceRunError(error)) return *device;
    switch (context) {
        case FailureContext::inputOpening:
            if (error == DosError::pathNotFound) return RunErrorCode::pathNotFound;
            if (error == DosError::sharingViolation) return RunErrorCode::permissionDenied;
            if (error == DosError::accessDenied) return RunErrorCode::pathFileAccessError;
            return RunErrorCode::fileNotFound;
        case FailureContext::creation:
            if (error == DosError::noFreeEntry || error == DosError::tooManyOpenFiles) {
                return RunErrorCode::tooManyFiles;
            }
            return RunErrorCode::pathFileAccessError;
        case FailureContext::deletion:
            if (error == DosError::accessDenied) return RunErrorCode::pathFileAccessError;
            return RunErrorCode::fileNotFound;
        case FailureContext::transfer:
            if (error == DosError::sharingViolation) return RunErrorCode::permissionDenied;
            if (error == DosError::diskFull) return RunErrorCode::diskFull;
            return RunErrorCode::pathFileAccessError;
        case FailureContext::opening:
        case FailureContext::command:
            break;
    }
    switch (error) {
        case DosError::fileNotFound: return RunErrorCode::fileNotFound;
        case DosError::pathNotFound: return RunErrorCode::pathNotFound;
        case DosError::accessDenied: return RunErrorCode::pathFileAccessError;
        case DosError::sharingViolation: return RunErrorCode::permissionDenied;
        case DosError::noFreeEntry:
        case DosError::tooManyOpenFiles: return RunErrorCode::tooManyFiles;
        case DosError::diskFull: return RunErrorCode::diskFull;
        case DosError::badName: return RunErrorCode::badFileName;
        case DosError::insufficientMemory: return RunErrorCode::outOfMemory;
        case DosError::notAProgram: return RunErrorCode::illegalFunctionCall;
        default: return RunErrorCode::pathFileAccessError;
    }
}

[[noreturn]] void raiseFor(DosError error, FailureContext context, const std::source_location& where) {
    raiseRunError(runErrorFor(error, context), where);
}

bool forbiddenNameByte(std::uint8_t byte) {
    if (byte < 32) return true;
    switch (byte) {
        case '"': case '+': case ',': case ':': case ';': case '<':
        case '=': case '>': case '[': case ']': case '|':
            return true;
        default:
            return false;
    }
}

}  // namespace

FileServices::FileServices(platform::FileSystem& fileSystem, platform::ChildPrograms& childPrograms,
                           const platform::Environment& environment, bool captureChildConsole,
                           ConsoleSink consoleSink)
    : fileSystem_(fileSystem),
      childPrograms_(childPrograms),
      environment_(environment),
      captureChildConsole_(captureChildConsole),
      consoleSink_(std::move(consoleSink)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(largestBlockSize)) {}

FileServices::~FileServices() { endOfRun(); }

void FileServices::endOfRun() {
    // Nothing can be reported any more; the handle is given back and the run's own files
    // are removed all the same.
    if (handle_) fileSystem_.close(*handle_);
    handle_.reset();
    releaseRecordLock();
    attemptStep([this] { fileSystem_.removeMadeFiles(); });
}

std::string FileServices::checkName(const std::string& name, bool wildcardsAllowed, const Caller& caller) {
    if (name.empty()) raiseRunError(RunErrorCode::badFileNameOrNumber, caller);
    const std::size_t driveEnd = platform::hasDrivePrefix(name) ? 2 : 0;
    for (std::size_t i = driveEnd; i < name.size(); ++i) {
        if (forbiddenNameByte(static_cast<std::uint8_t>(name[i]))) raiseRunError(RunErrorCode::badFileName, caller);
    }
    const auto holdsWildcard = [](std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; };
    const platform::PatternName split = platform::splitPattern(name);
    if (holdsWildcard(split.directory) || (!wildcardsAllowed && holdsWildcard(split.last))) {
        raiseRunError(RunErrorCode::badFileName, caller);
    }
    const auto full = fileSystem_.fullPath(name);
    if (!full.ok()) raiseFor(full.error, FailureContext::opening, caller);
    if (full.value.size() > longestFullPath) raiseRunError(RunErrorCode::badFileName, caller);
    return full.value;
}

void FileServices::requireClosed(const Caller& caller) const {
    if (handle_) raiseRunError(RunErrorCode::fileAlreadyOpen, caller);
}

void FileServices::occupyChannel(Mode mode, std::string fullPath, platform::FileSystem::Handle handle) {
    mode_ = mode;
    openFullPath_ = platform::upperAscii(fullPath);
    handle_ = handle;
    handlePosition_ = 0;
    dropBuffer();
    atEnd_ = false;
}

void FileServices::dropBuffer() {
    bufferFill_ = 0;
    bufferStart_ = 0;
    bufferPosition_ = 0;
    bufferReachesEnd_ = false;
}

bool FileServices::openInput(const std::string& name, bool missingFileRaises, const Caller& caller) {
    requireClosed(caller);
    std::string full = checkName(name, false, caller);
    const auto opened = fileSystem_.open(name, Access::readOnly);
    if (!opened.ok()) {
        if (opened.error == DosError::fileNotFound && !missingFileRaises) return false;
        raiseFor(opened.error, FailureContext::inputOpening, caller);
    }
    occupyChannel(Mode::input, std::move(full), opened.value);
    return true;
}

void FileServices::openForInput(const std::string& name, Caller caller) {
    openInput(name, true, caller);
}

bool FileServices::openForInputIfPresent(const std::string& name, Caller caller) {
    return openInput(name, false, caller);
}

FileServices::Opened FileServices::openCreating(const std::string& name, Access access, bool removeWhatItMakes,
                                                const Caller& caller) {
    // Another program (another run in the same directory) may make or delete the file
    // between these calls; each attempt meets it as it stands then.
    constexpr int attempts = 16;
    auto opened = fileSystem_.open(name, access);
    bool made = false;
    DosError creation = DosError::none;
    for (int attempt = 1; attempt < attempts && opened.error == DosError::fileNotFound; ++attempt) {
        // A file made to be removed again is kept by the file system as it is made.
        const auto created = removeWhatItMakes ? fileSystem_.createMade(name, MadeFileEnd::removedWhileEmpty)
                                               : fileSystem_.create(name);
        creation = created.error;
        if (created.ok()) {
            made = true;
            if (const DosError closed = fileSystem_.close(created.value); closed != DosError::none) {
                raiseFor(closed, FailureContext::transfer, caller);
            }
        } else if (created.error != DosError::accessDenied && !entryExists(name, caller)) {
            raiseFor(created.error, FailureContext::creation, caller);
        }
        opened = fileSystem_.open(name, access);
    }
    // Still not there: the directory refuses the new file.
    if (opened.error == DosError::fileNotFound && creation != DosError::none) {
        raiseFor(creation, FailureContext::creation, caller);
    }
    if (opened.ok()) return {opened.value, made};
    if (isRefusal(opened.error) && access == Access::readWrite) {
        // Appending needs read access as well; a file that takes writing alone is still refused.
        const auto writeOnly = fileSystem_.open(name, Access::writeOnly);
        if (writeOnly.ok()) {
            fileSystem_.close(writeOnly.value);
            raiseRunError(RunErrorCode::pathFileAccessError, caller);
        }
        raiseFor(writeOnly.error, FailureContext::opening, caller);
    }
    raiseFor(opened.error, FailureContext::opening, caller);
}

void FileServices::openForAppend(const std::string& name, Caller caller) {
    openRecords(name, Access::readWrite, Mode::append, IfMissing::create, false, caller);
}

void FileServices::openRecordsForRead(const std::string& name, IfMissing ifMissing, Caller caller) {
    openRecords(name, Access::readOnly, Mode::recordsRead, ifMissing, false, caller);
}

void FileServices::openRecordsForWrite(const std::string& name, IfMissing ifMissing, Caller caller) {
    openRecords(name, Access::writeOnly, Mode::recordsWrite, ifMissing, false, caller);
}

bool FileServices::openRecords(const std::string& name, Access access, Mode mode, IfMissing ifMissing,
                               bool removeWhatItMakes, const Caller& caller) {
    requireClosed(caller);
    std::string full = checkName(name, false, caller);
    Opened opened;
    if (ifMissing == IfMissing::create) {
        opened = openCreating(name, access, removeWhatItMakes, caller);
    } else {
        const auto existing = fileSystem_.open(name, access);
        if (!existing.ok()) raiseFor(existing.error, FailureContext::opening, caller);
        opened.handle = existing.value;
    }
    occupyChannel(mode, std::move(full), opened.handle);
    return opened.made;
}

void FileServices::closeChannel(Caller caller) {
    if (!handle_) return;
    const auto handle = *handle_;
    handle_.reset();
    openFullPath_.clear();
    dropBuffer();
    if (const DosError closed = fileSystem_.close(handle); closed != DosError::none) {
        raiseFor(closed, FailureContext::transfer, caller);
    }
}

bool FileServices::channelOpen() const { return handle_.has_value(); }

void FileServices::requireMode(Mode wanted, Mode alsoAccepted, const Caller& caller) const {
    if (!handle_) raiseRunError(RunErrorCode::badFileNameOrNumber, caller);
    if (mode_ != wanted && mode_ != alsoAccepted) raiseRunError(RunErrorCode::badFileMode, caller);
}

void FileServices::moveHandleTo(std::uint32_t offset, const Caller& caller) {
    if (handlePosition_ == offset) return;
    handlePosition_.reset();
    const DosError sought = fileSystem_.seek(*handle_, offset);
    if (sought != DosError::none) raiseFor(sought, FailureContext::transfer, caller);
    handlePosition_ = offset;
}

std::size_t FileServices::appendToBuffer(std::size_t size, const Caller& caller) {
    const std::size_t filled = bufferFill_;
    const auto got = fileSystem_.read(*handle_, buffer_.get() + filled, size);
    if (!got.ok()) {
        // Where the handle stands after a failed read is not known.
        dropBuffer();
        handlePosition_.reset();
        raiseFor(got.error, FailureContext::transfer, caller);
    }
    bufferFill_ = filled + got.value;
    if (handlePosition_) *handlePosition_ += static_cast<std::uint32_t>(got.value);
    return got.value;
}

bool FileServices::fillInputBuffer(const Caller& caller) {
    bufferStart_ += static_cast<std::uint32_t>(bufferFill_);
    bufferFill_ = 0;
    bufferPosition_ = 0;
    return appendToBuffer(inputBlockSize, caller) > 0;
}

bool FileServices::peekByte(std::uint8_t& byte, const Caller& caller) {
    if (atEnd_) return false;
    if (bufferPosition_ >= bufferFill_ && !fillInputBuffer(caller)) {
        atEnd_ = true;
        return false;
    }
    byte = buffer_[bufferPosition_];
    if (byte == endOfTextMark) {
        atEnd_ = true;
        return false;
    }
    return true;
}

bool FileServices::nextByte(std::uint8_t& byte, const Caller& caller) {
    if (!peekByte(byte, caller)) return false;
    ++bufferPosition_;
    return true;
}

bool FileServices::atEndOfFile(Caller caller) {
    requireMode(Mode::input, Mode::input, caller);
    std::uint8_t byte = 0;
    return !peekByte(byte, caller);
}

std::string FileServices::readLine(Caller caller) {
    requireMode(Mode::input, Mode::input, caller);
    std::uint8_t byte = 0;
    if (!peekByte(byte, caller)) raiseRunError(RunErrorCode::inputPastEndOfFile, caller);
    std::string line;
    while (nextByte(byte, caller)) {
        if (byte == 0) continue;
        // A lone LF ends a line as a lone CR does; CR LF is one line end.
        if (byte == lineFeed) return line;
        if (byte == carriageReturn) {
            if (peekByte(byte, caller) && byte == lineFeed) ++bufferPosition_;
            return line;
        }
        line += static_cast<char>(byte);
    }
    return line;
}

std::uint32_t FileServices::recordOffset(std::int32_t record, const Caller& caller) {
    if (record <= 0) raiseRunError(RunErrorCode::badRecordNumber, caller);
    return static_cast<std::uint32_t>(record - 1);
}

std::uint8_t FileServices::readRecordByte(std::int32_t record, Caller caller) {
    requireMode(Mode::recordsRead, Mode::recordsWrite, caller);
    const std::uint32_t offset = recordOffset(record, caller);
    const std::uint32_t blockStart = offset - offset % recordBlockSize;
    if (bufferFill_ == 0 || bufferStart_ != blockStart) {
        dropBuffer();
        bufferStart_ = blockStart;
    }
    // The block is read only as far as the record asks; the end of the file is known
    // once a read gives nothing more.
    while (offset - bufferStart_ >= bufferFill_ && !bufferReachesEnd_) {
        moveHandleTo(static_cast<std::uint32_t>(bufferStart_ + bufferFill_), caller);
        if (appendToBuffer(recordBlockSize - bufferFill_, caller) == 0) bufferReachesEnd_ = true;
    }
    const std::size_t index = offset - bufferStart_;
    return index < bufferFill_ ? buffer_[index] : std::uint8_t{0};
}

void FileServices::writeRecordByte(std::int32_t record, std::uint8_t byte, Caller caller) {
    requireMode(Mode::recordsRead, Mode::recordsWrite, caller);
    const std::uint32_t offset = recordOffset(record, caller);
    // The byte goes straight to the file; no copy read before it is served again.
    dropBuffer();
    moveHandleTo(offset, caller);
    handlePosition_.reset();
    const auto put = fileSystem_.write(*handle_, &byte, 1);
    if (!put.ok()) raiseFor(put.error, FailureContext::transfer, caller);
    handlePosition_ = offset + static_cast<std::uint32_t>(put.value);
    if (put.value != 1) raiseRunError(RunErrorCode::diskFull, caller);
}

std::uint64_t FileServices::recordCount(Caller caller) {
    requireMode(Mode::recordsRead, Mode::recordsWrite, caller);
    const auto length = fileSystem_.size(*handle_);
    if (!length.ok()) raiseFor(length.error, FailureContext::transfer, caller);
    return length.value;
}

void FileServices::lockRecord(const std::string& name, std::int32_t record) {
    if (recordLock_ || record <= 0) return;
    const auto lock = fileSystem_.lockByte(name, static_cast<std::uint32_t>(record - 1));
    if (lock.ok()) recordLock_ = lock.value;
}

void FileServices::releaseRecordLock() {
    if (!recordLock_) return;
    fileSystem_.unlockByte(*recordLock_);
    recordLock_.reset();
}

void FileServices::deleteFiles(const std::string& name, IfNoMatch ifNoMatch, Caller caller) {
    checkName(name, true, caller);
    const auto matches = fileSystem_.findFiles(name);
    // Nothing matched: a file of the run's own that was to go stays with the file
    // system, so that the end of the run removes it should it be there after all.
    if (matches.error == DosError::fileNotFound && ifNoMatch == IfNoMatch::ignore) return;
    if (!matches.ok()) raiseFor(matches.error, FailureContext::deletion, caller);
    for (const std::string& match : matches.value) {
        const auto full = fileSystem_.fullPath(match);
        const std::string upperFull = full.ok() ? platform::upperAscii(full.value) : std::string{};
        if (handle_ && full.ok() && upperFull == openFullPath_) {
            raiseRunError(RunErrorCode::fileAlreadyOpen, caller);
        }
        const DosError removed = fileSystem_.remove(match);
        const bool goneAlready = removed == DosError::fileNotFound && ifNoMatch == IfNoMatch::ignore;
        if (removed != DosError::none && !goneAlready) raiseFor(removed, FailureContext::deletion, caller);
    }
}

bool FileServices::entryExists(const std::string& name, Caller caller) {
    checkName(name, false, caller);
    const auto info = fileSystem_.stat(name);
    if (!info.ok()) raiseFor(info.error, FailureContext::opening, caller);
    return info.value.exists;
}

bool FileServices::createExclusively(const std::string& name, Caller caller) {
    requireClosed(caller);
    checkName(name, false, caller);
    const auto created = fileSystem_.createMade(name, MadeFileEnd::removed);
    if (!created.ok()) {
        // Refused: an entry of that name stands there, or stood there a moment ago.
        if (created.error == DosError::accessDenied || entryExists(name, caller)) return false;
        raiseFor(created.error, FailureContext::creation, caller);
    }
    if (const DosError closed = fileSystem_.close(created.value); closed != DosError::none) {
        raiseFor(closed, FailureContext::transfer, caller);
    }
    return true;
}

std::string FileServices::commandInterpreter() const {
    return platform::firstEntryValueAsWritten(environment_, "COMSPEC=").value_or("\\COMMAND.COM");
}

void FileServices::runCommandLine(const std::string& text, Caller caller) {
    if (text.size() > longestCommandText) raiseRunError(RunErrorCode::illegalFunctionCall, caller);
    const std::string tail = text.empty() ? std::string{} : "/C " + text;
    const auto outcome = childPrograms_.run(commandInterpreter(), tail, captureChildConsole_);
    if (!outcome.ok()) raiseFor(outcome.error, FailureContext::command, caller);
    if (captureChildConsole_ && consoleSink_ && !outcome.value.consoleOutput.empty()) {
        consoleSink_(outcome.value.consoleOutput);
    }
}

std::string FileServices::commandOutput(const std::string& text, Caller caller) {
    if (text.size() > longestCommandText) raiseRunError(RunErrorCode::illegalFunctionCall, caller);
    auto outcome = childPrograms_.run(commandInterpreter(), "/C " + text, true);
    if (!outcome.ok()) raiseFor(outcome.error, FailureContext::command, caller);
    return std::move(outcome.value.consoleOutput);
}

bool FileServices::probeFile(const std::string& name, Caller caller) {
    openRecords(name, Access::readWrite, Mode::append, IfMissing::create, true, caller);
    closeChannel(caller);
    // Another program (another run in the same directory) may have deleted the file
    // since: it is absent then, as it would be a moment later.
    if (!openInput(name, false, caller)) return false;
    const bool present = !atEndOfFile(caller);
    closeChannel(caller);
    return present;
}

}  // namespace glypher

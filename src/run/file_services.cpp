/*
 * Gives a run its file operations on top of the platform's file system: one channel for text
 * input, appending or one-byte records, besides deleting files and running command lines. An
 * opening call checks the name, gets a handle and then fills the channel's state, on which the
 * reading and writing calls work until closeChannel. Text input passes through a block buffer,
 * while records go straight to the handle. Operations that take a caller store it in caller_
 * first, so that an error raised deeper down carries the place that asked.
 */
#include "run/file_services.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/dos_names.h"
#include "platform/environment_lookup.h"
#include "run/run_error.h"

namespace glypher {

using platform::DosError;
using Access = platform::FileSystem::Access;

namespace {

constexpr std::size_t blockSize = 512;
// A full path of 129 bytes still passes; one of 130 is a bad file name.
constexpr std::size_t longestFullPath = 129;
// Counts the text before "/C " is put in front, so the longest tail handed on has 127 bytes.
constexpr std::size_t longestCommandText = 124;
// Text input ends at this byte even when more bytes follow it in the file.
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
        // No value leaves the choice to the context in runErrorFor.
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
    // Comes before the device errors on purpose of order: a drive that is not ready while the
    // interpreter starts is an illegal function call, not "disk not ready".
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
            // Even too many open files ends up here as "file not found", whereas the opening
            // context reports it as too many files.
            return RunErrorCode::fileNotFound;
        case FailureContext::creation:
            if (error == DosError::noFreeEntry || error == DosError::tooManyOpenFiles) {
                return RunErrorCode::tooManyFiles;
            }
            return RunErrorCode::pathFileAccessError;
        case FailureContext::deletion:
            if (error == DosError::accessDenied) return RunErrorCode::pathFileAccessError;
            // A missing path and a sharing violation are both reported as a missing file when
            // deleting.
            return RunErrorCode::fileNotFound;
        case FailureContext::transfer:
            if (error == DosError::sharingViolation) return RunErrorCode::permissionDenied;
            if (error == DosError::diskFull) return RunErrorCode::diskFull;
            return RunErrorCode::pathFileAccessError;
        // Opening uses the general table below. The command context has already returned above and
        // is listed to complete the switch.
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

// The colon of a drive prefix does not get here, since checkName starts after it; a second colon
// is refused. Wildcards are judged by checkName itself.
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
      consoleSink_(std::move(consoleSink)) {}

FileServices::~FileServices() {
    // Nothing can be reported any more; the handle is given back all the same.
    if (mode_ != Mode::closed) fileSystem_.close(handle_);
}

// Returns the full path of a name that passes, and raises otherwise. An empty name has its own
// error, different from that of a malformed one.
std::string FileServices::checkName(const std::string& name, bool wildcardsAllowed) {
    if (name.empty()) raiseRunError(RunErrorCode::badFileNameOrNumber, caller_);
    const std::size_t driveEnd = platform::hasDrivePrefix(name) ? 2 : 0;
    // Wildcards may stand in the last part alone. In "C:\RA\*.BAK" that part starts at 6, where
    // the star is, so it passes if wildcards are allowed; in "C:\*\X" it starts at 5 and the star
    // at 3 is refused.
    std::size_t lastPartStart = driveEnd;
    for (std::size_t i = driveEnd; i < name.size(); ++i) {
        if (platform::isDosSeparator(name[i])) lastPartStart = i + 1;
    }
    for (std::size_t i = driveEnd; i < name.size(); ++i) {
        const char c = name[i];
        if (forbiddenNameByte(static_cast<std::uint8_t>(c))) raiseRunError(RunErrorCode::badFileName, caller_);
        if ((c == '*' || c == '?') && (!wildcardsAllowed || i < lastPartStart)) {
            raiseRunError(RunErrorCode::badFileName, caller_);
        }
    }
    const auto full = fileSystem_.fullPath(name);
    if (!full.ok()) raiseFor(full.error, FailureContext::opening, caller_);
    if (full.value.size() > longestFullPath) raiseRunError(RunErrorCode::badFileName, caller_);
    return full.value;
}

void FileServices::requireClosed() const {
    if (mode_ != Mode::closed) raiseRunError(RunErrorCode::fileAlreadyOpen, caller_);
}

// Called once the handle is open, so an opening that fails leaves the channel closed. The buffer
// and the end flag are reset here, or the next file would inherit the last one's end.
void FileServices::occupyChannel(Mode mode, const std::string& name, std::string fullPath,
                                 platform::FileSystem::Handle handle) {
    mode_ = mode;
    openName_ = name;
    // Upper case lets deleteFiles recognise the open file however its name was typed.
    openFullPath_ = platform::upperAscii(fullPath);
    handle_ = handle;
    buffer_.clear();
    bufferPosition_ = 0;
    atEnd_ = false;
}

bool FileServices::openInput(const std::string& name, bool missingFileRaises) {
    requireClosed();
    std::string full = checkName(name, false);
    const auto opened = fileSystem_.open(name, Access::readOnly);
    if (!opened.ok()) {
        // Just a missing file is passed over quietly; a missing directory or a refused access
        // still raises.
        if (opened.error == DosError::fileNotFound && !missingFileRaises) return false;
        raiseFor(opened.error, FailureContext::inputOpening, caller_);
    }
    occupyChannel(Mode::input, name, std::move(full), opened.value);
    return true;
}

void FileServices::openForInput(const std::string& name, Caller caller) {
    caller_ = caller;
    openInput(name, true);
}

bool FileServices::openForInputIfPresent(const std::string& name, Caller caller) {
    caller_ = caller;
    return openInput(name, false);
}

// Opens a file, making an empty one first if it is missing, and returns a handle with the access
// asked for. It either returns an open handle or raises.
platform::FileSystem::Handle FileServices::openCreating(const std::string& name, Access access) {
    auto opened = fileSystem_.open(name, access);
    if (opened.error == DosError::fileNotFound) {
        const auto created = fileSystem_.create(name);
        if (!created.ok()) raiseFor(created.error, FailureContext::creation, caller_);
        // The handle from create is given back and the file opened again, so that a new file and
        // an existing one are both used with the requested access.
        if (const DosError closed = fileSystem_.close(created.value); closed != DosError::none) {
            raiseFor(closed, FailureContext::transfer, caller_);
        }
        opened = fileSystem_.open(name, access);
    }
    if (opened.ok()) return opened.value;
    if (isRefusal(opened.error) && access == Access::readWrite) {
        // Appending needs read access as well; a file that takes writing alone is still refused.
        const auto writeOnly = fileSystem_.open(name, Access::writeOnly);
        if (writeOnly.ok()) {
            fileSystem_.close(writeOnly.value);
            raiseRunError(RunErrorCode::pathFileAccessError, caller_);
        }
        // The error of this second attempt is reported in place of the first one's.
        raiseFor(writeOnly.error, FailureContext::opening, caller_);
    }
    raiseFor(opened.error, FailureContext::opening, caller_);
}

// A missing file is created by this call, which probeFile depends on.
void FileServices::openForAppend(const std::string& name, Caller caller) {
    caller_ = caller;
    requireClosed();
    std::string full = checkName(name, false);
    const auto handle = openCreating(name, Access::readWrite);
    occupyChannel(Mode::append, name, std::move(full), handle);
}

void FileServices::openRecordsForRead(const std::string& name, Caller caller) {
    caller_ = caller;
    openRecords(name, Access::readOnly, Mode::recordsRead);
}

void FileServices::openRecordsForWrite(const std::string& name, Caller caller) {
    caller_ = caller;
    openRecords(name, Access::writeOnly, Mode::recordsWrite);
}

void FileServices::openRecords(const std::string& name, Access access, Mode mode) {
    requireClosed();
    std::string full = checkName(name, false);
    // Reading creates a missing file too, so opening records for read can leave an empty file
    // behind.
    const auto handle = openCreating(name, access);
    occupyChannel(mode, name, std::move(full), handle);
}

void FileServices::closeChannel(Caller caller) {
    caller_ = caller;
    // Closing a closed channel does nothing, so callers need not ask first.
    if (mode_ == Mode::closed) return;
    const auto handle = handle_;
    // The channel is marked closed before the handle is given back. If the close fails and raises,
    // the destructor or a later call will not close the same handle again.
    mode_ = Mode::closed;
    openName_.clear();
    openFullPath_.clear();
    handle_ = -1;
    buffer_.clear();
    if (const DosError closed = fileSystem_.close(handle); closed != DosError::none) {
        raiseFor(closed, FailureContext::transfer, caller_);
    }
}

bool FileServices::channelOpen() const { return mode_ != Mode::closed; }

// Callers that accept a single mode pass it twice. A closed channel and a wrong mode raise
// different errors.
void FileServices::requireMode(Mode wanted, Mode alsoAccepted) const {
    if (mode_ == Mode::closed) raiseRunError(RunErrorCode::badFileNameOrNumber, caller_);
    if (mode_ != wanted && mode_ != alsoAccepted) raiseRunError(RunErrorCode::badFileMode, caller_);
}

bool FileServices::fillBuffer() {
    buffer_.resize(blockSize);
    const auto got = fileSystem_.read(handle_, buffer_.data(), blockSize);
    if (!got.ok()) {
        // The buffer was already enlarged for the read; without this its unfilled bytes could
        // later be taken for file content.
        buffer_.clear();
        raiseFor(got.error, FailureContext::transfer, caller_);
    }
    buffer_.resize(got.value);
    bufferPosition_ = 0;
    return got.value > 0;
}

// Shows the next byte without consuming it, reading a new block when the buffer is used up. The
// end is remembered in atEnd_, so nothing is read from the file after it.
bool FileServices::peekByte(std::uint8_t& byte) {
    if (atEnd_) return false;
    if (bufferPosition_ >= buffer_.size() && !fillBuffer()) {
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

bool FileServices::nextByte(std::uint8_t& byte) {
    if (!peekByte(byte)) return false;
    ++bufferPosition_;
    return true;
}

bool FileServices::atEndOfFile(Caller caller) {
    caller_ = caller;
    requireMode(Mode::input, Mode::input);
    std::uint8_t byte = 0;
    // May read a block to find out, but consumes nothing. A file that is empty or begins with the
    // end mark is at its end at once.
    return !peekByte(byte);
}

std::string FileServices::readLine(Caller caller) {
    caller_ = caller;
    requireMode(Mode::input, Mode::input);
    std::uint8_t byte = 0;
    // Tells the end of the file from an empty line: a lone carriage return gives an empty string,
    // while no byte at all raises.
    if (!peekByte(byte)) raiseRunError(RunErrorCode::inputPastEndOfFile, caller_);
    std::string line;
    bool afterLineFeed = false;
    while (nextByte(byte)) {
        // Zero bytes are dropped and leave afterLineFeed as it was.
        if (byte == 0) continue;
        // A carriage return ends the line unless it directly follows a line feed. "A", LF, "B",
        // CR, LF gives "A", LF, "B"; with LF, CR in the middle both bytes stay in the line.
        if (byte == carriageReturn && !afterLineFeed) {
            // Peeking also works when the pair is split between two blocks, because it loads the
            // next one.
            if (peekByte(byte) && byte == lineFeed) ++bufferPosition_;
            return line;
        }
        line += static_cast<char>(byte);
        afterLineFeed = byte == lineFeed;
    }
    // A last line without a carriage return is returned as it stands.
    return line;
}

std::uint8_t FileServices::readRecordByte(std::int32_t record, Caller caller) {
    caller_ = caller;
    requireMode(Mode::recordsRead, Mode::recordsWrite);
    seekRecord(record);
    std::uint8_t byte = 0;
    const auto got = fileSystem_.read(handle_, &byte, 1);
    if (!got.ok()) raiseFor(got.error, FailureContext::transfer, caller_);
    // Past the end of the file the result is 0, which a caller cannot tell from a stored zero.
    return got.value == 1 ? byte : std::uint8_t{0};
}

void FileServices::writeRecordByte(std::int32_t record, std::uint8_t byte, Caller caller) {
    caller_ = caller;
    requireMode(Mode::recordsRead, Mode::recordsWrite);
    seekRecord(record);
    const auto put = fileSystem_.write(handle_, &byte, 1);
    if (!put.ok()) raiseFor(put.error, FailureContext::transfer, caller_);
    // A write that reports no error but takes no byte means the disk is full.
    if (put.value != 1) raiseRunError(RunErrorCode::diskFull, caller_);
}

void FileServices::seekRecord(std::int32_t record) {
    // Records are one byte long and count from 1: record 1 lies at offset 0, record 513 at 512.
    // Zero has to be stopped here, as the subtraction and the cast would turn it into a huge
    // offset.
    if (record <= 0) raiseRunError(RunErrorCode::badRecordNumber, caller_);
    const DosError sought = fileSystem_.seek(handle_, static_cast<std::uint32_t>(record - 1));
    if (sought != DosError::none) raiseFor(sought, FailureContext::transfer, caller_);
}

void FileServices::deleteFiles(const std::string& name, Caller caller) {
    caller_ = caller;
    checkName(name, true);
    const auto matches = fileSystem_.findFiles(name);
    if (!matches.ok()) raiseFor(matches.error, FailureContext::deletion, caller_);
    // Files go one at a time, so an error in the middle leaves the earlier matches deleted.
    for (const std::string& match : matches.value) {
        if (mode_ != Mode::closed) {
            const auto full = fileSystem_.fullPath(match);
            // Compared by full path in upper case, so a pattern that also covers the open file
            // stops there with an error.
            if (full.ok() && platform::upperAscii(full.value) == openFullPath_) {
                raiseRunError(RunErrorCode::fileAlreadyOpen, caller_);
            }
        }
        if (const DosError removed = fileSystem_.remove(match); removed != DosError::none) {
            raiseFor(removed, FailureContext::deletion, caller_);
        }
    }
}

std::string FileServices::commandInterpreter() const {
    // Without a COMSPEC entry the name points to the root of the current drive.
    return platform::firstEntryValue(environment_, "COMSPEC=").value_or("\\COMMAND.COM");
}

void FileServices::runCommandLine(const std::string& text, Caller caller) {
    caller_ = caller;
    if (text.size() > longestCommandText) raiseRunError(RunErrorCode::illegalFunctionCall, caller_);
    // An empty text starts the interpreter with no tail at all, not with a bare "/C".
    const std::string tail = text.empty() ? std::string{} : "/C " + text;
    const auto outcome = childPrograms_.run(commandInterpreter(), tail, captureChildConsole_);
    // Failing to start is the error here; the exit code of a program that did run is not looked
    // at.
    if (!outcome.ok()) raiseFor(outcome.error, FailureContext::command, caller_);
    if (captureChildConsole_ && consoleSink_ && !outcome.value.consoleOutput.empty()) {
        consoleSink_(outcome.value.consoleOutput);
    }
}

// Tells whether a file has text to read. Opening for append first creates a missing file, so the
// opening for input finds one; that new file is empty, the answer is false, and the file stays.
// The channel must be closed on entry and is closed again on return.
bool FileServices::probeFile(const std::string& name, Caller caller) {
    openForAppend(name, caller);
    closeChannel(caller);
    openForInput(name, caller);
    const bool present = !atEndOfFile(caller);
    closeChannel(caller);
    return present;
}

}  // namespace glypher

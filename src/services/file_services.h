// Files and commands for the rest of the program, through one channel (channel 1)
// on which at most one file is open. No operation hands a failure back: each either
// does its whole work or raises the run error that fits the failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.h"

namespace glypher {

class FileServices {
public:
    // Receives what a child program wrote to the console, when the console is a screen.
    using ConsoleSink = std::function<void(std::string_view)>;
    // Each operation takes the place it was called from; a run error it raises names
    // that place, as the error report's address.
    using Caller = std::source_location;

    FileServices(platform::FileSystem& fileSystem, platform::ChildPrograms& childPrograms,
                 const platform::Environment& environment, bool captureChildConsole,
                 ConsoleSink consoleSink);
    // Closes channel 1 and removes the files the run made that are still there (the
    // file system keeps them, so that this needs no lookup and no allocation).
    ~FileServices();
    // What the destructor does, for an end of the run that does not unwind; afterwards
    // the destructor has nothing left to do.
    void endOfRun();
    FileServices(const FileServices&) = delete;
    FileServices& operator=(const FileServices&) = delete;

    // Existing file, read-only, sequential reading from its first byte; never creates.
    void openForInput(const std::string& name, Caller caller = Caller::current());
    // As openForInput, but returns false, creating nothing and leaving the channel
    // closed, exactly where openForInput would raise "File not found".
    bool openForInputIfPresent(const std::string& name, Caller caller = Caller::current());
    // Read and write access, a missing file created empty first; writes nothing.
    void openForAppend(const std::string& name, Caller caller = Caller::current());
    // What a record open does with a file that is not there.
    enum class IfMissing {
        create,  // creates it empty first
        raise,   // raises "File not found" and creates nothing
    };
    // One-byte records, read-only.
    void openRecordsForRead(const std::string& name, IfMissing ifMissing = IfMissing::create,
                            Caller caller = Caller::current());
    // One-byte records, write-only, never truncated.
    void openRecordsForWrite(const std::string& name, IfMissing ifMissing = IfMissing::create,
                             Caller caller = Caller::current());
    // Closes channel 1 if it is open; does nothing otherwise.
    void closeChannel(Caller caller = Caller::current());
    bool channelOpen() const;

    // True when no byte is left before the end of the data (end of file or byte 26).
    bool atEndOfFile(Caller caller = Caller::current());
    // One line: CR, LF or CR LF ends it, zero bytes dropped.
    std::string readLine(Caller caller = Caller::current());

    // The byte at offset record - 1; 0 past the end of the file. Served from a copy of
    // the file's block that is read once while the channel stays open.
    std::uint8_t readRecordByte(std::int32_t record, Caller caller = Caller::current());
    // Writes the byte at offset record - 1 at once, growing the file as needed.
    void writeRecordByte(std::int32_t record, std::uint8_t byte, Caller caller = Caller::current());
    // The number of records of the file open as records, as it stands now.
    std::uint64_t recordCount(Caller caller = Caller::current());

    // Keeps other runs off the record of the file from now until releaseRecordLock or
    // the end of the run: a lock that another program holds is waited for a bounded
    // time, and without a lock (held for good elsewhere, or none to be had on that
    // file system) the run goes on as it would without one. Never raises a run error.
    // The lock has a handle of its own, which is no channel: nothing is read or written
    // through it, and channel 1 opens and closes the file under it as ever.
    void lockRecord(const std::string& name, std::int32_t record);
    // Lets go of the lock, if one is held.
    void releaseRecordLock();

    // What deleteFiles does when nothing matches.
    enum class IfNoMatch {
        raise,   // raises "File not found"
        ignore,  // returns: the file that was to go has gone already
    };
    // Deletes every ordinary file matching the name (wildcards allowed in its last part).
    void deleteFiles(const std::string& name, IfNoMatch ifNoMatch = IfNoMatch::raise,
                     Caller caller = Caller::current());

    // True when the current drive is one the user bound, the only kind that is searched.
    bool currentDriveBound() { return fileSystem_.currentDriveBound(); }
    // True when an entry of that name (any kind, letters in any case) stands there.
    bool entryExists(const std::string& name, Caller caller = Caller::current());
    // Makes an empty file of exactly that name, never through a link, that the run
    // removes at its end unless deleteFiles has removed it before. False, making
    // nothing, when an entry of that name stands there already or the directory refuses it.
    bool createExclusively(const std::string& name, Caller caller = Caller::current());
    // Runs the text through the command interpreter and waits; its result is not examined.
    void runCommandLine(const std::string& text, Caller caller = Caller::current());
    // Runs the text as runCommandLine does and gives back what it wrote to the console
    // instead of showing it: the same commands with no output file written.
    std::string commandOutput(const std::string& text, Caller caller = Caller::current());

    // The create-then-read presence test: false for a file of no bytes or whose first
    // byte is 26, or one that has gone again since it was made. Channel 1 is closed
    // afterwards. The empty file it makes of a missing one is removed at the end of the
    // run (unless deleteFiles removed it before, or it has been given content since).
    bool probeFile(const std::string& name, Caller caller = Caller::current());

private:
    enum class Mode { input, append, recordsRead, recordsWrite };
    // Raises "Bad file name" (or "Bad file name or number") for a name the file system
    // is never asked about; gives the name's full path.
    std::string checkName(const std::string& name, bool wildcardsAllowed, const Caller& caller);
    void requireClosed(const Caller& caller) const;
    void requireMode(Mode wanted, Mode alsoAccepted, const Caller& caller) const;
    void occupyChannel(Mode mode, std::string fullPath, platform::FileSystem::Handle handle);
    bool openInput(const std::string& name, bool missingFileRaises, const Caller& caller);
    struct Opened {
        platform::FileSystem::Handle handle = 0;
        bool made = false;  // the file was missing and has been made empty
    };
    // Opens with the access, creating a missing file empty first.
    // With removeWhatItMakes, a file it makes is one the run removes at its end while it
    // is still no control file (empty, or beginning with byte 26).
    Opened openCreating(const std::string& name, platform::FileSystem::Access access, bool removeWhatItMakes,
                        const Caller& caller);
    // Gives whether the file was missing and has been made.
    bool openRecords(const std::string& name, platform::FileSystem::Access access, Mode mode,
                     IfMissing ifMissing, bool removeWhatItMakes, const Caller& caller);
    static std::uint32_t recordOffset(std::int32_t record, const Caller& caller);
    void moveHandleTo(std::uint32_t offset, const Caller& caller);
    // Reads up to size more bytes at the handle onto the end of the buffer; gives the count.
    std::size_t appendToBuffer(std::size_t size, const Caller& caller);
    void dropBuffer();
    bool fillInputBuffer(const Caller& caller);
    // The next byte of the data without taking it; false at the end of the data.
    bool peekByte(std::uint8_t& byte, const Caller& caller);
    bool nextByte(std::uint8_t& byte, const Caller& caller);
    std::string commandInterpreter() const;

    platform::FileSystem& fileSystem_;
    platform::ChildPrograms& childPrograms_;
    const platform::Environment& environment_;
    bool captureChildConsole_;
    ConsoleSink consoleSink_;

    std::optional<platform::FileSystem::Handle> handle_;  // none while channel 1 is closed
    std::optional<platform::FileSystem::Handle> recordLock_;  // the lock's own handle, while one is held
    Mode mode_ = Mode::input;                              // meaningful only while it is open
    std::string openFullPath_;  // upper-cased, to recognise the open file among matches
    std::optional<std::uint32_t> handlePosition_;  // where the handle stands, when known
    // Bytes of the open file from offset bufferStart_ on: the block being read. Its
    // storage holds the largest block and is never filled beyond bufferFill_.
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bufferFill_ = 0;
    std::uint32_t bufferStart_ = 0;
    std::size_t bufferPosition_ = 0;  // sequential input: the next byte to deliver
    bool bufferReachesEnd_ = false;   // records: the file ends where the buffer does
    bool atEnd_ = false;              // sequential input: the end of the data was met
};

}  // namespace glypher

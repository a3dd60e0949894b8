// The DOS platform as glypher's code sees it: environment, command tail, clock,
// files, child programs, console and display. Everything above this header is
// written in DOS terms. Three systems provide it, POSIX (src/platform/posix), Windows
// (src/platform/windows) and DOS (src/platform/dos), and the in-memory fake of the
// tests (src/platform/fake).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glypher::platform {

// What went wrong, in the classes DOS reports. FileServices turns a class into
// the run error that the program shows; the platform never raises run errors.
enum class DosError {
    none,
    fileNotFound,          // no such file in an existing directory
    pathNotFound,          // a directory of the path does not exist
    accessDenied,          // read-only file, directory given as a file, no permission
    sharingViolation,      // another program holds the file (sharing or lock violation)
    writeProtected,        // the medium may not be written (read-only file system)
    noFreeEntry,           // the directory has no room for another entry
    tooManyOpenFiles,      // no handle left
    diskFull,              // a write or growth was not taken whole
    driveNotReady,         // the drive is not ready
    unknownUnit,           // the drive does not exist or reports an unrecognised unit
    unknownMedium,         // the drive reports an unrecognised medium
    writeFault,            // the drive reports a write fault
    deviceIoError,         // any other failure of the drive
    badName,               // a name the file system cannot take (too long, ...)
    currentDirectoryUnreadable,  // the current directory of a relative name's drive is gone
    insufficientMemory,    // a child program could not be started for lack of memory
    notAProgram,           // a child program could not be started for any other reason
};

template <typename T>
struct Result {
    T value{};
    DosError error = DosError::none;
    bool ok() const { return error == DosError::none; }
};

// Environment entries exactly as stored ("NAME=value"), numbered from 1.
class Environment {
public:
    virtual ~Environment() = default;
    // Entry n (1-based) in environment order, or an empty string when there are fewer than n.
    virtual std::string entry(std::size_t n) const = 0;
    // True where the system takes a name in any case (Windows: "set ra=" and %RA% are
    // one entry); false where a name is written exactly (DOS, POSIX).
    virtual bool namesInAnyCase() const = 0;
};

// The text after the program's name on its command line.
class CommandLine {
public:
    virtual ~CommandLine() = default;
    // The text after the program's name, up to the carriage return or zero byte that
    // ends a tail (POSIX: the arguments joined by single blanks; Windows: the command
    // line as written, blanks included); empty when there is none.
    virtual std::string commandTail() const = 0;
};

struct TimeOfDay {
    int hour = 0;        // 0-23
    int minute = 0;      // 0-59
    int second = 0;      // 0-59
    int hundredths = 0;  // 0-99
};

class Clock {
public:
    virtual ~Clock() = default;
    // The local time of day, as DOS function 2Ch gives it.
    virtual TimeOfDay timeOfDay() = 0;
    // Returns once the time of day has reached a later hundredth than when it was
    // called: until then every reading would give the same time.
    virtual void waitForNextHundredth() = 0;
};

// File primitives in DOS terms. Names are DOS names: "\" or "/" separate
// directories, an optional drive letter and colon name the drive, relative names
// resolve against the current directory of their drive. Lookup ignores the case of
// a to z. No name passed here holds wildcards unless the method says so.
class FileSystem {
public:
    using Handle = int;
    enum class Access { readOnly, writeOnly, readWrite };

    struct FileInfo {
        bool exists = false;     // an entry of that name is there
        bool directory = false;  // it is a directory
        bool readOnly = false;
    };

    virtual ~FileSystem() = default;

    // Opens an existing file (never creates, never truncates), positioned at its start.
    virtual Result<Handle> open(const std::string& name, Access access) = 0;
    // Creates a new empty file with normal attributes and opens it read-write; fails
    // (accessDenied) when an entry of that name already exists.
    virtual Result<Handle> create(const std::string& name) = 0;
    // Closes the handle; closing writes nothing into the file.
    virtual DosError close(Handle handle) = 0;
    // Moves the handle's position to the byte offset from the start of the file.
    virtual DosError seek(Handle handle, std::uint32_t offset) = 0;
    // Reads up to size bytes at the position; 0 bytes read at or past the end.
    virtual Result<std::size_t> read(Handle handle, std::uint8_t* buffer, std::size_t size) = 0;
    // Writes size bytes at the position, growing the file as needed; the count is what was taken.
    virtual Result<std::size_t> write(Handle handle, const std::uint8_t* buffer, std::size_t size) = 0;
    // The open file's length in bytes, as it stands now.
    virtual Result<std::uint64_t> size(Handle handle) = 0;
    // Deletes one ordinary file (read-only files cannot be deleted: accessDenied). A file
    // that createMade made and that this removes is no longer removed at the end.
    virtual DosError remove(const std::string& name) = 0;
    // The ordinary files (not hidden, not system, not directories; read-only ones
    // included) that match the DOS wildcard pattern in the name's last part, each as the
    // pattern's directory part followed by the matched name. No match: fileNotFound,
    // or pathNotFound when the directory is missing.
    virtual Result<std::vector<std::string>> findFiles(const std::string& pattern) = 0;
    // What the end of the run does with a file that createMade made.
    enum class MadeFileEnd {
        removed,            // removed, whatever it holds
        removedWhileEmpty,  // removed only while it holds no data: empty, or its first byte 26
    };
    // Creates as create does a file that the run makes for itself. Where it stands on the
    // host is kept, before it is made, in storage of the file system's own, so that
    // removeMadeFiles (and an ending signal) finds it without a lookup or an allocation,
    // whatever calls fail by then. Fails with tooManyOpenFiles when that storage is full.
    virtual Result<Handle> createMade(const std::string& name, MadeFileEnd end) = 0;
    // Removes the files that createMade made and that are still there, as their end
    // says; one that has become read-only or is no file any more stays. Allocates nothing.
    virtual void removeMadeFiles() = 0;
    // What stands under the name, without opening it.
    virtual Result<FileInfo> stat(const std::string& name) = 0;
    // The name as a full DOS path ("C:\BBS\GLYPHER.CTL" form: drive, current directory
    // for a relative name, the name's own spelling kept) used for length checks.
    virtual Result<std::string> fullPath(const std::string& name) = 0;
    // True when the current drive stands where the user bound it (a GLYPHER_DRIVE_<letter>
    // entry or the DOSBox configuration on POSIX; every drive on Windows and DOS): only
    // such a drive is the BBS's, and only it is searched for a control file.
    virtual bool currentDriveBound() = 0;

    // Keeps every other program's lock off the byte at the offset of an existing file
    // (DOS: function 5Ch), waiting a bounded time (byte_lock_wait.h) while another holds
    // it. The lock has a handle of its own, opened as open opens a file for reading and
    // writing; no byte is read or written through it, and the lock bars no handle that
    // open gives for the same file meanwhile. sharingViolation when another program
    // still holds the byte after the wait; another class when no lock can be had there.
    virtual Result<Handle> lockByte(const std::string& name, std::uint32_t offset) = 0;
    // Lets go of the lock and closes its handle.
    virtual void unlockByte(Handle lock) = 0;
};

// What only a check of the setup asks of the file system, kept apart from what a run uses.
class SetupReport {
public:
    // Where a DOS name stands on the host, for a sysop who asks.
    struct HostPlace {
        std::string hostPath;    // the host path the name stands for
        bool inDirectory = false;  // the directory that holds the name is there
        bool exists = false;     // an entry of that name is there
        bool directory = false;  // it is a directory
        bool readable = false;   // it may be read (a directory: listed)
        bool writable = false;   // it may be written (a read-only file may not, for anyone)
        std::uint64_t size = 0;  // a file's length in bytes
    };

    // A drive letter and the host directory it stands for.
    struct DriveBinding {
        char letter = 'C';
        std::string hostDirectory;
        std::string origin;    // where the binding came from: an entry, a file's line, the default
        bool exists = false;   // the host directory is there
    };
    struct DriveReport {
        std::vector<DriveBinding> drives;   // the drives in force, by letter
        char currentDrive = 'C';
        std::vector<std::string> warnings;  // bindings that were not understood or cannot serve
        std::vector<std::string> notes;     // what was left out on purpose
    };

    virtual ~SetupReport() = default;
    // Where the DOS name stands on the host and what may be done there, found without opening anything.
    virtual Result<HostPlace> hostPlace(const std::string& name) = 0;
    // The drives in force, where each binding came from, and what among the bindings was not used.
    virtual DriveReport driveReport() = 0;
    // The failure that making or deleting an entry of the name in its directory would
    // meet (its directory missing, not writable, on a medium that may not be written),
    // found without changing anything; none when the directory would take the change.
    virtual DosError entryChangeRefusal(const std::string& name) = 0;
};

// Starting a child program and waiting for it, as DOS function 4Bh does.
class ChildPrograms {
public:
    struct Outcome {
        int exitCode = 0;
        std::string consoleOutput;  // what the child wrote to the console, when captured
    };
    virtual ~ChildPrograms() = default;
    // Runs the program named by the DOS name with the command tail (the text between
    // the length byte and the CR), inheriting the environment, and waits for it.
    // The name "\COMMAND.COM", when no such file exists, is the built-in interpreter.
    // With captureConsole, what the child writes to standard output and standard error
    // is handed back instead of reaching the terminal.
    virtual Result<Outcome> run(const std::string& program, const std::string& tail,
                                bool captureConsole) = 0;
};

// Standard input and output as the DOS console.
class Console {
public:
    virtual ~Console() = default;
    // True when standard input is the console (a terminal).
    virtual bool inputIsConsole() const = 0;
    // True when standard output is the console (a terminal).
    virtual bool outputIsConsole() const = 0;
    // Writes the bytes to standard output unchanged.
    virtual void writeOutput(std::string_view bytes) = 0;
    // Writes a text of the program's own (the usage text, the check's report), whose
    // lines end with LF, in the system's own form of text: as it is where text files
    // end their lines with LF; a system whose text ends lines with CR LF writes them so.
    virtual void writeText(std::string_view text) { writeOutput(text); }
    // The code page 437 bytes as the characters the terminal's character set shows
    // for them, as the display draws them (a stand-in where the set has no such glyph).
    virtual std::string inTerminalCharacters(std::string_view codePage437) const = 0;
    // Sends what writeOutput may still hold back; called before a child program
    // runs, before the key wait and at the end of the run.
    virtual void flushOutput() = 0;
    // Pauses briefly (keyWaitPauseMilliseconds), discards every key typed so far, then
    // waits for one key press without echo; the terminal mode is restored afterwards on
    // every path.
    virtual void waitForKey() = 0;
};

// The key wait's pause: time for a key already on its way to arrive and be discarded,
// so that it is not taken for an answer to the report.
constexpr int keyWaitPauseMilliseconds = 300;

// One cell of the 80x25 text screen.
struct Cell {
    std::uint8_t byte = 32;
    std::uint8_t attribute = 0x07;
    bool operator==(const Cell&) const = default;
};

// The physical text display that mirrors the screen model. Rows and columns are
// 1-based. The model calls these after each change; a display may draw lazily
// until flush.
class Display {
public:
    virtual ~Display() = default;
    // The cell at row, column now holds this byte and attribute.
    virtual void putCell(int row, int column, Cell cell) = 0;
    // The count cells from row, column on, within the row, now hold these. One at a time,
    // unless the display takes a run of them at once.
    virtual void putCells(int row, int column, const Cell* cells, int count) {
        for (int i = 0; i < count; ++i) putCell(row, column + i, cells[i]);
    }
    // Every cell now holds a blank in the attribute: the whole screen cleared at once.
    virtual void clear(std::uint8_t attribute) = 0;
    // Rows first+1..last moved up one row; row last is now blank in the attribute.
    virtual void scrollUp(int first, int last, std::uint8_t attribute) = 0;
    // The cursor now stands at row, column (column 81 is the pending position).
    virtual void moveCursor(int row, int column) = 0;
    // Brings the real display up to date.
    virtual void flush() = 0;
};

// The platform as one bundle handed to the run.
struct Platform {
    Environment& environment;
    CommandLine& commandLine;
    Clock& clock;
    FileSystem& fileSystem;
    SetupReport& setupReport;
    ChildPrograms& childPrograms;
    Console& console;
    Display& display;
};

}  // namespace glypher::platform

// An in-memory DOS for the tests: files and directories with attributes in a map,
// failures injected per file and operation, a settable clock, a listed environment,
// a display whose cells can be read, and a record of what was done.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error_policy.h"
#include "interpreter_host.h"
#include "platform.h"

namespace glypher::platform {

class FakeEnvironment : public Environment {
public:
    FakeEnvironment() = default;
    explicit FakeEnvironment(std::vector<std::string> list) : entries(std::move(list)) {}
    std::string entry(std::size_t n) const override;
    bool namesInAnyCase() const override { return anyCase; }

    std::vector<std::string> entries;  // "NAME=value", in environment order
    bool anyCase = false;              // names as Windows takes them
};

class FakeCommandLine : public CommandLine {
public:
    // A program started with these arguments after its name: joined by single blanks,
    // up to the end of the tail, as a real system hands them over.
    static FakeCommandLine startedWith(const std::vector<std::string>& arguments);
    std::string commandTail() const override { return tail; }
    std::string tail;
};

// Gives the readings in order; after the last one it keeps giving the last. A wait
// returns at once and is only counted.
class FakeClock : public Clock {
public:
    TimeOfDay timeOfDay() override;
    void waitForNextHundredth() override {
        ++waitCount;
        readsBeforeWait.push_back(readCount);
    }
    std::vector<TimeOfDay> readings{TimeOfDay{}};
    std::size_t readCount = 0;
    std::size_t waitCount = 0;
    std::vector<std::size_t> readsBeforeWait;  // readCount at each wait, in order
};

class FakeFileSystem : public FileSystem, public SetupReport {
public:
    // currentDirectory is the current drive and directory, e.g. "C:\" or "D:\BBS".
    // The drive of the current directory exists; other drives exist once something is
    // added on them.
    explicit FakeFileSystem(std::string currentDirectory = "C:\\");
    // Move-only: each fake is one file system, never two views of one.
    FakeFileSystem(FakeFileSystem&&) noexcept;
    FakeFileSystem& operator=(FakeFileSystem&&) noexcept;
    ~FakeFileSystem() override;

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
    bool currentDriveBound() override { return currentDriveIsBound; }
    Result<HostPlace> hostPlace(const std::string& name) override;
    DriveReport driveReport() override;
    // Locks as open would open the file for reading and writing, and waits for nothing:
    // a byte that another program holds (holdLockElsewhere) gives sharingViolation at once.
    Result<Handle> lockByte(const std::string& name, std::uint32_t offset) override;
    void unlockByte(Handle lock) override;
    DosError entryChangeRefusal(const std::string& name) override;

    // Setting up. Paths may be relative to the current directory; parents are created.
    // addFile writes the file under exactly the name given (replacing only an entry of
    // that very spelling); the directories on the way are looked up ignoring case.
    void addDirectory(const std::string& path);
    void addFile(const std::string& path, std::string_view bytes);
    // An entry that is no file (a FIFO, a socket, a device): nothing opens it.
    void addDevice(const std::string& path);
    void setReadOnly(const std::string& path, bool readOnly = true);
    // Names beginning with "." are hidden without this, as on the host.
    void setHidden(const std::string& path, bool hidden = true);
    void setSystem(const std::string& path, bool system = true);
    // Every later operation of that kind on that name fails with the error (a failing
    // close still gives the handle back).
    void injectFailure(const std::string& path, HostOperation operation, DosError error);
    // Every later operation of that kind on that name throws the exception: the
    // host running out of memory there, for instance.
    void injectException(const std::string& path, HostOperation operation, std::exception_ptr exception);
    // Every later open of that name with that access fails with the error.
    void injectOpenFailure(const std::string& path, Access access, DosError error);
    // Another program holds a lock on the byte at the offset of the file, for good.
    void holdLockElsewhere(const std::string& path, std::uint32_t offset);
    // Writes beyond this many bytes in total are taken only in part (a full disk).
    void setFreeSpace(std::size_t bytes);

    // For the fake's built-in interpreter (FakeInterpreterHost): the walk and the
    // output files of ">", as the InterpreterHost contract has them.
    void walkMatchingFiles(const std::string& directory, const std::string& namePattern, bool subtree,
                           const MatchedFileVisitor& visit) const;
    std::unique_ptr<InterpreterOutput> createOutputFile(const std::string& name);

    // Looking at the result.
    bool exists(const std::string& path) const;      // a file of that name
    bool isDirectory(const std::string& path) const;
    std::string contents(const std::string& path) const;  // empty when missing
    std::vector<std::string> files() const;          // full paths of every file, sorted
    int openHandleCount() const;
    // The locks held now, as "NAME offset".
    std::vector<std::string> heldLocks() const;
    // "open NAME readOnly|writeOnly|readWrite", "create NAME", "remove NAME",
    // "lock NAME offset", "unlock NAME offset", with full upper-cased paths, in the
    // order asked (failed attempts included).
    std::vector<std::string> log;
    // False for a current drive that stands where no one bound it (POSIX's default root).
    bool currentDriveIsBound = true;

private:
    // Private members are the implementation's own.
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The built-in interpreter's host on the fake: its current directory, its walk and
// its output files, with the two standard channels gathered in strings.
class FakeInterpreterHost : public InterpreterHost {
public:
    explicit FakeInterpreterHost(FakeFileSystem& fileSystem) : fileSystem_(fileSystem) {}
    std::optional<std::string> currentDirectory() const override;
    void walkMatchingFiles(const std::string& directory, const std::string& namePattern, bool subtree,
                           const MatchedFileVisitor& visit) const override {
        fileSystem_.walkMatchingFiles(directory, namePattern, subtree, visit);
    }
    std::unique_ptr<InterpreterOutput> createOutputFile(const std::string& name) override {
        return fileSystem_.createOutputFile(name);
    }
    InterpreterOutput& standardOutput() override { return outputChannel_; }
    InterpreterOutput& standardError() override { return errorChannel_; }

    std::string output;
    std::string errors;

private:
    FakeFileSystem& fileSystem_;
    StringInterpreterOutput outputChannel_{output};
    StringInterpreterOutput errorChannel_{errors};
};

// Runs child programs by a handler that tests set; records every call. Without a
// handler, and with a file system to run it on, "\COMMAND.COM" is the built-in
// interpreter there, as on the systems, and any other program cannot be started;
// without either, a child does nothing and ends normally.
class FakeChildPrograms : public ChildPrograms {
public:
    struct Call {
        std::string program;
        std::string tail;
        bool captureConsole = false;
    };
    using Handler = std::function<Result<Outcome>(const std::string& program, const std::string& tail)>;

    Result<Outcome> run(const std::string& program, const std::string& tail,
                        bool captureConsole) override;

    Handler handler;
    FakeFileSystem* interpreterFiles = nullptr;
    std::vector<Call> calls;
};

class FakeConsole : public Console {
public:
    bool inputIsConsole() const override { return inputConsole; }
    bool outputIsConsole() const override { return outputConsole; }
    void writeOutput(std::string_view bytes) override { output.append(bytes); }
    // The fake's terminal shows code page 437 itself.
    std::string inTerminalCharacters(std::string_view codePage437) const override { return std::string(codePage437); }
    void flushOutput() override {
        ++flushes;
        flushedUpTo = output.size();
    }
    void waitForKey() override {
        ++keyWaits;
        if (duringKeyWait) duringKeyWait();
    }

    bool inputConsole = true;
    bool outputConsole = true;
    std::string output;  // every byte written to standard output
    std::size_t flushedUpTo = 0;  // the size of output at the last flush
    int keyWaits = 0;
    int flushes = 0;
    std::function<void()> duringKeyWait;  // what the test looks at while the run waits
};

class FakeDisplay : public Display {
public:
    FakeDisplay();
    void putCell(int row, int column, Cell cell) override;
    void clear(std::uint8_t attribute) override;
    void scrollUp(int first, int last, std::uint8_t attribute) override;
    void moveCursor(int row, int column) override;
    void flush() override { ++flushes; }

    Cell cell(int row, int column) const;
    // The 80 bytes of a row as text.
    std::string rowText(int row) const;

    std::vector<std::vector<Cell>> cells;  // [row - 1][column - 1]
    int cursorRow = 1;
    int cursorColumn = 1;
    int flushes = 0;
};

// Everything together, with the bundle that the run takes.
struct FakePlatform {
    FakeEnvironment environment;
    FakeCommandLine commandLine;
    FakeClock clock;
    FakeFileSystem fileSystem;
    FakeChildPrograms childPrograms;
    FakeConsole console;
    FakeDisplay display;

    Platform platform() {
        return Platform{environment, commandLine, clock, fileSystem, fileSystem, childPrograms, console, display};
    }
};

}  // namespace glypher::platform

#include "file_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "run_error.h"

namespace glypher {
namespace {

using platform::DosError;
using platform::FakeFileSystem;
using platform::HostOperation;
using Access = platform::FileSystem::Access;

// The run error an action raises, or none when it completes.
using Raised = std::optional<RunErrorCode>;
constexpr Raised completes = std::nullopt;
Raised runErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RunError& error) {
        return static_cast<RunErrorCode>(error.number);
    }
    return completes;
}

class FileServicesTest : public ::testing::Test {
protected:
    FakeFileSystem fs{"C:\\BBS"};
    platform::FakeChildPrograms children;
    platform::FakeEnvironment environment;
    std::vector<std::string> sunk;
    FileServices files{fs, children, environment, false,
                       [this](std::string_view text) { sunk.emplace_back(text); }};

    std::vector<std::string> readAllLines(const std::string& name) {
        files.openForInput(name);
        std::vector<std::string> lines;
        while (!files.atEndOfFile()) lines.push_back(files.readLine());
        return lines;
    }
};

// A run error names the place the failing operation was called from, so that each
// step of the run that fails has an address of its own in the error report.
TEST_F(FileServicesTest, RunErrorsNameTheCallersPlace) {
    const auto where = [&](const std::function<void()>& action) {
        try {
            action();
        } catch (const RunError& error) {
            return std::string(error.where.file_name()) + ":" + std::to_string(error.where.line());
        }
        return std::string("no run error");
    };
    const std::string here = __FILE__;
    EXPECT_EQ(where([&] { files.openForInput("missing"); }), here + ":" + std::to_string(__LINE__));
    EXPECT_EQ(where([&] { files.probeFile("nodir\\x"); }), here + ":" + std::to_string(__LINE__));
    EXPECT_EQ(where([&] { files.readRecordByte(1); }), here + ":" + std::to_string(__LINE__));
}

// --- probeFile ---------------------------------------------------------------

TEST_F(FileServicesTest, ProbeOfMissingFileLeavesItEmptyAndGivesFalse) {
    EXPECT_FALSE(files.probeFile("glypher.ctl"));
    EXPECT_TRUE(fs.exists("C:\\BBS\\glypher.ctl"));
    EXPECT_EQ(fs.contents("C:\\BBS\\glypher.ctl"), "");
    EXPECT_FALSE(files.channelOpen());
    EXPECT_EQ(fs.openHandleCount(), 0);
}

TEST_F(FileServicesTest, ProbeTellsContentFromEmptinessAndChangesNothing) {
    struct Case {
        std::string bytes;
        bool present;
    };
    const Case cases[] = {
        {"", false}, {"\x1a", false}, {"\x1a" "CHARACTERS ab\r\n", false}, {"A", true}, {std::string(1, '\0'), true},
    };
    for (const Case& c : cases) {
        fs.addFile("C:\\BBS\\PROBE.CTL", c.bytes);
        EXPECT_EQ(files.probeFile("probe.ctl"), c.present) << testing::PrintToString(c.bytes);
        EXPECT_EQ(fs.contents("C:\\BBS\\PROBE.CTL"), c.bytes);
    }
    EXPECT_EQ(fs.files(), std::vector<std::string>{"C:\\BBS\\PROBE.CTL"});
}

TEST_F(FileServicesTest, ProbeInMissingDirectoryIsPathNotFoundAndCreatesNothing) {
    EXPECT_EQ(runErrorOf([&] { files.probeFile("C:\\NOWHERE\\glypher.ctl"); }), RunErrorCode::pathNotFound);
    EXPECT_TRUE(fs.files().empty());
    EXPECT_FALSE(files.channelOpen());
}

TEST_F(FileServicesTest, ProbeOfReadOnlyFileWithContentIsAccessError) {
    fs.addFile("C:\\BBS\\glypher.ctl", "CHARACTERS ab\r\n");
    fs.setReadOnly("C:\\BBS\\glypher.ctl");
    EXPECT_EQ(runErrorOf([&] { files.probeFile("glypher.ctl"); }), RunErrorCode::pathFileAccessError);
    EXPECT_EQ(fs.contents("C:\\BBS\\glypher.ctl"), "CHARACTERS ab\r\n");
    EXPECT_EQ(fs.openHandleCount(), 0);
}

// --- opening ---------------------------------------------------------------

TEST_F(FileServicesTest, OpenForInputOfMissingFileCreatesNothing) {
    EXPECT_EQ(runErrorOf([&] { files.openForInput("where.ctl"); }), RunErrorCode::fileNotFound);
    EXPECT_TRUE(fs.files().empty());
    EXPECT_FALSE(files.channelOpen());
}

TEST_F(FileServicesTest, OpenForInputIfPresentIsFalseOnlyForAMissingFile) {
    EXPECT_FALSE(files.openForInputIfPresent("where.ctl"));
    EXPECT_FALSE(files.channelOpen());
    EXPECT_TRUE(fs.files().empty());

    EXPECT_EQ(runErrorOf([&] { files.openForInputIfPresent("C:\\NOWHERE\\x"); }), RunErrorCode::pathNotFound);
    fs.addDirectory("C:\\BBS\\SUB");
    EXPECT_EQ(runErrorOf([&] { files.openForInputIfPresent("SUB"); }), RunErrorCode::pathFileAccessError);
    fs.injectFailure("odd", HostOperation::open, DosError::tooManyOpenFiles);
    EXPECT_EQ(runErrorOf([&] { files.openForInputIfPresent("odd"); }), RunErrorCode::fileNotFound);

    fs.addFile("C:\\BBS\\drv", "C:\\BBS\r\n");
    EXPECT_TRUE(files.openForInputIfPresent("DRV"));
    EXPECT_EQ(files.readLine(), "C:\\BBS");
}

enum class Way { input, append, recordsRead, recordsWrite };

void openBy(FileServices& files, Way way, const std::string& name) {
    switch (way) {
        case Way::input: files.openForInput(name); break;
        case Way::append: files.openForAppend(name); break;
        case Way::recordsRead: files.openRecordsForRead(name); break;
        case Way::recordsWrite: files.openRecordsForWrite(name); break;
    }
}

TEST_F(FileServicesTest, EachWayOfOpeningMeetsEachKindOfName) {
    struct Case {
        const char* what;
        std::function<void(FakeFileSystem&)> setUp;
        Raised input, append, recordsRead, recordsWrite;
    };
    using enum RunErrorCode;
    const Case cases[] = {
        {"missing file", [](FakeFileSystem&) {}, fileNotFound, completes, completes, completes},
        {"empty file", [](FakeFileSystem& f) { f.addFile("F", ""); }, completes, completes, completes, completes},
        {"read-only file", [](FakeFileSystem& f) { f.addFile("F", "x"); f.setReadOnly("F"); }, completes, pathFileAccessError, completes, pathFileAccessError},
        {"directory", [](FakeFileSystem& f) { f.addDirectory("F"); }, pathFileAccessError, pathFileAccessError, pathFileAccessError, pathFileAccessError},
        {"sharing violation", [](FakeFileSystem& f) {
             f.addFile("F", "x");
             f.injectFailure("F", HostOperation::open, DosError::sharingViolation);
         }, permissionDenied, permissionDenied, permissionDenied, permissionDenied},
        {"no free entry", [](FakeFileSystem& f) {
             f.injectFailure("F", HostOperation::create, DosError::noFreeEntry);
         }, fileNotFound, tooManyFiles, tooManyFiles, tooManyFiles},
        {"creation refused", [](FakeFileSystem& f) {
             f.injectFailure("F", HostOperation::create, DosError::accessDenied);
         }, fileNotFound, pathFileAccessError, pathFileAccessError, pathFileAccessError},
        {"write-protected disk", [](FakeFileSystem& f) {
             f.injectFailure("F", HostOperation::create, DosError::writeProtected);
         }, fileNotFound, permissionDenied, permissionDenied, permissionDenied},
        {"no handle left", [](FakeFileSystem& f) {
             f.addFile("F", "x");
             f.injectFailure("F", HostOperation::open, DosError::tooManyOpenFiles);
         }, fileNotFound, tooManyFiles, tooManyFiles, tooManyFiles},
        {"drive not ready", [](FakeFileSystem& f) {
             f.injectFailure("F", HostOperation::open, DosError::driveNotReady);
         }, diskNotReady, diskNotReady, diskNotReady, diskNotReady},
    };
    const Way ways[] = {Way::input, Way::append, Way::recordsRead, Way::recordsWrite};
    for (const Case& c : cases) {
        const Raised expected[] = {c.input, c.append, c.recordsRead, c.recordsWrite};
        for (std::size_t w = 0; w < 4; ++w) {
            FakeFileSystem fresh{"C:\\BBS"};
            c.setUp(fresh);
            const std::vector<std::string> before = fresh.files();
            FileServices services{fresh, children, environment, false, nullptr};
            EXPECT_EQ(runErrorOf([&] { openBy(services, ways[w], "f"); }), expected[w])
                << c.what << ", way " << w;
            EXPECT_EQ(services.channelOpen(), !expected[w]) << c.what << ", way " << w;
            if (ways[w] == Way::input) {
                EXPECT_EQ(fresh.files(), before) << c.what;
            }
        }
    }
}

TEST_F(FileServicesTest, MissingDirectoryIsPathNotFoundForEveryWayOfOpening) {
    for (const Way way : {Way::input, Way::append, Way::recordsRead, Way::recordsWrite}) {
        EXPECT_EQ(runErrorOf([&] { openBy(files, way, "D1\\D2\\F"); }), RunErrorCode::pathNotFound);
        EXPECT_EQ(runErrorOf([&] { openBy(files, way, "C:\\BBS\\F\\G"); }), RunErrorCode::pathNotFound);
    }
    EXPECT_TRUE(fs.files().empty());
}

TEST_F(FileServicesTest, DriveFailuresKeepTheirOwnRunErrors) {
    using enum RunErrorCode;
    const std::pair<DosError, RunErrorCode> cases[] = {
        {DosError::writeFault, deviceFault},
        {DosError::deviceIoError, deviceIoError},
        {DosError::unknownUnit, deviceUnavailable},
        {DosError::currentDirectoryUnreadable, deviceUnavailable},
        {DosError::unknownMedium, diskMediaError},
        {DosError::driveNotReady, diskNotReady},
    };
    for (const auto& [error, number] : cases) {
        fs.injectFailure("F", HostOperation::open, error);
        EXPECT_EQ(runErrorOf([&] { files.openForInput("F"); }), number);
        EXPECT_EQ(runErrorOf([&] { files.openRecordsForRead("F"); }), number);
    }
}

TEST_F(FileServicesTest, AppendToAFileThatTakesOnlyWritingIsRefusedAndLeftClosed) {
    fs.addFile("C:\\BBS\\W", "data");
    fs.injectOpenFailure("W", Access::readWrite, DosError::accessDenied);
    EXPECT_EQ(runErrorOf([&] { files.openForAppend("W"); }), RunErrorCode::pathFileAccessError);
    EXPECT_EQ(fs.openHandleCount(), 0);
    EXPECT_EQ(fs.log, (std::vector<std::string>{"open C:\\BBS\\W readWrite", "open C:\\BBS\\W writeOnly"}));

    fs.injectOpenFailure("W", Access::writeOnly, DosError::sharingViolation);
    EXPECT_EQ(runErrorOf([&] { files.openForAppend("W"); }), RunErrorCode::permissionDenied);
    EXPECT_EQ(fs.contents("W"), "data");
}

TEST_F(FileServicesTest, MissingFileIsCreatedThenOpenedWithTheSameAccess) {
    files.openRecordsForWrite("CONFIG.PRO");
    EXPECT_EQ(fs.log, (std::vector<std::string>{"open C:\\BBS\\CONFIG.PRO writeOnly", "create C:\\BBS\\CONFIG.PRO",
                                                "open C:\\BBS\\CONFIG.PRO writeOnly"}));
    EXPECT_EQ(fs.openHandleCount(), 1);
    // The new file keeps the name's own spelling.
    fs.addFile("C:\\BBS\\x", "");
    files.closeChannel();
    files.openForAppend("NewName.Ctl");
    files.closeChannel();
    EXPECT_EQ(fs.files(), (std::vector<std::string>{"C:\\BBS\\CONFIG.PRO", "C:\\BBS\\NewName.Ctl", "C:\\BBS\\x"}));
}

TEST_F(FileServicesTest, OnlyOneFileAtATime) {
    fs.addFile("A", "a");
    files.openForInput("A");
    for (const Way way : {Way::input, Way::append, Way::recordsRead, Way::recordsWrite}) {
        EXPECT_EQ(runErrorOf([&] { openBy(files, way, "B"); }), RunErrorCode::fileAlreadyOpen);
    }
    EXPECT_FALSE(fs.exists("B"));
    EXPECT_EQ(files.readLine(), "a");
}

TEST_F(FileServicesTest, CloseWithNothingOpenDoesNothingAndTheEndOfServicesClosesTheChannel) {
    files.closeChannel();
    EXPECT_TRUE(fs.log.empty());
    fs.addFile("A", "a");
    {
        FileServices scoped{fs, children, environment, false, nullptr};
        scoped.openRecordsForRead("A");
        EXPECT_EQ(fs.openHandleCount(), 1);
    }
    EXPECT_EQ(fs.openHandleCount(), 0);
}

// --- names ---------------------------------------------------------------

TEST_F(FileServicesTest, NamesAreCheckedBeforeTheFileSystemIsAsked) {
    // Current directory C:\BBS: a relative name's full path is 7 bytes longer than the name.
    const std::string longest(122, 'n');
    using enum RunErrorCode;
    const std::pair<std::string, RunErrorCode> cases[] = {
        {"", badFileNameOrNumber},
        {"a\x1f", badFileName}, {"\t", badFileName}, {"a\"b", badFileName}, {"a+b", badFileName}, {"a,b", badFileName}, {"ab:c", badFileName}, {"a;b", badFileName},
        {"a<b", badFileName}, {"a=b", badFileName}, {"a>b", badFileName}, {"a[b", badFileName}, {"a]b", badFileName}, {"a|b", badFileName},
        {"C:a:", badFileName}, {"1:a", badFileName}, {"::", badFileName},
        {"*.ctl", badFileName}, {"glypher?.ctl", badFileName},
        {longest + "n", badFileName},
        // Accepted names reach the file system, which finds nothing.
        {longest, fileNotFound}, {"c:x", fileNotFound}, {"C:\\BBS\\x", fileNotFound}, {"a b", fileNotFound}, {"\x7f\xe9\xff", fileNotFound}, {"a.b.c", fileNotFound},
        {"x/y\\z", pathNotFound},
    };
    for (const auto& [name, number] : cases) {
        fs.log.clear();
        EXPECT_EQ(runErrorOf([&] { files.openForInput(name); }), number) << testing::PrintToString(name);
        if (number == badFileNameOrNumber || number == badFileName) {
            EXPECT_TRUE(fs.log.empty()) << testing::PrintToString(name);
        }
    }
}

TEST_F(FileServicesTest, NameOnADriveThatDoesNotExistIsDeviceUnavailable) {
    EXPECT_EQ(runErrorOf([&] { files.openForInput("Q:\\X"); }), RunErrorCode::deviceUnavailable);
}

// --- line reading ----------------------------------------------------------

TEST_F(FileServicesTest, LinesAreReadByTheirEnds) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"AB\r\nCD\r\n", {"AB", "CD"}},
        {"AB\rCD\r", {"AB", "CD"}},
        {"AB\r\r\n", {"AB", ""}},
        {"AB\nCD\n", {"AB", "CD"}},
        {"AB\nCD", {"AB", "CD"}},
        {"AB\n\nCD\n", {"AB", "", "CD"}},
        {"AB\n\rCD\r\n", {"AB", "", "CD"}},
        {"AB\r\n\rCD", {"AB", "", "CD"}},
        {std::string("A\0B\r\n", 5), {"AB"}},
        {std::string("\0\0\r", 3), {""}},
        {"AB\x1a" "CD\r\n", {"AB"}},
        {"AB\r\n\x1a\r\n", {"AB"}},
        {"AB\r\x1a\n", {"AB"}},
        {"XY", {"XY"}},
        {"\r\n\r\n", {"", ""}},
        {"AB\r\n\nCD\r", {"AB", "", "CD"}},
        {std::string("AB\0\nCD", 7), {"AB", "CD"}},
        {"", {}},
        {"\x1a", {}},
    };
    for (const Case& c : cases) {
        fs.addFile("T", c.bytes);
        EXPECT_EQ(readAllLines("T"), c.lines) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(files.atEndOfFile());
        EXPECT_EQ(runErrorOf([&] { files.readLine(); }), RunErrorCode::inputPastEndOfFile) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(files.atEndOfFile());
        files.closeChannel();
    }
}

TEST_F(FileServicesTest, LinesCrossTheBoundariesOfThe512ByteBlocks) {
    const std::string a511(511, 'a');
    const std::string b600(600, 'b');
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {a511 + "\r\nZ", {a511, "Z"}},        // CR last of the first block, LF first of the next
        {a511 + "\n\rZ\r", {a511, "", "Z"}},  // LF and the CR after it in different blocks
        {a511 + "a\x1aZ", {a511 + "a"}},       // byte 26 first of the second block
        {b600 + "\r\n" + b600, {b600, b600}},
        {a511 + "a", {a511 + "a"}},            // exactly one block, no line end
    };
    for (const Case& c : cases) {
        fs.addFile("T", c.bytes);
        EXPECT_EQ(readAllLines("T"), c.lines);
        files.closeChannel();
    }
}

TEST_F(FileServicesTest, SequentialInputIsReadIn512ByteBlocks) {
    // The first block holds the first line and its CR LF; the second line needs the next block.
    fs.addFile("T", std::string(510, 'x') + "\r\n" + std::string(100, 'y') + "\r\n");
    files.openForInput("T");
    EXPECT_FALSE(files.atEndOfFile());
    fs.injectFailure("T", HostOperation::read, DosError::sharingViolation);
    EXPECT_EQ(files.readLine(), std::string(510, 'x'));
    EXPECT_EQ(runErrorOf([&] { files.readLine(); }), RunErrorCode::permissionDenied);
}

TEST_F(FileServicesTest, OperationsOutsideTheirWayOfOpeningAreRefused) {
    fs.addFile("T", "abc");
    EXPECT_EQ(runErrorOf([&] { files.readLine(); }), RunErrorCode::badFileNameOrNumber);
    EXPECT_EQ(runErrorOf([&] { files.atEndOfFile(); }), RunErrorCode::badFileNameOrNumber);
    EXPECT_EQ(runErrorOf([&] { files.readRecordByte(1); }), RunErrorCode::badFileNameOrNumber);
    EXPECT_EQ(runErrorOf([&] { files.writeRecordByte(1, 'x'); }), RunErrorCode::badFileNameOrNumber);

    files.openForInput("T");
    EXPECT_EQ(runErrorOf([&] { files.readRecordByte(1); }), RunErrorCode::badFileMode);
    EXPECT_EQ(runErrorOf([&] { files.writeRecordByte(1, 'x'); }), RunErrorCode::badFileMode);
    files.closeChannel();

    files.openForAppend("T");
    EXPECT_EQ(runErrorOf([&] { files.atEndOfFile(); }), RunErrorCode::badFileMode);
    EXPECT_EQ(runErrorOf([&] { files.readLine(); }), RunErrorCode::badFileMode);
    EXPECT_EQ(runErrorOf([&] { files.readRecordByte(1); }), RunErrorCode::badFileMode);
    files.closeChannel();

    files.openRecordsForRead("T");
    EXPECT_EQ(runErrorOf([&] { files.readLine(); }), RunErrorCode::badFileMode);
    // Writing through a read-only record channel is refused by the file system.
    EXPECT_EQ(runErrorOf([&] { files.writeRecordByte(1, 'x'); }), RunErrorCode::pathFileAccessError);
    files.closeChannel();
    EXPECT_EQ(fs.contents("T"), "abc");
}

// --- records -------------------------------------------------------------

TEST_F(FileServicesTest, RecordsAreTheBytesOfTheFileCountedFromOne) {
    fs.addFile("R", "abc");
    files.openRecordsForRead("R");
    EXPECT_EQ(files.readRecordByte(1), 'a');
    EXPECT_EQ(files.readRecordByte(3), 'c');
    EXPECT_EQ(files.readRecordByte(2), 'b');
    EXPECT_EQ(files.readRecordByte(4), 0);
    EXPECT_EQ(files.readRecordByte(1391), 0);
    EXPECT_EQ(runErrorOf([&] { files.readRecordByte(0); }), RunErrorCode::badRecordNumber);
    EXPECT_EQ(runErrorOf([&] { files.readRecordByte(-1); }), RunErrorCode::badRecordNumber);
    files.closeChannel();

    fs.addFile("E", "");
    files.openRecordsForRead("E");
    EXPECT_EQ(files.readRecordByte(1), 0);
    files.closeChannel();
    EXPECT_EQ(fs.contents("E"), "");
}

TEST_F(FileServicesTest, RecordReadsAreServedFromOneReadOfTheFilePerOpen) {
    std::string bytes(3000, 'x');
    bytes[1258] = 'n';
    bytes.back() = 'z';
    fs.addFile("R", bytes);
    files.openRecordsForRead("R");
    EXPECT_EQ(files.readRecordByte(1259), 'n');
    // From here on the file cannot be read: the records already read still can.
    fs.injectFailure("R", HostOperation::seek, DosError::deviceIoError);
    fs.injectFailure("R", HostOperation::read, DosError::deviceIoError);
    EXPECT_EQ(files.readRecordByte(1), 'x');
    EXPECT_EQ(files.readRecordByte(3000), 'z');
    EXPECT_EQ(files.readRecordByte(1259), 'n');
    // Past the bytes read so far, and on the next open, the file is asked again.
    EXPECT_EQ(runErrorOf([&] { files.readRecordByte(3001); }), RunErrorCode::deviceIoError);
    EXPECT_EQ(runErrorOf([&] { files.readRecordByte(1); }), RunErrorCode::deviceIoError);
    files.closeChannel();
    files.openRecordsForRead("R");
    EXPECT_EQ(runErrorOf([&] { files.readRecordByte(1259); }), RunErrorCode::deviceIoError);
}

TEST_F(FileServicesTest, WriteBeyondTheEndGrowsTheFileToEndWithTheByte) {
    const std::string hundred(100, 'h');
    fs.addFile("CONFIG.RA", hundred);
    files.openRecordsForWrite("CONFIG.RA");
    files.writeRecordByte(2696, '>');
    // Unbuffered: the byte is in the file before the channel is closed.
    const std::string written = fs.contents("CONFIG.RA");
    ASSERT_EQ(written.size(), 2696u);
    EXPECT_EQ(written.substr(0, 100), hundred);
    EXPECT_EQ(written.back(), '>');
    EXPECT_EQ(runErrorOf([&] { files.writeRecordByte(0, 'x'); }), RunErrorCode::badRecordNumber);
    files.writeRecordByte(2, '!');
    files.closeChannel();
    EXPECT_EQ(fs.contents("CONFIG.RA").substr(0, 3), "h!h");
    EXPECT_EQ(fs.contents("CONFIG.RA").size(), 2696u);
}

TEST_F(FileServicesTest, OpeningForRecordsNeverTruncates) {
    fs.addFile("CONFIG.PRO", "keep these bytes");
    files.openRecordsForWrite("CONFIG.PRO");
    files.closeChannel();
    files.openRecordsForRead("CONFIG.PRO");
    files.closeChannel();
    files.openForAppend("CONFIG.PRO");
    files.closeChannel();
    EXPECT_EQ(fs.contents("CONFIG.PRO"), "keep these bytes");
}

TEST_F(FileServicesTest, RecordTransferFailuresEndTheRun) {
    fs.addFile("R", "abc");
    fs.setFreeSpace(3);
    files.openRecordsForWrite("R");
    files.writeRecordByte(3, 'z');  // within the file: no new space needed
    EXPECT_EQ(runErrorOf([&] { files.writeRecordByte(4, 'x'); }), RunErrorCode::diskFull);
    EXPECT_EQ(fs.contents("R"), "abz");
    fs.injectFailure("R", HostOperation::write, DosError::sharingViolation);
    EXPECT_EQ(runErrorOf([&] { files.writeRecordByte(1, 'x'); }), RunErrorCode::permissionDenied);
    fs.injectFailure("R", HostOperation::write, DosError::diskFull);
    EXPECT_EQ(runErrorOf([&] { files.writeRecordByte(1, 'x'); }), RunErrorCode::diskFull);
    fs.injectFailure("R", HostOperation::seek, DosError::deviceIoError);
    EXPECT_EQ(runErrorOf([&] { files.writeRecordByte(1, 'x'); }), RunErrorCode::deviceIoError);
    files.closeChannel();

    fs.addFile("S", "abc");
    files.openRecordsForRead("S");
    fs.injectFailure("S", HostOperation::read, DosError::writeFault);
    EXPECT_EQ(runErrorOf([&] { files.readRecordByte(1); }), RunErrorCode::deviceFault);
    fs.injectFailure("S", HostOperation::read, DosError::fileNotFound);
    EXPECT_EQ(runErrorOf([&] { files.readRecordByte(1); }), RunErrorCode::pathFileAccessError);
}

// --- deleting --------------------------------------------------------------

TEST_F(FileServicesTest, DeleteRemovesEveryOrdinaryMatch) {
    fs.addFile("C:\\BBS\\drv", "x");
    files.deleteFiles("DRV");
    EXPECT_FALSE(fs.exists("drv"));

    fs.addFile("C:\\BBS\\A.TMP", "1");
    fs.addFile("C:\\BBS\\b.tmp", "2");
    fs.addFile("C:\\BBS\\C.TMP", "3");
    fs.addFile("C:\\BBS\\KEEP.TXT", "4");
    fs.addFile("C:\\BBS\\H.TMP", "5");
    fs.setHidden("H.TMP");
    fs.addFile("C:\\BBS\\S.TMP", "6");
    fs.setSystem("S.TMP");
    fs.addDirectory("C:\\BBS\\D.TMP");
    files.deleteFiles("*.tmp");
    EXPECT_EQ(fs.files(), (std::vector<std::string>{"C:\\BBS\\H.TMP", "C:\\BBS\\KEEP.TXT", "C:\\BBS\\S.TMP"}));
    EXPECT_TRUE(fs.isDirectory("D.TMP"));
}

TEST_F(FileServicesTest, DeleteWithNothingToDeleteIsFileNotFound) {
    fs.addFile("C:\\BBS\\H.CTL", "5");
    fs.setHidden("H.CTL");
    EXPECT_EQ(runErrorOf([&] { files.deleteFiles("where.ctl"); }), RunErrorCode::fileNotFound);
    EXPECT_EQ(runErrorOf([&] { files.deleteFiles("*.ctl"); }), RunErrorCode::fileNotFound);
    EXPECT_EQ(runErrorOf([&] { files.deleteFiles("C:\\NOWHERE\\*.*"); }), RunErrorCode::fileNotFound);
    fs.injectFailure("*.ctl", HostOperation::find, DosError::driveNotReady);
    EXPECT_EQ(runErrorOf([&] { files.deleteFiles("*.ctl"); }), RunErrorCode::diskNotReady);
}

TEST_F(FileServicesTest, DeleteChecksItsNameWithWildcardsOnlyInTheLastPart) {
    fs.addFile("C:\\BBS\\SUB\\A.TMP", "1");
    EXPECT_EQ(runErrorOf([&] { files.deleteFiles(""); }), RunErrorCode::badFileNameOrNumber);
    EXPECT_EQ(runErrorOf([&] { files.deleteFiles("S*\\A.TMP"); }), RunErrorCode::badFileName);
    EXPECT_EQ(runErrorOf([&] { files.deleteFiles("SUB\\A.TMP;"); }), RunErrorCode::badFileName);
    EXPECT_TRUE(fs.exists("SUB\\A.TMP"));
    files.deleteFiles("sub/?.tmp");
    EXPECT_FALSE(fs.exists("SUB\\A.TMP"));
}

TEST_F(FileServicesTest, DeleteStopsAtTheFirstFailureKeepingEarlierDeletions) {
    fs.addFile("C:\\BBS\\A.TMP", "1");
    fs.addFile("C:\\BBS\\B.TMP", "2");
    fs.addFile("C:\\BBS\\C.TMP", "3");
    fs.setReadOnly("B.TMP");
    EXPECT_EQ(runErrorOf([&] { files.deleteFiles("?.TMP"); }), RunErrorCode::pathFileAccessError);
    EXPECT_EQ(fs.files(), (std::vector<std::string>{"C:\\BBS\\B.TMP", "C:\\BBS\\C.TMP"}));

    fs.setReadOnly("B.TMP", false);
    fs.injectFailure("B.TMP", HostOperation::remove, DosError::sharingViolation);
    EXPECT_EQ(runErrorOf([&] { files.deleteFiles("?.TMP"); }), RunErrorCode::fileNotFound);
    fs.injectFailure("B.TMP", HostOperation::remove, DosError::unknownMedium);
    EXPECT_EQ(runErrorOf([&] { files.deleteFiles("?.TMP"); }), RunErrorCode::diskMediaError);
    EXPECT_EQ(fs.files(), (std::vector<std::string>{"C:\\BBS\\B.TMP", "C:\\BBS\\C.TMP"}));
}

TEST_F(FileServicesTest, DeleteOfTheOpenFileIsFileAlreadyOpen) {
    fs.addFile("C:\\BBS\\A.TMP", "1");
    fs.addFile("C:\\BBS\\B.TMP", "2");
    files.openForInput("c:\\bbs\\b.tmp");
    EXPECT_EQ(runErrorOf([&] { files.deleteFiles("*.TMP"); }), RunErrorCode::fileAlreadyOpen);
    EXPECT_EQ(fs.files(), std::vector<std::string>{"C:\\BBS\\B.TMP"});
    EXPECT_EQ(files.readLine(), "2");
}

// --- commands --------------------------------------------------------------

TEST_F(FileServicesTest, CommandTextUpTo124CharactersRunsThroughTheInterpreter) {
    const std::string text124 = "attrib C:\\glypher*.ctl/s>where.ctl" + std::string(124 - 34, 'x');
    ASSERT_EQ(text124.size(), 124u);
    files.runCommandLine(text124);
    ASSERT_EQ(children.calls.size(), 1u);
    EXPECT_EQ(children.calls[0].program, "\\COMMAND.COM");
    EXPECT_EQ(children.calls[0].tail, "/C " + text124);
    EXPECT_FALSE(children.calls[0].captureConsole);

    EXPECT_EQ(runErrorOf([&] { files.runCommandLine(text124 + "x"); }), RunErrorCode::illegalFunctionCall);
    EXPECT_EQ(children.calls.size(), 1u);
}

TEST_F(FileServicesTest, InterpreterIsTheFirstExactComspecEntryBeforeTheEnvironmentEnds) {
    struct Case {
        std::vector<std::string> entries;
        std::string program;
        bool anyCase = false;  // the name as Windows takes it
    };
    const Case cases[] = {
        {{}, "\\COMMAND.COM"},
        {{"PATH=C:\\DOS", "COMSPEC=C:\\4DOS.COM", "COMSPEC=C:\\OTHER.COM"}, "C:\\4DOS.COM"},
        {{"comspec=C:\\LOWER.COM", "COMSPEC =C:\\BLANK.COM", "XCOMSPEC=C:\\X.COM"}, "\\COMMAND.COM"},
        {{"A=1", "", "COMSPEC=C:\\LATE.COM"}, "\\COMMAND.COM"},
        {{"COMSPEC="}, ""},
        // Windows takes RA= in any case, but its own ComSpec= names no interpreter.
        {{"ComSpec=C:\\WINDOWS\\system32\\cmd.exe", "COMSPEC=C:\\LATER.COM"}, "C:\\LATER.COM", true},
        {{"ComSpec=C:\\WINDOWS\\system32\\cmd.exe", "comspec=C:\\LOWER.COM"}, "\\COMMAND.COM", true},
        {{"COMSPEC =C:\\BLANK.COM", "XCOMSPEC=C:\\X.COM"}, "\\COMMAND.COM", true},
    };
    for (const Case& c : cases) {
        environment.entries = c.entries;
        environment.anyCase = c.anyCase;
        children.calls.clear();
        files.runCommandLine("cd>drv");
        ASSERT_EQ(children.calls.size(), 1u);
        EXPECT_EQ(children.calls[0].program, c.program);
        EXPECT_EQ(children.calls[0].tail, "/C cd>drv");
    }
}

TEST_F(FileServicesTest, InterpreterThatCannotStartEndsTheRunButItsResultIsNotExamined) {
    using enum RunErrorCode;
    const std::pair<DosError, RunErrorCode> cases[] = {
        {DosError::insufficientMemory, outOfMemory},
        {DosError::notAProgram, illegalFunctionCall},
        {DosError::fileNotFound, illegalFunctionCall},
        {DosError::accessDenied, illegalFunctionCall},
    };
    for (const auto& [error, number] : cases) {
        children.handler = [error = error](const std::string&, const std::string&) {
            return platform::Result<platform::ChildPrograms::Outcome>{{}, error};
        };
        EXPECT_EQ(runErrorOf([&] { files.runCommandLine("cd>drv"); }), number);
    }
    children.handler = [](const std::string&, const std::string&) {
        return platform::Result<platform::ChildPrograms::Outcome>{{1, "Bad command or file name\r\n"},
                                                                 DosError::none};
    };
    EXPECT_EQ(runErrorOf([&] { files.runCommandLine("frobnicate"); }), completes);
    EXPECT_TRUE(sunk.empty());  // not captured: the child wrote on the console itself
}

TEST_F(FileServicesTest, CapturedChildOutputGoesToTheConsoleSink) {
    std::vector<std::string> seen;
    FileServices capturing{fs, children, environment, true,
                           [&](std::string_view text) { seen.emplace_back(text); }};
    children.handler = [](const std::string&, const std::string&) {
        return platform::Result<platform::ChildPrograms::Outcome>{{0, "C:\\BBS\r\n"}, DosError::none};
    };
    capturing.runCommandLine("cd");
    ASSERT_EQ(children.calls.size(), 1u);
    EXPECT_TRUE(children.calls[0].captureConsole);
    EXPECT_EQ(seen, std::vector<std::string>{"C:\\BBS\r\n"});
}

// What the run makes for itself goes at its end, however the run ends; a control file
// that it made empty and that has been given content since stays, being the sysop's.
TEST_F(FileServicesTest, TheFilesTheRunMadeGoAtItsEndUnlessTheyHaveBecomeControlFiles) {
    {
        FileServices run{fs, children, environment, false, nullptr};
        EXPECT_FALSE(run.probeFile("made.ctl"));
        EXPECT_FALSE(run.probeFile("filled.ctl"));
        EXPECT_FALSE(run.probeFile("marked.ctl"));
        EXPECT_FALSE(run.probeFile("CONFIG.RA"));
        EXPECT_TRUE(run.createExclusively("where.ctl"));
        EXPECT_FALSE(run.createExclusively("WHERE.CTL"));  // taken, in another case
        fs.addFile("filled.ctl", "CHARACTERS AB\r\n");
        fs.addFile("marked.ctl", "\x1a" "CHARACTERS AB\r\n");
        fs.addFile("where.ctl", "  A          C:\\X\\GLYPHER.CTL\r\n");
        EXPECT_TRUE(fs.exists("made.ctl"));
    }
    EXPECT_FALSE(fs.exists("made.ctl"));
    EXPECT_FALSE(fs.exists("marked.ctl"));  // byte 26 first: still no control file
    EXPECT_EQ(fs.contents("filled.ctl"), "CHARACTERS AB\r\n");
    EXPECT_FALSE(fs.exists("where.ctl"));
    EXPECT_FALSE(fs.exists("CONFIG.RA"));
}

// A file deleted by the run itself is no longer its to remove: one of that name made
// afterwards by another program stays.
TEST_F(FileServicesTest, AMadeFileDeletedDuringTheRunIsNotRemovedAgain) {
    {
        FileServices run{fs, children, environment, false, nullptr};
        EXPECT_TRUE(run.createExclusively("drv"));
        run.deleteFiles("drv");
        fs.addFile("drv", "another program's");
    }
    EXPECT_EQ(fs.contents("drv"), "another program's");
}

}  // namespace
}  // namespace glypher

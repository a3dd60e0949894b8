#include "posix_file_system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <memory>

#include "posix_test_support.h"
#include "scoped_fd.h"

namespace glypher::platform {
namespace {

using testing::EnvironmentBlock;
using testing::ScopedWorkingDirectory;
using testing::TempTree;
using Access = FileSystem::Access;

// Drive C: is the temporary tree, X: a directory inside it, Z: unbound; the
// working directory is C:\BBS.
class PosixFileSystemTest : public ::testing::Test {
protected:
    PosixFileSystemTest() {
        tree.mkdir("BBS");
        tree.mkdir("xdrive");
        inside = std::make_unique<ScopedWorkingDirectory>(tree.path("BBS"));
        fileSystem = std::make_unique<PosixFileSystem>(environment);
    }

    std::string readAll(const std::string& name) {
        const auto handle = fileSystem->open(name, Access::readOnly);
        EXPECT_TRUE(handle.ok()) << name;
        if (!handle.ok()) return {};
        std::string bytes(4096, '\0');
        const auto count = fileSystem->read(handle.value, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
        fileSystem->close(handle.value);
        bytes.resize(count.value);
        return bytes;
    }

    TempTree tree;
    EnvironmentBlock block{{"GLYPHER_DRIVE_C=" + tree.root(), "GLYPHER_DRIVE_X=" + tree.path("xdrive"),
                            "GLYPHER_DRIVE_Z="}};
    PosixEnvironment environment = block.environment();
    std::unique_ptr<ScopedWorkingDirectory> inside;
    std::unique_ptr<PosixFileSystem> fileSystem;
};

TEST_F(PosixFileSystemTest, PlacesNamesOnTheirDrives) {
    tree.write("BBS/here.txt", "here");
    tree.write("top.txt", "top");
    tree.write("xdrive/x.txt", "x");
    EXPECT_EQ(readAll("here.txt"), "here");          // relative: the working directory
    EXPECT_EQ(readAll("\\top.txt"), "top");          // absolute: the current drive's root
    EXPECT_EQ(readAll("C:..\\top.txt"), "top");
    EXPECT_EQ(readAll("X:x.txt"), "x");              // relative on another drive: its root
    EXPECT_EQ(readAll("x:/x.txt"), "x");
    EXPECT_EQ(readAll("C:\\..\\..\\..\\top.txt"), "top");  // ".." stops at the root
    EXPECT_EQ(readAll("X:\\..\\x.txt"), "x");
    EXPECT_EQ(fileSystem->open("Z:\\top.txt", Access::readOnly).error, DosError::unknownUnit);
    EXPECT_EQ(fileSystem->create("D:new.txt").error, DosError::unknownUnit);
    EXPECT_EQ(fileSystem->currentDirectory().value, "C:\\BBS");
}

TEST_F(PosixFileSystemTest, FullPathsAreInDosFormWithTheNamesOwnSpelling) {
    EXPECT_EQ(fileSystem->fullPath("glypher.ctl").value, "C:\\BBS\\glypher.ctl");
    EXPECT_EQ(fileSystem->fullPath("..\\Data/./x").value, "C:\\Data\\x");
    EXPECT_EQ(fileSystem->fullPath("x:sub\\y").value, "X:\\sub\\y");
    EXPECT_EQ(fileSystem->fullPath("\\").value, "C:\\");
    EXPECT_EQ(fileSystem->fullPath("Q:\\y").error, DosError::unknownUnit);
}

TEST_F(PosixFileSystemTest, LookupIgnoresTheCaseOfLettersExactMatchFirst) {
    tree.write("Data/Config.RA", "ra");
    tree.write("BBS/abc", "lower");
    tree.write("BBS/ABC", "upper");
    tree.write("BBS/aBc", "mixed");
    EXPECT_EQ(readAll("\\DATA\\CONFIG.RA"), "ra");
    EXPECT_EQ(readAll("\\data\\config.ra"), "ra");
    EXPECT_EQ(readAll("abc"), "lower");    // an exact match wins
    EXPECT_EQ(readAll("aBc"), "mixed");
    EXPECT_EQ(readAll("Abc"), "upper");    // else the first in byte order ("ABC")
    EXPECT_EQ(fileSystem->mapName("\\data\\config.ra").value.dosPath(), "C:\\Data\\Config.RA");

    // A new file takes the name exactly as given; one that exists in another case is there.
    ASSERT_TRUE(fileSystem->create("\\data\\NewFile.Txt").ok());
    EXPECT_TRUE(tree.exists("Data/NewFile.Txt"));
    EXPECT_EQ(fileSystem->create("\\DATA\\config.ra").error, DosError::accessDenied);
}

// Nothing of what the host holds is remembered from one call to the next: a directory
// or a file put in another's place between two calls is the one the next call meets.
TEST_F(PosixFileSystemTest, EveryNameMeansWhatStandsUnderItNow) {
    const auto replaceData = [&](const std::string& from, const std::string& to, const std::string& bytes) {
        std::filesystem::rename(tree.path(from), tree.path(from + ".old"));
        tree.write(to + "/x", bytes);
    };
    tree.write("Data/x", "first");
    EXPECT_EQ(readAll("\\DATA\\x"), "first");
    replaceData("Data", "data", "second");
    EXPECT_EQ(readAll("\\DATA\\x"), "second");

    // A file replaced by rename while it is not open: the next open, for reading or
    // for writing, gets the new file.
    tree.write("BBS/config", "old");
    EXPECT_EQ(readAll("config"), "old");
    tree.write("BBS/config.new", "new");
    std::filesystem::rename(tree.path("BBS/config.new"), tree.path("BBS/config"));
    const auto writing = fileSystem->open("CONFIG", Access::writeOnly);
    ASSERT_TRUE(writing.ok());
    const std::uint8_t mark = '#';
    EXPECT_EQ(fileSystem->write(writing.value, &mark, 1).value, 1u);
    EXPECT_EQ(fileSystem->close(writing.value), DosError::none);
    EXPECT_EQ(tree.read("BBS/config"), "#ew");
    // Deleted: the next open finds nothing, and nothing is made.
    std::filesystem::remove(tree.path("BBS/config"));
    EXPECT_EQ(fileSystem->open("config", Access::writeOnly).error, DosError::fileNotFound);
    EXPECT_FALSE(tree.exists("BBS/config"));
}

TEST_F(PosixFileSystemTest, TheWorkingDirectoryIsReadAgainOnceLookupsAreForgotten) {
    tree.mkdir("BBS/data");
    EXPECT_EQ(fileSystem->fullPath("x").value, "C:\\BBS\\x");
    ScopedWorkingDirectory below(tree.path("BBS/data"));
    EXPECT_EQ(fileSystem->fullPath("x").value, "C:\\BBS\\x");  // the program itself never moves
    fileSystem->forgetLookups();  // a child program ran
    EXPECT_EQ(fileSystem->fullPath("x").value, "C:\\BBS\\data\\x");
}

TEST_F(PosixFileSystemTest, OpenNeverCreatesNorTruncatesAndWritesInPlace) {
    EXPECT_EQ(fileSystem->open("missing", Access::readWrite).error, DosError::fileNotFound);
    EXPECT_EQ(fileSystem->open("nodir\\missing", Access::writeOnly).error, DosError::pathNotFound);
    EXPECT_FALSE(tree.exists("BBS/missing"));
    tree.write("BBS/plain", "ABC");
    EXPECT_EQ(fileSystem->open("plain\\below", Access::readOnly).error, DosError::pathNotFound);

    const auto handle = fileSystem->open("PLAIN", Access::writeOnly);
    ASSERT_TRUE(handle.ok());
    const std::uint8_t q = 'Q';
    EXPECT_EQ(fileSystem->seek(handle.value, 1), DosError::none);
    EXPECT_EQ(fileSystem->write(handle.value, &q, 1).value, 1u);
    EXPECT_EQ(fileSystem->seek(handle.value, 5), DosError::none);
    EXPECT_EQ(fileSystem->write(handle.value, &q, 1).value, 1u);
    EXPECT_EQ(fileSystem->close(handle.value), DosError::none);
    EXPECT_EQ(tree.read("BBS/plain"), std::string("AQC\0\0Q", 6));

    const auto created = fileSystem->create("fresh");
    ASSERT_TRUE(created.ok());
    fileSystem->close(created.value);
    EXPECT_EQ(tree.read("BBS/fresh"), "");
    EXPECT_EQ(fileSystem->create("fresh").error, DosError::accessDenied);
    EXPECT_EQ(fileSystem->create("nodir\\fresh").error, DosError::pathNotFound);
}

TEST_F(PosixFileSystemTest, ReadsAndWritesMeetTheBytesWhereverTheHandleStands) {
    std::string bytes(10000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    tree.write("BBS/long", bytes);
    tree.write("BBS/empty", "");
    const auto readFrom = [&](FileSystem::Handle handle, std::size_t chunk) {
        std::string got;
        std::string part(chunk, '\0');
        for (;;) {
            const auto count = fileSystem->read(handle, reinterpret_cast<std::uint8_t*>(part.data()), chunk);
            EXPECT_TRUE(count.ok());
            if (count.value == 0) return got;
            got.append(part, 0, count.value);
        }
    };
    // Read in pieces, then from places sought.
    const auto reading = fileSystem->open("long", Access::readOnly);
    ASSERT_TRUE(reading.ok());
    EXPECT_EQ(readFrom(reading.value, 700), bytes);
    for (const std::uint32_t offset : {100u, 4096u, 9000u, 20000u}) {
        EXPECT_EQ(fileSystem->seek(reading.value, offset), DosError::none);
        EXPECT_EQ(readFrom(reading.value, 512), offset < bytes.size() ? bytes.substr(offset) : "") << offset;
    }
    fileSystem->close(reading.value);
    EXPECT_EQ(readAll("empty"), "");

    // Read-write: writes and reads go on from where the last one ended, sought or not.
    const auto both = fileSystem->open("long", Access::readWrite);
    ASSERT_TRUE(both.ok());
    const std::uint8_t mark[] = {'#', '#'};
    EXPECT_EQ(fileSystem->write(both.value, mark, 2).value, 2u);
    EXPECT_EQ(fileSystem->seek(both.value, 5000), DosError::none);
    EXPECT_EQ(fileSystem->write(both.value, mark, 1).value, 1u);
    std::uint8_t next[3] = {};
    EXPECT_EQ(fileSystem->read(both.value, next, 3).value, 3u);
    EXPECT_EQ(std::string(next, next + 3), bytes.substr(5001, 3));
    EXPECT_EQ(fileSystem->write(both.value, mark, 1).value, 1u);
    EXPECT_EQ(fileSystem->seek(both.value, 10002), DosError::none);  // past the end: the file grows
    EXPECT_EQ(fileSystem->write(both.value, mark, 1).value, 1u);
    EXPECT_EQ(fileSystem->close(both.value), DosError::none);
    std::string expected = bytes;
    expected.replace(0, 2, "##");
    expected[5000] = '#';
    expected[5004] = '#';
    expected += std::string("\0\0#", 3);
    EXPECT_EQ(tree.read("BBS/long"), expected);
}

// What matters is the difference between two counts.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// A read gives what the file holds, however the host hands it over: a pipe named as
// a file gives its bytes in two pieces, and the read waits for the second.
// A FIFO with no writer would hold an open for reading, one with no reader an open
// for writing; /dev/zero would give bytes without end. Each is refused at once, as a
// directory is, and leaves no descriptor behind.
TEST_F(PosixFileSystemTest, FifosSocketsAndDevicesAreNoFilesAndNoOpenWaits) {
    ASSERT_EQ(::mkfifo(tree.path("BBS/pipe").c_str(), 0666), 0);
    tree.symlink("/dev/zero", "BBS/zero");
    const ScopedFd listening(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = tree.path("BBS/sock");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::size_t none = openDescriptors();
    for (const char* name : {"pipe", "zero", "sock"}) {
        for (const Access access : {Access::readOnly, Access::writeOnly, Access::readWrite}) {
            EXPECT_EQ(fileSystem->open(name, access).error, DosError::accessDenied) << name;
        }
    }
    EXPECT_EQ(openDescriptors(), none);
}

TEST_F(PosixFileSystemTest, AFileWithoutWriteBitsIsReadOnlyEvenForRoot) {
    tree.write("BBS/locked", "keep");
    tree.makeReadOnly("BBS/locked");
    EXPECT_EQ(fileSystem->open("locked", Access::writeOnly).error, DosError::accessDenied);
    EXPECT_EQ(fileSystem->open("locked", Access::readWrite).error, DosError::accessDenied);
    EXPECT_EQ(fileSystem->remove("locked"), DosError::accessDenied);
    EXPECT_EQ(readAll("locked"), "keep");
    EXPECT_TRUE(fileSystem->stat("locked").value.readOnly);
    EXPECT_EQ(fileSystem->findFiles("lock*").value, std::vector<std::string>{"locked"});
}

TEST_F(PosixFileSystemTest, DirectoriesAreNoFiles) {
    tree.mkdir("BBS/sub");
    EXPECT_EQ(fileSystem->open("sub", Access::readOnly).error, DosError::accessDenied);
    EXPECT_EQ(fileSystem->open("sub", Access::writeOnly).error, DosError::accessDenied);
    EXPECT_EQ(fileSystem->remove("SUB"), DosError::accessDenied);
    const auto info = fileSystem->stat("Sub");
    EXPECT_TRUE(info.value.exists && info.value.directory);
}

TEST_F(PosixFileSystemTest, CreationNeverFollowsASymbolicLink) {
    tree.write("target", "secret");
    tree.symlink(tree.path("target"), "BBS/link");
    EXPECT_EQ(readAll("link"), "secret");
    // An existing file that the sysop linked into place is opened where it lies...
    const auto opened = fileSystem->open("link", Access::readWrite);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(fileSystem->close(opened.value), DosError::none);
    // ...but no name ever creates a file at the end of a link.
    EXPECT_EQ(fileSystem->create("link").error, DosError::accessDenied);
    tree.symlink(tree.path("nowhere"), "BBS/dangling");
    EXPECT_EQ(fileSystem->create("dangling").error, DosError::accessDenied);
    EXPECT_FALSE(tree.exists("nowhere"));
    EXPECT_EQ(fileSystem->remove("link"), DosError::none);  // the link goes, not its target
    EXPECT_EQ(tree.read("target"), "secret");
}

TEST_F(PosixFileSystemTest, RemoveDeletesOneOrdinaryFile) {
    tree.write("BBS/Drv", "C:\\BBS\r\n");
    EXPECT_EQ(fileSystem->remove("drv"), DosError::none);
    EXPECT_FALSE(tree.exists("BBS/Drv"));
    EXPECT_EQ(fileSystem->remove("drv"), DosError::fileNotFound);
    EXPECT_EQ(fileSystem->remove("nodir\\drv"), DosError::pathNotFound);
}

TEST_F(PosixFileSystemTest, FindFilesListsOrdinaryVisibleFilesInNameOrder) {
    tree.write("xdrive/b.ctl", "");
    tree.write("xdrive/A.CTL", "");
    tree.write("xdrive/.hidden.ctl", "");
    tree.write("xdrive/c.txt", "");
    tree.mkdir("xdrive/dir.ctl");
    tree.symlink(tree.path("xdrive/b.ctl"), "xdrive/link.ctl");
    EXPECT_EQ(fileSystem->findFiles("X:\\*.CTL").value, (std::vector<std::string>{"X:\\A.CTL", "X:\\b.ctl"}));
    EXPECT_EQ(fileSystem->findFiles("x:?.ctl").value, (std::vector<std::string>{"x:A.CTL", "x:b.ctl"}));
    EXPECT_EQ(fileSystem->findFiles("X:\\*.bak").error, DosError::fileNotFound);
    EXPECT_EQ(fileSystem->findFiles("X:\\none\\*.ctl").error, DosError::pathNotFound);
    EXPECT_EQ(fileSystem->findFiles("X:\\c.txt\\*").error, DosError::pathNotFound);
}

// A name without wildcards is the one file that opening it opens, never its case
// twins too: deleting an empty glypher.ctl once took a GLYPHER.CTL with content with it.
TEST_F(PosixFileSystemTest, FindFilesOfAPlainNameIsTheFileThatOpeningItOpens) {
    tree.write("xdrive/GLYPHER.CTL", "the sysop's list");
    tree.write("xdrive/glypher.ctl", "");
    tree.mkdir("xdrive/Dir.ctl");
    tree.write("xdrive/dir.CTL", "");
    EXPECT_EQ(fileSystem->findFiles("X:\\glypher.ctl").value, std::vector<std::string>{"X:\\glypher.ctl"});
    EXPECT_EQ(fileSystem->findFiles("X:\\GLYPHER.CTL").value, std::vector<std::string>{"X:\\GLYPHER.CTL"});
    EXPECT_EQ(fileSystem->findFiles("X:\\Glypher.Ctl").value, std::vector<std::string>{"X:\\GLYPHER.CTL"});
    EXPECT_EQ(fileSystem->findFiles("X:\\glypher.*").value,
              (std::vector<std::string>{"X:\\GLYPHER.CTL", "X:\\glypher.ctl"}));
    EXPECT_EQ(fileSystem->findFiles("X:\\Dir.ctl").error, DosError::fileNotFound);  // a directory is no file
    EXPECT_EQ(fileSystem->findFiles("X:\\none.ctl").error, DosError::fileNotFound);
}

TEST_F(PosixFileSystemTest, StatTellsWhatStandsUnderAName) {
    tree.write("BBS/file", "x");
    const auto file = fileSystem->stat("FILE");
    EXPECT_TRUE(file.ok() && file.value.exists && !file.value.directory && !file.value.readOnly);
    const auto missing = fileSystem->stat("missing");
    EXPECT_TRUE(missing.ok() && !missing.value.exists);
    EXPECT_EQ(fileSystem->stat("nodir\\missing").error, DosError::pathNotFound);
}

TEST_F(PosixFileSystemTest, ARelativeNameNeedsAReadableWorkingDirectory) {
    tree.mkdir("BBS/gone");
    ScopedWorkingDirectory gone(tree.path("BBS/gone"));
    PosixFileSystem inGone(environment);
    std::filesystem::remove(tree.path("BBS/gone"));
    EXPECT_EQ(inGone.open("glypher.ctl", Access::readOnly).error, DosError::currentDirectoryUnreadable);
    EXPECT_EQ(inGone.create("glypher.ctl").error, DosError::currentDirectoryUnreadable);
    EXPECT_EQ(inGone.fullPath("glypher.ctl").error, DosError::currentDirectoryUnreadable);
    const auto absolute = inGone.create("\\fine");  // an absolute name does not need it
    ASSERT_TRUE(absolute.ok());
    inGone.close(absolute.value);
}

}  // namespace
}  // namespace glypher::platform

#include "held_back_file_system.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace glypher {
namespace {

using platform::DosError;
using platform::FileSystem;

std::map<std::string, std::string> contentsOf(const platform::FakeFileSystem& disk) {
    std::map<std::string, std::string> contents;
    for (const std::string& path : disk.files()) contents[path] = disk.contents(path);
    return contents;
}

std::string readAll(FileSystem& files, FileSystem::Handle handle) {
    std::string text;
    std::uint8_t block[7];  // small, so that reads go on from where the last ended
    for (;;) {
        const auto count = files.read(handle, block, sizeof block);
        EXPECT_TRUE(count.ok());
        if (!count.ok() || count.value == 0) return text;
        text.append(reinterpret_cast<const char*>(block), count.value);
    }
}

struct HeldBack : ::testing::Test {
    HeldBack() {
        disk.addFile("C:\\BBS\\glypher.ctl", "CHARACTERS AB\r\n");
        disk.addFile("C:\\RA\\CONFIG.RA", std::string(20, 'x'));
        disk.addFile("C:\\RA\\EMPTY.CTL", "");
        disk.setReadOnly("C:\\BBS\\glypher.ctl");
        before = contentsOf(disk);
    }
    platform::FakeFileSystem disk{"C:\\BBS"};
    HeldBackFileSystem files{disk, disk, false};
    std::map<std::string, std::string> before;
};

// Every change is seen by the run's later opens and reads, and none reaches the disk.
TEST_F(HeldBack, ChangesAreSeenByLaterReadsAndNeverReachTheDisk) {
    const auto made = files.create("drv");
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(files.create("drv").error, DosError::accessDenied);  // it stands there now
    const std::string line = "C:\\BBS\r\n";
    ASSERT_TRUE(files.write(made.value, reinterpret_cast<const std::uint8_t*>(line.data()), line.size()).ok());
    ASSERT_EQ(files.close(made.value), DosError::none);
    const auto reread = files.open("drv", FileSystem::Access::readOnly);
    ASSERT_TRUE(reread.ok());
    EXPECT_EQ(readAll(files, reread.value), line);
    files.close(reread.value);
    EXPECT_EQ(files.findFiles("dr?").value, std::vector<std::string>{"drv"});

    // A write past the end of a disk file grows the held copy; the gap reads as zeros.
    const auto config = files.open("C:\\RA\\CONFIG.RA", FileSystem::Access::writeOnly);
    ASSERT_TRUE(config.ok());
    const std::uint8_t prompt = '>';
    files.seek(config.value, 24);
    ASSERT_TRUE(files.write(config.value, &prompt, 1).ok());
    EXPECT_EQ(files.size(config.value).value, 25u);
    files.close(config.value);
    const auto again = files.open("C:\\RA\\CONFIG.RA", FileSystem::Access::readOnly);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(readAll(files, again.value), std::string(20, 'x') + std::string(4, '\0') + ">");
    files.close(again.value);

    EXPECT_EQ(files.remove("C:\\RA\\EMPTY.CTL"), DosError::none);
    EXPECT_FALSE(files.stat("C:\\RA\\EMPTY.CTL").value.exists);
    EXPECT_EQ(files.open("C:\\RA\\EMPTY.CTL", FileSystem::Access::readOnly).error, DosError::fileNotFound);
    EXPECT_EQ(files.remove("C:\\RA\\EMPTY.CTL"), DosError::fileNotFound);
    EXPECT_EQ(files.findFiles("C:\\RA\\*.CTL").error, DosError::fileNotFound);
    EXPECT_TRUE(files.deletedByTheRun("C:\\RA\\EMPTY.CTL"));

    EXPECT_EQ(contentsOf(disk), before);
    EXPECT_EQ(disk.openHandleCount(), 0);
}

// What the disk would refuse is refused as the disk would refuse it, and nothing is tried on it.
TEST_F(HeldBack, RefusalsAreTheDisksOwn) {
    EXPECT_EQ(files.open("C:\\BBS\\glypher.ctl", FileSystem::Access::readWrite).error, DosError::accessDenied);
    EXPECT_EQ(files.remove("C:\\BBS\\glypher.ctl"), DosError::accessDenied);
    EXPECT_EQ(files.create("C:\\NOWHERE\\drv").error, DosError::pathNotFound);
    EXPECT_EQ(files.create("C:\\BBS\\GLYPHER.CTL").error, DosError::accessDenied);  // stands there, in another case
    disk.injectOpenFailure("C:\\RA\\CONFIG.RA", FileSystem::Access::writeOnly, DosError::writeProtected);
    EXPECT_EQ(files.open("C:\\RA\\CONFIG.RA", FileSystem::Access::writeOnly).error, DosError::writeProtected);
    for (const std::string& entry : disk.log) {
        EXPECT_FALSE(entry.starts_with("create ") || entry.starts_with("remove ")) << entry;
    }
    EXPECT_EQ(contentsOf(disk), before);
}

// A command's redirected output goes into the held-back file; its listing leaves out
// what the run deleted.
TEST_F(HeldBack, ChildOutputGoesIntoTheHeldBackFile) {
    platform::FakeChildPrograms inner;
    inner.handler = [](const std::string&, const std::string&) {
        platform::Result<platform::ChildPrograms::Outcome> outcome;
        outcome.value.consoleOutput = "  A          C:\\RA\\EMPTY.CTL\r\n  A          C:\\BBS\\glypher.ctl\r\n";
        return outcome;
    };
    HeldBackChildPrograms children(inner, files);
    ASSERT_EQ(files.remove("C:\\RA\\EMPTY.CTL"), DosError::none);
    const auto listing = files.create("where.ctl");
    ASSERT_TRUE(listing.ok());
    files.close(listing.value);
    const auto ran = children.run("\\COMMAND.COM", "/C attrib C:\\glypher*.ctl/s>where.ctl", false);
    ASSERT_TRUE(ran.ok());
    ASSERT_EQ(inner.calls.size(), 1u);
    EXPECT_TRUE(inner.calls[0].captureConsole);
    EXPECT_EQ(inner.calls[0].tail.find('>'), std::string::npos);
    const auto reread = files.open("where.ctl", FileSystem::Access::readOnly);
    ASSERT_TRUE(reread.ok());
    EXPECT_EQ(readAll(files, reread.value), "  A          C:\\BBS\\glypher.ctl\r\n");
    files.close(reread.value);
    // Into a file that does not stand there, nothing is written, as ">" would fail.
    EXPECT_EQ(children.run("\\COMMAND.COM", "/C cd>nowhere\\drv", false).value.exitCode, 1);
    EXPECT_EQ(contentsOf(disk), before);
}

}  // namespace
}  // namespace glypher

/*
 * Pins down how the in-memory file system resolves names, looks them up, lists files, writes, and
 * refuses. Each test builds its own FakeFileSystem, fills it with the setup methods, then calls
 * the FileSystem operations and checks values, DOS errors, or the resulting contents. No state
 * passes between tests, so they can run in any order. Setup must come first within a test, because
 * limits and attributes apply to the operations after them.
 */
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glypher::platform {
namespace {

using Access = FileSystem::Access;

TEST(FakeFileSystem, NamesResolveAgainstTheCurrentDirectoryOfTheirDrive) {
    FakeFileSystem fs{"D:\\BBS\\DATA"};
    fs.addDirectory("E:\\TOOLS");
    const std::pair<std::string, std::string> cases[] = {
        {"glypher.ctl", "D:\\BBS\\DATA\\glypher.ctl"},
        {"..\\Where.Ctl", "D:\\BBS\\Where.Ctl"},
        {"\\x/y", "D:\\x\\y"},
        {"d:x", "D:\\BBS\\DATA\\x"},
        {"e:x", "E:\\x"},  // another drive's current directory is its root
        {"E:\\TOOLS\\\\x", "E:\\TOOLS\\x"},
        {"..\\..\\..\\.\\x", "D:\\x"},  // never above the root
    };
    for (const auto& [name, full] : cases) {
        const auto result = fs.fullPath(name);
        EXPECT_TRUE(result.ok()) << name;
        EXPECT_EQ(result.value, full) << name;
    }
    // Only D:, the drive of the current directory, and E:, which gained a directory, exist here,
    // so C: is refused even for pure name resolution.
    EXPECT_EQ(fs.fullPath("C:x").error, DosError::unknownUnit);
    EXPECT_EQ(fs.open("C:\\x", Access::readOnly).error, DosError::unknownUnit);
}

TEST(FakeFileSystem, LookupPrefersTheExactSpellingThenTheFirstUpperCasedMatch) {
    FakeFileSystem fs;
    fs.addFile("C:\\Dir\\b.txt", "lower");
    fs.addFile("C:\\Dir\\B.TXT", "upper");
    fs.addFile("C:\\Dir\\B.txt", "mixed");
    EXPECT_EQ(fs.contents("c:\\DIR\\b.txt"), "lower");
    EXPECT_EQ(fs.contents("C:\\dir\\B.txt"), "mixed");
    EXPECT_EQ(fs.contents("C:\\dir\\b.TXT"), "upper");  // "B.TXT" is first in byte order
    // No stored name is spelled "b.Txt", so the removal takes "B.TXT": 'T' sorts before 't', and
    // 'B' before 'b'. The other two spellings stay.
    ASSERT_TRUE(fs.remove("c:\\dir\\b.Txt") == DosError::none);
    EXPECT_EQ(fs.files(), (std::vector<std::string>{"C:\\Dir\\B.txt", "C:\\Dir\\b.txt"}));
}

TEST(FakeFileSystem, FindListsOrdinaryFilesUnderThePatternsOwnDirectoryPart) {
    FakeFileSystem fs{"C:\\BBS"};
    fs.addFile("C:\\BBS\\glypher.ctl", "");
    fs.addFile("C:\\BBS\\GLYPHER1.CTL", "");
    fs.addFile("C:\\BBS\\glypher.bak", "");
    fs.addFile("C:\\BBS\\sys.ctl", "");
    fs.setSystem("sys.ctl");
    fs.addDirectory("C:\\BBS\\glypherdir.ctl");
    const auto found = fs.findFiles("c:glyph*.c?l");
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value, (std::vector<std::string>{"c:GLYPHER1.CTL", "c:glypher.ctl"}));
    // The three are both glypher .ctl files and the .bak; the system file and the directory are
    // left out.
    EXPECT_EQ(fs.findFiles("/bbs/*.*").value.size(), 3u);
    EXPECT_EQ(fs.findFiles("x*").error, DosError::fileNotFound);
    EXPECT_EQ(fs.findFiles("NONE\\*").error, DosError::pathNotFound);
}

TEST(FakeFileSystem, WritesGrowTheFileUntilTheDiskIsFull) {
    FakeFileSystem fs;
    fs.addFile("a", "12");
    fs.setFreeSpace(6);
    const auto handle = fs.open("a", Access::readWrite).value;
    ASSERT_EQ(fs.seek(handle, 4), DosError::none);
    const std::uint8_t bytes[] = {'x', 'y', 'z'};
    // The limit covers the bytes already stored: 2 old, 2 for the gap from offset 2 to 4, then 2
    // of the 3 offered. A short count is still a success, not an error.
    const auto written = fs.write(handle, bytes, 3);
    EXPECT_TRUE(written.ok());
    EXPECT_EQ(written.value, 2u);  // the gap and "xy" fill the 6 bytes
    EXPECT_EQ(fs.contents("a"), std::string("12\0\0xy", 6));
    EXPECT_EQ(fs.write(handle, bytes, 1).value, 0u);
    EXPECT_EQ(fs.close(handle), DosError::none);
    EXPECT_EQ(fs.log, std::vector<std::string>{"open C:\\A readWrite"});
}

TEST(FakeFileSystem, AttributesAndKindsRefuseWhatDosRefuses) {
    FakeFileSystem fs;
    fs.addFile("ro", "r");
    fs.setReadOnly("ro");
    fs.addDirectory("dir");
    EXPECT_TRUE(fs.open("ro", Access::readOnly).ok());
    EXPECT_EQ(fs.open("ro", Access::writeOnly).error, DosError::accessDenied);
    EXPECT_EQ(fs.open("ro", Access::readWrite).error, DosError::accessDenied);
    EXPECT_EQ(fs.remove("ro"), DosError::accessDenied);
    EXPECT_EQ(fs.open("dir", Access::readOnly).error, DosError::accessDenied);
    EXPECT_EQ(fs.create("RO").error, DosError::accessDenied);
    // Unlike addFile, create makes no parent directories.
    EXPECT_EQ(fs.create("dir\\sub\\x").error, DosError::pathNotFound);
    EXPECT_EQ(fs.open("missing", Access::readOnly).error, DosError::fileNotFound);
    EXPECT_EQ(fs.open("ro\\x", Access::readOnly).error, DosError::pathNotFound);
}

}  // namespace
}  // namespace glypher::platform

#include "windows_interpreter_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_limit_test_support.h"
#include "command_interpreter.h"
#include "windows_test_support.h"

namespace glypher::platform {
namespace {

class WindowsInterpreterHostTest : public testing::WindowsDriveTest {
protected:
    std::string output_;
    std::string errors_;
    StringInterpreterOutput outputChannel_{output_};
    StringInterpreterOutput errorChannel_{errors_};
    WindowsInterpreterHost host_{outputChannel_, errorChannel_};
};

TEST_F(WindowsInterpreterHostTest, WalksFilesByNameThenSubdirectoriesWithTheirAttributes) {
    drive_->write("BBS/b.ctl", "1");
    drive_->write("BBS/A.CTL", "2");
    drive_->write("BBS/SUB/c.ctl", "3");
    drive_->write("BBS/SUB/not.txt", "4");
    drive_->write("BBS/AAA/d.ctl", "5");
    drive_->makeReadOnly("BBS/b.ctl");
    std::vector<std::string> seen;
    host_.walkMatchingFiles("", "*.ctl", true, [&](const MatchedFile& file) {
        seen.push_back(std::string(file.dosPath) + (file.readOnly ? " R" : "") + (file.hidden ? " H" : ""));
    });
    const std::string bbs = root() + "BBS\\";
    EXPECT_EQ(seen, (std::vector<std::string>{bbs + "A.CTL", bbs + "b.ctl R", bbs + "AAA\\d.ctl", bbs + "SUB\\c.ctl"}));

    seen.clear();
    host_.walkMatchingFiles("", "*.ctl", false, [&](const MatchedFile& file) { seen.emplace_back(file.dosPath); });
    EXPECT_EQ(seen, (std::vector<std::string>{bbs + "A.CTL", bbs + "b.ctl"}));

    seen.clear();
    host_.walkMatchingFiles(root() + "NOWHERE\\", "*", true, [&](const MatchedFile& file) { seen.emplace_back(file.dosPath); });
    EXPECT_TRUE(seen.empty());
}

// Wide and deep enough for the walk to be shared out among threads: the order stays
// that of one walk, whatever order the directories were made in.
TEST_F(WindowsInterpreterHostTest, AWalkSharedOutAmongThreadsKeepsTheOrderOfOneWalk) {
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "D" + std::to_string(100 + i * 7 % 60);  // made out of order
        drive_->write("BBS/" + name + "/z/last.ctl", "");
        drive_->write("BBS/" + name + "/own.ctl", "");
        drive_->write("BBS/" + name + "/a/b/deep.ctl", "");
    }
    const std::string bbs = root() + "BBS\\";
    for (int i = 0; i < 60; ++i) {
        const std::string directory = bbs + "D" + std::to_string(100 + i) + "\\";
        expected.push_back(directory + "own.ctl");
        expected.push_back(directory + "a\\b\\deep.ctl");
        expected.push_back(directory + "z\\last.ctl");
    }
    std::vector<std::string> seen;
    host_.walkMatchingFiles("", "*.ctl", true, [&](const MatchedFile& file) { seen.emplace_back(file.dosPath); });
    EXPECT_EQ(seen, expected);
}

// Memory running out at any allocation of a walk shared among threads, in the
// caller's thread or a helper's, ends the walk with std::bad_alloc in the caller's
// thread and no helper left running; before, a helper's failure ended the program.
TEST_F(WindowsInterpreterHostTest, MemoryRunningOutInAnyThreadOfAWalkComesBackToTheCaller) {
    for (int i = 100; i < 148; ++i) drive_->write("BBS/D" + std::to_string(i) + "/SUB/f.ctl", "");
    std::vector<std::string> seen;
    const auto walk = [&] {
        seen.clear();
        host_.walkMatchingFiles("", "*.ctl", true, [&](const MatchedFile& file) { seen.emplace_back(file.dosPath); });
    };
    walk();
    const std::vector<std::string> whole = seen;
    ASSERT_EQ(whole.size(), 48U);
    const std::size_t refusedInHelpers = testing::attemptUnderAllocationLimits(walk, [&](std::size_t allowed, bool failed) {
        if (!failed) {
            EXPECT_EQ(seen, whole) << allowed;
        }
    });
    if (refusedInHelpers == 0) GTEST_SKIP() << "no helper thread was started: one processor for this process?";
}

TEST_F(WindowsInterpreterHostTest, CurrentDirectoryInDosForm) {
    EXPECT_EQ(host_.currentDirectory(), root() + "BBS");
}

TEST_F(WindowsInterpreterHostTest, OutputFilesAreCreatedOrTruncatedButNeverReadOnlyOrDirectories) {
    drive_->write("BBS/old.txt", "old bytes");
    drive_->write("BBS/locked.txt", "keep");
    drive_->makeReadOnly("BBS/locked.txt");
    drive_->mkdir("BBS/DIR");
    for (const char* name : {"new.txt", "old.txt"}) {
        auto file = host_.createOutputFile(name);
        ASSERT_NE(file.value, nullptr) << name;
        file.value->write("new");
    }
    EXPECT_EQ(drive_->read("BBS/new.txt"), "new");
    EXPECT_EQ(drive_->read("BBS/old.txt"), "new");
    EXPECT_EQ(host_.createOutputFile("locked.txt").value, nullptr);
    EXPECT_EQ(drive_->read("BBS/locked.txt"), "keep");
    EXPECT_EQ(host_.createOutputFile("DIR").value, nullptr);
    EXPECT_EQ(host_.createOutputFile("NUL").value, nullptr);
    EXPECT_EQ(host_.createOutputFile("NOWHERE\\x.txt").value, nullptr);
}

}  // namespace
}  // namespace glypher::platform

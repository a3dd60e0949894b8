/*
 * Runs the interpreter host and the child programs against a real drive: a test fills it, lets the
 * host walk, create or run something, and compares the outcome with what the drive holds. The
 * fixture's tests start in the drive's BBS directory, so relative names resolve there. Without a
 * mapped drive they are skipped; the test of commandLineFor touches no drive and runs regardless.
 */
#include "platform/windows_interpreter_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_interpreter.h"
#include "platform/windows_child_programs.h"
#include "platform/windows_test_support.h"

namespace glypher::platform {
namespace {

class WindowsInterpreterHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp with drive_ still null, and the test body is then not run.
        if (const std::string reason = testing::whyNoWindowsWorldDrive(); !reason.empty()) GTEST_SKIP() << reason;
        drive_ = std::make_unique<testing::WindowsTestDrive>();
    }

    std::string root() const { return drive_->path(""); }

    // Declared first and so destroyed last: the drive is emptied after host_ is gone.
    std::unique_ptr<testing::WindowsTestDrive> drive_;
    std::string output_;
    std::string errors_;
    // The channels are built from the strings and the host from the channels, so this order of
    // declaration has to stay.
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
    // A.CTL comes first although b.ctl was written first, and both precede AAA: a directory's own
    // files are visited before its subdirectories.
    EXPECT_EQ(seen, (std::vector<std::string>{bbs + "A.CTL", bbs + "b.ctl R", bbs + "AAA\\d.ctl", bbs + "SUB\\c.ctl"}));

    seen.clear();
    host_.walkMatchingFiles("", "*.ctl", false, [&](const MatchedFile& file) { seen.emplace_back(file.dosPath); });
    EXPECT_EQ(seen, (std::vector<std::string>{bbs + "A.CTL", bbs + "b.ctl"}));

    // A start directory that does not exist gives no visits and no error.
    seen.clear();
    host_.walkMatchingFiles(root() + "NOWHERE\\", "*", true, [&](const MatchedFile& file) { seen.emplace_back(file.dosPath); });
    EXPECT_TRUE(seen.empty());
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
        ASSERT_NE(file, nullptr) << name;
        file->write("new");
    }
    EXPECT_EQ(drive_->read("BBS/new.txt"), "new");
    // The old content was nine bytes long, so reading back just three proves the truncation.
    EXPECT_EQ(drive_->read("BBS/old.txt"), "new");
    EXPECT_EQ(host_.createOutputFile("locked.txt"), nullptr);
    EXPECT_EQ(drive_->read("BBS/locked.txt"), "keep");
    EXPECT_EQ(host_.createOutputFile("DIR"), nullptr);
    // A device name is refused like a directory, with a null result.
    EXPECT_EQ(host_.createOutputFile("NUL"), nullptr);
    EXPECT_EQ(host_.createOutputFile("NOWHERE\\x.txt"), nullptr);
}

TEST_F(WindowsInterpreterHostTest, TheBuiltInInterpreterServesForCommandComWithCapturedOutput) {
    WindowsChildPrograms children;
    // The drive was just emptied and holds no COMMAND.COM, so the answer must come from the
    // built-in interpreter.
    const auto run = children.run("\\COMMAND.COM", "/C cd", true);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run.value.consoleOutput, root() + "BBS\r\n");
    EXPECT_EQ(run.value.exitCode, 0);

    // The file of ">" is there before the walk, as under DOS, so it lists itself.
    drive_->write("BBS/SUB/GLYPHER.CTL", "x");
    const auto redirected = children.run("\\COMMAND.COM", "/C attrib *.ctl/s>where.ctl", false);
    ASSERT_TRUE(redirected.ok());
    EXPECT_EQ(drive_->read("BBS/where.ctl"), "  A          " + root() + "BBS\\where.ctl\r\n  A          " + root() +
                                                 "BBS\\SUB\\GLYPHER.CTL\r\n");
}

TEST_F(WindowsInterpreterHostTest, AProgramThatIsNotThereCannotStart) {
    WindowsChildPrograms children;
    EXPECT_EQ(children.run(root() + "NOPROGRAM.EXE", "/C cd", true).error, DosError::notAProgram);
}

TEST(WindowsChildPrograms, TheCommandLineQuotesANameWithBlanks) {
    EXPECT_EQ(commandLineFor("C:\\WINDOWS\\cmd.exe", "/C cd>drv"), "C:\\WINDOWS\\cmd.exe /C cd>drv");
    EXPECT_EQ(commandLineFor("C:\\Program Files\\cmd.exe", "/C cd"), "\"C:\\Program Files\\cmd.exe\" /C cd");
    // An empty tail adds no blank after the name.
    EXPECT_EQ(commandLineFor("C:\\cmd.exe", ""), "C:\\cmd.exe");
}

}  // namespace
}  // namespace glypher::platform

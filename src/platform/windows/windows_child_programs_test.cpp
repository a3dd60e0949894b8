#include "windows_child_programs.h"

#include <gtest/gtest.h>

#include <string>

#include "windows_test_support.h"

namespace glypher::platform {
namespace {

class WindowsChildProgramsTest : public testing::WindowsDriveTest {
protected:
    WindowsChildPrograms children_;
};

TEST_F(WindowsChildProgramsTest, TheBuiltInInterpreterServesForCommandComWithCapturedOutput) {
    const auto run = children_.run("\\COMMAND.COM", "/C cd", true);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run.value.consoleOutput, root() + "BBS\r\n");
    EXPECT_EQ(run.value.exitCode, 0);

    // The file of ">" is there before the walk, as under DOS, so it lists itself.
    drive_->write("BBS/SUB/GLYPHER.CTL", "x");
    const auto redirected = children_.run("\\COMMAND.COM", "/C attrib *.ctl/s>where.ctl", false);
    ASSERT_TRUE(redirected.ok());
    EXPECT_EQ(drive_->read("BBS/where.ctl"), "  A          " + root() + "BBS\\where.ctl\r\n  A          " + root() +
                                                 "BBS\\SUB\\GLYPHER.CTL\r\n");
}

TEST_F(WindowsChildProgramsTest, AProgramThatIsNotThereCannotStart) {
    EXPECT_EQ(children_.run(root() + "NOPROGRAM.EXE", "/C cd", true).error, DosError::notAProgram);
}

TEST(WindowsChildPrograms, TheCommandLineQuotesANameWithBlanks) {
    EXPECT_EQ(commandLineFor("C:\\WINDOWS\\cmd.exe", "/C cd>drv"), "C:\\WINDOWS\\cmd.exe /C cd>drv");
    EXPECT_EQ(commandLineFor("C:\\Program Files\\cmd.exe", "/C cd"), "\"C:\\Program Files\\cmd.exe\" /C cd");
    EXPECT_EQ(commandLineFor("C:\\cmd.exe", ""), "C:\\cmd.exe");
}

TEST_F(WindowsChildProgramsTest, AHostProgramGetsTheTailAndItsOutputComesThroughThePipe) {
    char system[MAX_PATH];
    const UINT length = ::GetSystemDirectoryA(system, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::string cmd = std::string(system, length) + "\\cmd.exe";
    const auto run = children_.run(cmd, "/C cd", true);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run.value.consoleOutput, root() + "BBS\r\n");
    EXPECT_EQ(run.value.exitCode, 0);
    const auto failing = children_.run(cmd, "/C exit 3", true);
    ASSERT_TRUE(failing.ok());
    EXPECT_EQ(failing.value.exitCode, 3);
}

}  // namespace
}  // namespace glypher::platform

#include "posix_child_programs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "posix_test_support.h"

namespace glypher::platform {
namespace {

using testing::EnvironmentBlock;
using testing::ScopedWorkingDirectory;
using testing::TempTree;

// The tree is drive X:, the only drive; the working directory is X:\BBS.
class PosixChildProgramsTest : public ::testing::Test {
protected:
    PosixChildProgramsTest() {
        tree.mkdir("BBS");
        inside = std::make_unique<ScopedWorkingDirectory>(tree.path("BBS"));
        fileSystem = std::make_unique<PosixFileSystem>(environment);
        children = std::make_unique<PosixChildPrograms>(*fileSystem, block.envp());
    }

    void writeProgram(const std::string& relative, const std::string& script) {
        tree.write(relative, script);
        ::chmod(tree.path(relative).c_str(), 0755);
    }

    TempTree tree;
    EnvironmentBlock block{{"GLYPHER_DRIVE_X=" + tree.root(), "GLYPHER_DRIVE_C=", "GLYPHER_DRIVE_Z=",
                            "MARK=inherited"}};
    PosixEnvironment environment = block.environment();
    std::unique_ptr<ScopedWorkingDirectory> inside;
    std::unique_ptr<PosixFileSystem> fileSystem;
    std::unique_ptr<PosixChildPrograms> children;
};

TEST_F(PosixChildProgramsTest, CommandComWithoutAHostFileIsTheBuiltInInterpreter) {
    for (const std::string program : {"\\COMMAND.COM", "c:/command.com", "X:\\Command.Com"}) {
        const auto ran = children->run(program, "/C cd", true);
        ASSERT_TRUE(ran.ok()) << program;
        EXPECT_EQ(ran.value.consoleOutput, "X:\\BBS\r\n") << program;
        EXPECT_EQ(ran.value.exitCode, 0) << program;
    }
    const auto unknown = children->run("\\COMMAND.COM", "/C dir", true);
    EXPECT_EQ(unknown.value.consoleOutput, "Bad command or file name\r\n");
    EXPECT_EQ(unknown.value.exitCode, 1);

    const auto redirected = children->run("\\COMMAND.COM", "/C cd>drv", false);
    ASSERT_TRUE(redirected.ok());
    EXPECT_EQ(tree.read("BBS/drv"), "X:\\BBS\r\n");
}

TEST_F(PosixChildProgramsTest, AHostProgramGetsSlashCAndTheTextAsTwoArgumentsAndTheEnvironment) {
    writeProgram("bin/shell", "#!/bin/sh\nprintf '%s|%s|%s|%s' \"$#\" \"$1\" \"$2\" \"$MARK\"\nprintf '!' >&2\nexit 3\n");
    const auto ran = children->run("X:\\BIN\\SHELL", "/C attrib X:\\glypher*.ctl/s>where.ctl", true);
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(ran.value.consoleOutput, "2|/C|attrib X:\\glypher*.ctl/s>where.ctl|inherited!");
    EXPECT_EQ(ran.value.exitCode, 3);

    // A COMMAND.COM that the drive does hold is that program, not the built-in one.
    writeProgram("COMMAND.COM", "#!/bin/sh\nprintf 'host %s' \"$2\"\n");
    EXPECT_EQ(children->run("\\command.com", "/C cd", true).value.consoleOutput, "host cd");
}

TEST_F(PosixChildProgramsTest, AHostProgramGetsTheSignalsThatThisProcessIgnores) {
    // As the platform does for itself: a closed pipe and a file-size limit are
    // failed writes here, not signals.
    const auto previousPipe = std::signal(SIGPIPE, SIG_IGN);
    const auto previousFileSize = std::signal(SIGXFSZ, SIG_IGN);
    writeProgram("bin/signal", "#!/bin/sh\nulimit -c 0\nkill -s \"$2\" $$\nexit 0\n");
    for (const int signalNumber : {SIGPIPE, SIGXFSZ}) {
        const std::string name = signalNumber == SIGPIPE ? "PIPE" : "XFSZ";
        const auto ran = children->run("X:\\BIN\\SIGNAL", "/C " + name, false);
        ASSERT_TRUE(ran.ok()) << name;
        EXPECT_EQ(ran.value.exitCode, 128 + signalNumber) << name;
    }
    std::signal(SIGPIPE, previousPipe);
    std::signal(SIGXFSZ, previousFileSize);
}

TEST_F(PosixChildProgramsTest, AProgramThatCannotStartSaysWhy) {
    tree.write("plain.txt", "not a program");
    writeProgram("garbage.exe", std::string("\x7f" "ELF garbage", 12));
    writeProgram("true.sh", "#!/bin/sh\n");
    struct Case {
        std::string program;
        std::string tail;
        DosError expected;
    };
    const std::vector<Case> cases = {
        {"X:\\missing.exe", "/C cd", DosError::notAProgram},
        {"X:\\plain.txt", "/C cd", DosError::notAProgram},
        {"X:\\garbage.exe", "/C cd", DosError::notAProgram},
        {"X:\\BBS", "/C cd", DosError::notAProgram},
        {"Q:\\COMMAND.EXE", "/C cd", DosError::notAProgram},
        {"X:\\true.sh", "/C " + std::string(200'000, 'x'), DosError::insufficientMemory},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(children->run(c.program, c.tail, true).error, c.expected) << c.program;
    }
}

}  // namespace
}  // namespace glypher::platform

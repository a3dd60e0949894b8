#include "posix_interpreter_host.h"

#include <gtest/gtest.h>

#include <memory>

#include "command_interpreter.h"

#include "posix_test_support.h"

namespace glypher::platform {
namespace {

using testing::EnvironmentBlock;
using testing::ScopedWorkingDirectory;
using testing::TempTree;

struct Ran {
    int code = 0;
    std::string output;
    std::string errors;
};

std::string drain(int fd) {
    std::string bytes;
    char buffer[4096];
    for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(count));
    ::close(fd);
    return bytes;
}

// The tree is drive X:, the only drive; the working directory is X:\BBS\Data.
class PosixInterpreterHostTest : public ::testing::Test {
protected:
    PosixInterpreterHostTest() {
        tree.mkdir("BBS/Data");
        inside = std::make_unique<ScopedWorkingDirectory>(tree.path("BBS/Data"));
        fileSystem = std::make_unique<PosixFileSystem>(environment);
    }

    Ran run(std::string_view tail) {
        int output[2];
        int errors[2];
        EXPECT_EQ(::pipe(output), 0);
        EXPECT_EQ(::pipe(errors), 0);
        Ran ran;
        PosixInterpreterHost host(*fileSystem, output[1], errors[1]);
        ran.code = runBuiltinInterpreter(tail, host);
        ::close(output[1]);
        ::close(errors[1]);
        ran.output = drain(output[0]);
        ran.errors = drain(errors[0]);
        return ran;
    }

    TempTree tree;
    EnvironmentBlock block{{"GLYPHER_DRIVE_X=" + tree.root(), "GLYPHER_DRIVE_C=", "GLYPHER_DRIVE_Z="}};
    PosixEnvironment environment = block.environment();
    std::unique_ptr<ScopedWorkingDirectory> inside;
    std::unique_ptr<PosixFileSystem> fileSystem;
};

TEST_F(PosixInterpreterHostTest, CdPrintsTheCurrentDriveAndDirectory) {
    const Ran ran = run("/C cd");
    EXPECT_EQ(ran.output, "X:\\BBS\\Data\r\n");
    EXPECT_EQ(ran.errors, "");
    EXPECT_EQ(ran.code, 0);

    ScopedWorkingDirectory atRoot(tree.root());
    EXPECT_EQ(run("/c CD").output, "X:\\\r\n");
}

TEST_F(PosixInterpreterHostTest, AttribListsInTheMsDos5LayoutFilesFirstThenSubdirectories) {
    tree.write("glypher.ctl", "");
    tree.write("a.ctl", "");
    tree.write("BBS/GLYPHER.CTL", "");
    tree.makeReadOnly("BBS/GLYPHER.CTL");
    tree.write("BBS/Data/Glypher1.Ctl", "");
    tree.write("bbs2/.glypher.ctl", "");
    tree.write("Zed/glypher.txt", "");
    tree.symlink(tree.path("BBS"), "linkdir");
    tree.symlink(tree.path("glypher.ctl"), "link.ctl");
    const Ran ran = run("/C attrib X:\\*.ctl /s");
    EXPECT_EQ(ran.output,
              "  A          X:\\a.ctl\r\n"
              "  A          X:\\glypher.ctl\r\n"
              "  A    R     X:\\BBS\\GLYPHER.CTL\r\n"
              "  A          X:\\BBS\\Data\\Glypher1.Ctl\r\n"
              "  A   H      X:\\bbs2\\.glypher.ctl\r\n");
    EXPECT_EQ(ran.errors, "");
    EXPECT_EQ(ran.code, 0);
}

TEST_F(PosixInterpreterHostTest, AttribTakesGluedSwitchesAndPatternsInAnyCase) {
    tree.write("glypher.ctl", "");
    tree.write("BBS/GLYPHER.CTL", "");
    tree.write("BBS/Data/Glypher1.Ctl", "");
    const std::string all =
        "  A          X:\\glypher.ctl\r\n"
        "  A          X:\\BBS\\GLYPHER.CTL\r\n"
        "  A          X:\\BBS\\Data\\Glypher1.Ctl\r\n";
    EXPECT_EQ(run("/C attrib X:\\glypher*.ctl/s").output, all);
    EXPECT_EQ(run("/C attrib x:\\GLYPHER*.CTL/S").output, all);
    EXPECT_EQ(run("/C ATTRIB /s X:\\glypher*.ctl").output, all);
    EXPECT_EQ(run("/C attrib X:\\glypher*.ctl").output, "  A          X:\\glypher.ctl\r\n");
    EXPECT_EQ(run("/C attrib ..\\glypher*.ctl").output, "  A          X:\\BBS\\GLYPHER.CTL\r\n");
    EXPECT_EQ(run("/C attrib \\bbs\\data\\*").output, "  A          X:\\BBS\\Data\\Glypher1.Ctl\r\n");
}

TEST_F(PosixInterpreterHostTest, AttribFindsNothingWhereNoFileOrDirectoryOrDriveMatches) {
    tree.write("glypher.ctl", "");
    struct Case {
        std::string tail;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"/C attrib X:\\none*.ctl/s", "File not found - X:\\none*.ctl\r\n"},
        {"/C attrib X:\\nodir\\*.ctl", "File not found - X:\\nodir\\*.ctl\r\n"},
        {"/C attrib Q:\\*.ctl/s", "File not found - Q:\\*.ctl\r\n"},
    };
    for (const auto& c : cases) {
        const Ran ran = run(c.tail);
        EXPECT_EQ(ran.output, c.output) << c.tail;
        EXPECT_EQ(ran.code, 1) << c.tail;
    }
}

TEST_F(PosixInterpreterHostTest, RedirectionCreatesOrTruncatesTheFileInTheWorkingDirectory) {
    Ran ran = run("/C cd>drv");
    EXPECT_EQ(ran.output, "");
    EXPECT_EQ(tree.read("BBS/Data/drv"), "X:\\BBS\\Data\r\n");

    tree.write("glypher.ctl", "");
    tree.write("BBS/Data/WHERE.CTL", std::string(300, 'x'));
    ran = run("/C attrib X:\\glypher*.ctl/s > where.ctl");
    EXPECT_EQ(ran.output, "");
    EXPECT_EQ(tree.read("BBS/Data/WHERE.CTL"), "  A          X:\\glypher.ctl\r\n");
    EXPECT_FALSE(tree.exists("BBS/Data/where.ctl"));
}

TEST_F(PosixInterpreterHostTest, RedirectionRefusesAnythingButAnOrdinaryWritableFile) {
    tree.write("victim", "keep");
    tree.symlink(tree.path("victim"), "BBS/Data/drv");
    tree.symlink(tree.path("absent"), "BBS/Data/dangling");
    tree.mkdir("BBS/Data/folder");
    tree.write("BBS/Data/locked", "locked");
    tree.makeReadOnly("BBS/Data/locked");
    for (const std::string target : {"drv", "dangling", "folder", "locked", "nodir\\drv", ""}) {
        const Ran ran = run("/C cd>" + target);
        EXPECT_EQ(ran.errors, "File creation error\r\n") << target;
        EXPECT_EQ(ran.output, "") << target;
        EXPECT_EQ(ran.code, 1) << target;
    }
    EXPECT_EQ(tree.read("victim"), "keep");
    EXPECT_FALSE(tree.exists("absent"));
    EXPECT_EQ(tree.read("BBS/Data/locked"), "locked");
}

}  // namespace
}  // namespace glypher::platform

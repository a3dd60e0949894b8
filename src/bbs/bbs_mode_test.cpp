/*
 * Runs the choice of BBS package, the building of the configuration path and the presence check
 * against a fake platform. An end screen leaves by throwing RunEnded, so tests that expect one
 * catch it and then read the fake display, while tests of other failures look for a run error
 * code. The presence tests put a path straight into the state and so do not depend on
 * buildBbsConfigPath.
 */
#include "bbs_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fake_platform.h"
#include "run_ended.h"
#include "run_error.h"
#include "run_error_test_support.h"

namespace glypher {
namespace {

using platform::DosError;
using platform::HostOperation;

// Members are built in the order declared: files and screen take parts of fake, and screens takes
// screen, so fake must stay first and screen before screens.
class BbsModeTest : public ::testing::Test {
protected:
    platform::FakePlatform fake;
    FileServices files{fake.fileSystem, fake.childPrograms, fake.environment, false,
                       [](std::string_view) {}};
    TextScreen screen{fake.display, fake.console};
    Screens screens{screen};
    RunState state;

    void check(BbsMode mode, const std::string& path) {
        state.bbsConfigPath = path;
        checkBbsConfigPresent(state, mode, files, screens);
    }
    // True when the check ended in a screen. Only RunEnded is caught: an exception of another type
    // passes through and fails the calling test instead of counting as a screen.
    bool endsWithScreen(BbsMode mode, const std::string& path) {
        try {
            check(mode, path);
        } catch (const RunEnded&) {
            return true;
        }
        return false;
    }
};

TEST_F(BbsModeTest, RemoteAccessWinsWheneverItsDirectoryIsSet) {
    struct Case {
        std::string raDir;
        std::string proboardDir;
        BbsMode expected;
    };
    const Case cases[] = {
        {"D:\\RA", "", BbsMode::remoteAccess},
        {"D:\\RA", "D:\\PB", BbsMode::remoteAccess},
        {" ", "D:\\PB", BbsMode::remoteAccess},  // blanks count as set
        {"", "D:\\PB", BbsMode::proBoard},
        {"", " ", BbsMode::proBoard},
    };
    // One state serves all rows, so both directories are set each time; one left from the row
    // before could change the choice.
    for (const auto& c : cases) {
        state.raDir = c.raDir;
        state.proboardDir = c.proboardDir;
        EXPECT_EQ(chooseBbsMode(state, screens), c.expected) << "RA=" << c.raDir << " PROBOARD=" << c.proboardDir;
    }
}

TEST_F(BbsModeTest, NeitherDirectoryEndsWithTheEnvironmentNotSetScreen) {
    // A fresh state has both directories empty, so neither return is reached and the screen's
    // throw ends the call.
    EXPECT_THROW(chooseBbsMode(state, screens), RunEnded);
    // The text is matched letter for letter, so it must change together with the screen, but it
    // may start at any column of the row.
    EXPECT_NE(fake.display.rowText(5).find("RA or PROBOARD enviroment not set in AUTOEXEC.BAT file"),
              std::string::npos);
}

TEST_F(BbsModeTest, ConfigPathsFollowEachPackagesBackslashRule) {
    struct Case {
        BbsMode mode;
        std::string dir;
        std::string expected;
    };
    // RemoteAccess adds a backslash regardless, so "D:\RA\" gives two in a row. ProBoard adds one
    // only when the last character is not a backslash: "D:\PB\" stays as it is, but "D:/PB/" gets
    // one, since a forward slash does not count.
    const Case cases[] = {
        {BbsMode::remoteAccess, "D:\\RA", "D:\\RA\\CONFIG.RA"},
        {BbsMode::remoteAccess, "D:\\RA\\", "D:\\RA\\\\CONFIG.RA"},
        {BbsMode::remoteAccess, "D:/RA/", "D:/RA/\\CONFIG.RA"},
        {BbsMode::proBoard, "D:\\PB", "D:\\PB\\CONFIG.PRO"},
        {BbsMode::proBoard, "D:\\PB\\", "D:\\PB\\CONFIG.PRO"},
        {BbsMode::proBoard, "\\", "\\CONFIG.PRO"},
        {BbsMode::proBoard, "D:/PB/", "D:/PB/\\CONFIG.PRO"},
        {BbsMode::proBoard, " D:\\PB ", " D:\\PB \\CONFIG.PRO"},
    };
    for (const auto& c : cases) {
        // With a new state the other package's directory is empty, so a path built from the wrong
        // one would show.
        state = RunState{};
        (c.mode == BbsMode::remoteAccess ? state.raDir : state.proboardDir) = c.dir;
        buildBbsConfigPath(state, c.mode);
        EXPECT_EQ(state.bbsConfigPath, c.expected) << c.dir;
    }
}

TEST_F(BbsModeTest, PresentConfigFilesPassUnchanged) {
    fake.fileSystem.addFile("C:\\RA\\CONFIG.RA", "R");
    // 0x1A is the DOS end-of-file mark. One letter stands before it, so the file is not at its end
    // when opened and passes.
    fake.fileSystem.addFile("C:\\PB\\CONFIG.PRO", std::string("P\x1A", 2));
    fake.fileSystem.addFile("C:\\RO\\CONFIG.PRO", "P");
    fake.fileSystem.setReadOnly("C:\\RO\\CONFIG.PRO");  // only read here, so it passes
    check(BbsMode::remoteAccess, "C:\\RA\\CONFIG.RA");
    check(BbsMode::proBoard, "C:\\PB\\CONFIG.PRO");
    check(BbsMode::proBoard, "C:\\RO\\CONFIG.PRO");
    // The RemoteAccess probe may create the file, so what an existing one holds must be shown to
    // survive it.
    EXPECT_EQ(fake.fileSystem.contents("C:\\RA\\CONFIG.RA"), "R");
    EXPECT_EQ(fake.fileSystem.contents("C:\\PB\\CONFIG.PRO"), std::string("P\x1A", 2));
    EXPECT_FALSE(files.channelOpen());
    EXPECT_EQ(fake.fileSystem.openHandleCount(), 0);
}

TEST_F(BbsModeTest, EmptyOrEndMarkedConfigFilesGiveTheMissingScreen) {
    struct Case {
        BbsMode mode;
        std::string contents;
        std::string_view message;
    };
    // A mark as the first byte ends the file at once, so the text after it counts for nothing. The
    // literal is split because B is a hex digit and would otherwise be read as part of the \x
    // escape.
    const Case cases[] = {
        {BbsMode::remoteAccess, "", " CONFIG.RA file missing!!!"},
        {BbsMode::remoteAccess, std::string("\x1A" "BBS name", 9), " CONFIG.RA file missing!!!"},
        {BbsMode::proBoard, "", " CONFIG.PRO file missing!!!"},
        {BbsMode::proBoard, std::string("\x1A" "Sysop", 6), " CONFIG.PRO file missing!!!"},
    };
    int number = 0;
    for (const auto& c : cases) {
        // Each row has its own directory, BBS1 to BBS4, so no file carries over. The bare name
        // CONFIG shows that the message follows the mode and not the path.
        const std::string path = "C:\\BBS" + std::to_string(++number) + "\\CONFIG";
        fake.fileSystem.addFile(path, c.contents);
        fake.display.clear(0x07);  // so that each row's screen is its own, not the row's before
        EXPECT_TRUE(endsWithScreen(c.mode, path));
        EXPECT_EQ(fake.display.rowText(2).substr(0, c.message.size()), c.message);
        EXPECT_EQ(fake.fileSystem.contents(path), c.contents);
        // The ProBoard check has to close its channel before it shows the screen, as the screen's
        // throw skips whatever follows.
        EXPECT_FALSE(files.channelOpen());
    }
}

TEST_F(BbsModeTest, MissingConfigRaIsLeftBehindEmpty) {
    // The probe creates the file but not its directory; without this line the result would be
    // pathNotFound, as in the C:\NONE row further down.
    fake.fileSystem.addDirectory("C:\\RA");
    EXPECT_TRUE(endsWithScreen(BbsMode::remoteAccess, "C:\\RA\\CONFIG.RA"));
    EXPECT_EQ(fake.display.rowText(2).substr(0, 26), " CONFIG.RA file missing!!!");
    EXPECT_TRUE(fake.fileSystem.exists("C:\\RA\\CONFIG.RA"));
    EXPECT_EQ(fake.fileSystem.contents("C:\\RA\\CONFIG.RA"), "");
}

TEST_F(BbsModeTest, MissingConfigProCreatesNothing) {
    fake.fileSystem.addDirectory("C:\\PB");
    EXPECT_TRUE(endsWithScreen(BbsMode::proBoard, "C:\\PB\\CONFIG.PRO"));
    EXPECT_EQ(fake.display.rowText(2).substr(0, 27), " CONFIG.PRO file missing!!!");
    EXPECT_TRUE(fake.fileSystem.files().empty());
    // The log is searched too, because a file created and then deleted would leave files() empty.
    // rfind from position 0 matches only at the start of an entry.
    for (const auto& entry : fake.fileSystem.log) {
        EXPECT_EQ(entry.rfind("create", 0), std::string::npos) << entry;
    }
}

TEST_F(BbsModeTest, OtherFailuresGoToTheErrorReport) {
    fake.fileSystem.addFile("C:\\RO\\CONFIG.RA", "R");
    // Read-only stops the RemoteAccess probe, although a read-only CONFIG.PRO passes.
    fake.fileSystem.setReadOnly("C:\\RO\\CONFIG.RA");
    fake.fileSystem.addDirectory("C:\\DIR\\CONFIG.PRO");
    fake.fileSystem.addFile("C:\\HELD\\CONFIG.PRO", "P");
    fake.fileSystem.injectFailure("C:\\HELD\\CONFIG.PRO", HostOperation::open, DosError::sharingViolation);
    struct Case {
        BbsMode mode;
        std::string path;
        RunErrorCode expected;
    };
    const Case cases[] = {
        {BbsMode::remoteAccess, "C:\\NONE\\CONFIG.RA", RunErrorCode::pathNotFound},
        {BbsMode::proBoard, "C:\\NONE\\CONFIG.PRO", RunErrorCode::pathNotFound},
        {BbsMode::remoteAccess, "C:\\RO\\CONFIG.RA", RunErrorCode::pathFileAccessError},
        {BbsMode::proBoard, "C:\\DIR\\CONFIG.PRO", RunErrorCode::pathFileAccessError},
        {BbsMode::proBoard, "C:\\HELD\\CONFIG.PRO", RunErrorCode::permissionDenied},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(raisesRunError(c.expected, [&] { check(c.mode, c.path); })) << c.path;
        // The rows share one FileServices, and a throw from the open skips the check's own
        // closeChannel.
        files.closeChannel();
    }
    EXPECT_FALSE(fake.fileSystem.exists("C:\\NONE\\CONFIG.RA"));
    EXPECT_EQ(fake.fileSystem.contents("C:\\RO\\CONFIG.RA"), "R");
}

}  // namespace
}  // namespace glypher

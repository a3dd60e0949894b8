#include "control_file_location.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos_names.h"
#include "fake_platform.h"
#include "run_ended.h"
#include "run_error.h"
#include "run_error_test_support.h"

namespace glypher {
namespace {

constexpr std::string_view controlContents = "CHARACTERS PQR\r\nCYCLE Y\r\n";

// An in-memory DOS drive in which the command interpreter runs the two commands of
// the search: "cd" writes cdOutput into the file its output is redirected to, "attrib"
// writes the listing into its own. Without a fixed listing, "attrib" lists every
// GLYPHER*.CTL file of the fake in the MS-DOS 5 layout (attribute in column 3, path
// from column 14).
struct World {
    explicit World(std::string currentDirectory = "C:\\", std::string cdLine = "C:\\\r\n")
        : fileSystem(std::move(currentDirectory)), cdOutput(std::move(cdLine)) {
        childPrograms.handler = [this](const std::string&, const std::string& tail) {
            platform::Result<platform::ChildPrograms::Outcome> result;
            result.error = startFailure;
            if (startFailure != platform::DosError::none) return result;
            const std::string target = tail.substr(tail.find('>') + 1);
            if (tail.starts_with("/C cd>")) {
                if (cdOutput) fileSystem.addFile(target, *cdOutput);
            } else if (tail.starts_with("/C attrib ") && writeListing) {
                fileSystem.addFile(target, listing ? *listing : listControlFiles());
            }
            return result;
        };
    }

    std::string listControlFiles() const {
        std::string text;
        for (const std::string& path : fileSystem.files()) {
            const std::string name = platform::upperAscii(path.substr(path.find_last_of('\\') + 1));
            if (name.starts_with("GLYPHER") && name.ends_with(".CTL")) {
                text += "  A          " + path + "\r\n";
            }
        }
        return text;
    }

    void locate() { locateControlFile(state, *files, screens); }
    void search() { searchControlFile(state, *files, screens); }
    // The run is over, however it ended.
    void endRun() { files.reset(); }

    std::vector<std::string> commandTails() const {
        std::vector<std::string> tails;
        for (const auto& call : childPrograms.calls) tails.push_back(call.tail);
        return tails;
    }

    void expectMissingControlFileScreen() {
        EXPECT_THROW(locate(), RunEnded);
        EXPECT_EQ(display.rowText(5).substr(0, 26), " GLYPHER.CTL FILE MISSING ");
        EXPECT_NE(console.output.find('\x07'), std::string::npos);
        expectNoTemporaryFiles();
    }

    void expectNoTemporaryFiles() {
        EXPECT_FALSE(fileSystem.exists("drv"));
        EXPECT_FALSE(fileSystem.exists("where.ctl"));
        EXPECT_FALSE(files->channelOpen());
    }

    platform::FakeFileSystem fileSystem;
    platform::FakeChildPrograms childPrograms;
    platform::FakeEnvironment environment;
    platform::FakeDisplay display;
    platform::FakeConsole console;
    TextScreen screen{display, console};
    Screens screens{screen};
    std::optional<FileServices> files{std::in_place, fileSystem, childPrograms, environment, false,
                                      [](std::string_view) {}};
    RunState state;

    std::optional<std::string> cdOutput;
    std::optional<std::string> listing;
    bool writeListing = true;
    platform::DosError startFailure = platform::DosError::none;
};

TEST(ControlFileLocation, ControlFileInTheCurrentDirectoryNeedsNoSearch) {
    World world;
    world.fileSystem.addFile("C:\\glypher.ctl", controlContents);
    world.locate();
    EXPECT_EQ(world.state.controlPath, "glypher.ctl");
    EXPECT_TRUE(world.childPrograms.calls.empty());
    EXPECT_EQ(world.fileSystem.contents("C:\\glypher.ctl"), controlContents);
    EXPECT_FALSE(world.files->channelOpen());
}

TEST(ControlFileLocation, NamedDirectoryAlwaysGetsABackslash) {
    struct Case {
        std::string controlDir;
        std::string controlPath;
    };
    for (const Case& named : {Case{"E:\\BBS", "E:\\BBS\\glypher.ctl"}, Case{"E:\\BBS\\", "E:\\BBS\\\\glypher.ctl"}}) {
        World world;
        world.fileSystem.addFile("E:\\BBS\\glypher.ctl", controlContents);
        world.fileSystem.addFile("C:\\glypher.ctl", controlContents);
        world.state.controlDir = named.controlDir;
        world.locate();
        EXPECT_EQ(world.state.controlPath, named.controlPath);
        EXPECT_EQ(world.state.controlDir, named.controlDir);
        EXPECT_TRUE(world.childPrograms.calls.empty());
    }
}

TEST(ControlFileLocation, NamedDirectoryThatDoesNotExistIsPathNotFoundWithoutSearch) {
    World world;
    world.fileSystem.addFile("C:\\glypher.ctl", controlContents);
    world.state.controlDir = "C:\\NOWHERE";
    EXPECT_TRUE(raisesRunError(RunErrorCode::pathNotFound, [&] { world.locate(); }));
    EXPECT_TRUE(world.childPrograms.calls.empty());
    EXPECT_FALSE(world.fileSystem.isDirectory("C:\\NOWHERE"));
}

TEST(ControlFileLocation, AbsentControlFileIsDeletedAndTheDriveSearched) {
    const std::optional<std::string> missing;
    for (const std::optional<std::string>& before :
         {missing, std::optional<std::string>(""), std::optional<std::string>("\x1a" "CHARACTERS AB\r\n")}) {
        World world;
        if (before) world.fileSystem.addFile("C:\\glypher.ctl", *before);
        world.fileSystem.addFile("C:\\BBS\\DATA\\GLYPHER.CTL", controlContents);
        world.locate();
        EXPECT_EQ(world.state.controlPath, "C:\\BBS\\DATA\\GLYPHER.CTL");
        EXPECT_FALSE(world.fileSystem.exists("C:\\glypher.ctl"));
        EXPECT_EQ(world.commandTails(),
                  (std::vector<std::string>{"/C cd>drv", "/C attrib C:\\glypher*.ctl/s>where.ctl"}));
        world.expectNoTemporaryFiles();
    }
}

// A drive that no one bound is the host's root: it is never searched, whatever it holds,
// and the empty file the presence test made there goes all the same.
TEST(ControlFileLocation, AnUnboundCurrentDriveIsNotSearched) {
    for (const bool named : {false, true}) {
        World world;
        world.fileSystem.currentDriveIsBound = false;
        world.fileSystem.addFile("C:\\SOMEONE\\GLYPHER.CTL", controlContents);
        world.fileSystem.addDirectory("C:\\BBS");
        if (named) world.state.controlDir = "C:\\BBS";
        world.expectMissingControlFileScreen();
        EXPECT_TRUE(world.childPrograms.calls.empty());
        EXPECT_EQ(world.fileSystem.files(), std::vector<std::string>{"C:\\SOMEONE\\GLYPHER.CTL"});
    }
}

TEST(ControlFileLocation, SearchCoversTheCurrentDriveAndForgetsTheNamedDirectory) {
    World world("D:\\BBS", "D:\\BBS\r\n");
    world.fileSystem.addDirectory("E:\\BBS");
    world.fileSystem.addFile("D:\\RA\\Glypher.ctl", controlContents);
    world.state.controlDir = "E:\\BBS";
    world.locate();
    EXPECT_EQ(world.commandTails()[1], "/C attrib D:\\glypher*.ctl/s>where.ctl");
    EXPECT_EQ(world.state.controlPath, "D:\\RA\\Glypher.ctl");
    EXPECT_EQ(world.state.controlDir, "");
    EXPECT_FALSE(world.fileSystem.exists("E:\\BBS\\glypher.ctl"));
    world.expectNoTemporaryFiles();
}

TEST(ControlFileLocation, SearchCommandTakesTheFirstTwoCharactersOfTheDriveLine) {
    struct Case {
        std::string cdOutput;
        std::string command;
    };
    for (const Case& drive : {Case{"D:\\BBS\r\n", "attrib D:\\glypher*.ctl/s>where.ctl"},
                              Case{"C:\r\nE:\\OTHER\r\n", "attrib C:\\glypher*.ctl/s>where.ctl"},
                              Case{"D\r\n", "attrib D\\glypher*.ctl/s>where.ctl"},
                              Case{"\r\n", "attrib \\glypher*.ctl/s>where.ctl"},
                              Case{"c:\\lower", "attrib c:\\glypher*.ctl/s>where.ctl"}}) {
        World world("C:\\", drive.cdOutput);
        world.listing = "  A          C:\\X\\GLYPHER.CTL\r\n";
        world.search();
        EXPECT_EQ(world.commandTails(), (std::vector<std::string>{"/C cd>drv", "/C " + drive.command}));
        EXPECT_EQ(world.state.controlPath, "C:\\X\\GLYPHER.CTL");
        world.expectNoTemporaryFiles();
    }
}

TEST(ControlFileLocation, FoundPathIsTheFirstMatchingLineLessItsAttributeColumns) {
    struct Case {
        std::string listing;
        std::string controlPath;
    };
    for (const Case& found : {
             Case{"  A          C:\\B\\GLYPHER.CTL\r\n", "C:\\B\\GLYPHER.CTL"},
             Case{"  A          c:\\b\\glypher.ctl\r\n", "c:\\b\\glypher.ctl"},
             Case{"12345678C:\\B\\Glypher.Ctl\r\n", "C:\\B\\Glypher.Ctl"},
             Case{"  A  SHR\t  C:\\B\\GLYPHER.CTL\r\n", "\t  C:\\B\\GLYPHER.CTL"},
             Case{"File not found - C:\\glypher*.ctl\r\n"
                  "LYPHER.CTL\r\n"
                  "  A          C:\\A\\GLYPHER1.CTL\r\n"
                  "  A          C:\\A\\GLYPHER.CTL \r\n"
                  "  A          C:\\B\\GLYPHER.CTL\r\n"
                  "  A          C:\\C\\GLYPHER.CTL\r\n",
                  "C:\\B\\GLYPHER.CTL"},
         }) {
        World world;
        world.state.controlDir = "E:\\BBS";
        world.listing = found.listing;
        world.search();
        EXPECT_EQ(world.state.controlPath, found.controlPath);
        EXPECT_EQ(world.state.controlDir, "");
        world.expectNoTemporaryFiles();
    }
}

// The attrib of each Windows: the layouts of XP (every letter within the first eight
// columns) are the DOS form; those of 7 and 10/11 put letters past the eighth column.
TEST(ControlFileLocation, ListingLinesOfEveryAttribLayoutGiveThePathFromItsDrive) {
    struct Case {
        const char* layout;
        std::string_view line;
        std::string_view path;
    };
    const Case cases[] = {
        {"MS-DOS 5", "  A  SHR     C:\\BBS\\GLYPHER.CTL", "C:\\BBS\\GLYPHER.CTL"},
        {"XP", "A          C:\\BBS\\GLYPHER.CTL", "C:\\BBS\\GLYPHER.CTL"},
        {"XP", "A    SHR   C:\\Program Files\\BBS\\glypher.ctl", "C:\\Program Files\\BBS\\glypher.ctl"},
        {"7", "A            I  C:\\BBS\\GLYPHER.CTL", "C:\\BBS\\GLYPHER.CTL"},
        {"7", "A    SHR     I  D:\\MY BBS\\I  C:\\GLYPHER.CTL", "D:\\MY BBS\\I  C:\\GLYPHER.CTL"},
        {"7", "             I  c:\\bbs\\glypher.ctl", "c:\\bbs\\glypher.ctl"},
        {"10/11", "A                    C:\\BBS\\GLYPHER.CTL", "C:\\BBS\\GLYPHER.CTL"},
        {"10/11", "A             I       C:\\BBS\\GLYPHER.CTL", "C:\\BBS\\GLYPHER.CTL"},
        {"10/11", "A        O    I  P    C:\\Users\\Sysop\\OneDrive\\GLYPHER.CTL",
         "C:\\Users\\Sysop\\OneDrive\\GLYPHER.CTL"},
        {"10/11", "A    SH  OI       U   E:\\GLYPHER.CTL", "E:\\GLYPHER.CTL"},
        // No drive after the letters, or something else than letters: as before.
        {"other", "A            I  \\\\SERVER\\BBS\\GLYPHER.CTL", "I  \\\\SERVER\\BBS\\GLYPHER.CTL"},
        {"other", "A        in  C:\\BBS\\GLYPHER.CTL", "in  C:\\BBS\\GLYPHER.CTL"},
        {"other", "A        I\tC:\\BBS\\GLYPHER.CTL", "I\tC:\\BBS\\GLYPHER.CTL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + ": " + std::string(c.line));
        EXPECT_TRUE(namesControlFile(c.line));
        EXPECT_EQ(listedPath(c.line), c.path);

        World world;
        world.listing = std::string(c.line) + "\r\n";
        world.search();
        EXPECT_EQ(world.state.controlPath, c.path);
    }
}

TEST(ControlFileLocation, FirstOfTwoMatchesWinsAndTheSecondIsNeverLookedAt) {
    World world;
    world.fileSystem.addFile("C:\\A\\GLYPHER.CTL", controlContents);
    world.fileSystem.addFile("C:\\B\\GLYPHER.CTL", controlContents);
    world.locate();
    EXPECT_EQ(world.state.controlPath, "C:\\A\\GLYPHER.CTL");
    for (const std::string& entry : world.fileSystem.log) {
        EXPECT_EQ(entry.find("C:\\B\\"), std::string::npos) << entry;
    }
    world.expectNoTemporaryFiles();
}

TEST(ControlFileLocation, EmptyFirstMatchIsDeletedAndAnotherPassFindsTheNext) {
    World world;
    world.fileSystem.addFile("C:\\A\\GLYPHER.CTL", "");
    world.fileSystem.addFile("C:\\B\\GLYPHER.CTL", controlContents);
    world.locate();
    EXPECT_EQ(world.state.controlPath, "C:\\B\\GLYPHER.CTL");
    EXPECT_FALSE(world.fileSystem.exists("C:\\A\\GLYPHER.CTL"));
    EXPECT_EQ(world.childPrograms.calls.size(), 4u);
    world.expectNoTemporaryFiles();
}

TEST(ControlFileLocation, NoMatchingLineEndsWithTheMissingControlFileScreen) {
    for (const std::string& noMatch : {std::string(), std::string("  A          C:\\A\\GLYPHER1.CTL\r\n")}) {
        World world;
        world.listing = noMatch;
        world.fileSystem.addFile("C:\\glypher.ctl", "");
        world.expectMissingControlFileScreen();
        EXPECT_FALSE(world.fileSystem.exists("C:\\glypher.ctl"));
    }
}

TEST(ControlFileLocation, ListingThatRepeatsAPathEndsAfterAFewPasses) {
    // A path that begins inside the attribute columns gives the same shortened name
    // on every pass.
    World world;
    world.fileSystem.addFile("C:\\BBS\\GLYPHER.CTL", controlContents);
    world.listing = "A C:\\BBS\\GLYPHER.CTL\r\n";
    world.expectMissingControlFileScreen();
    EXPECT_EQ(world.childPrograms.calls.size(), 16u);  // eight passes of two commands
    EXPECT_FALSE(world.fileSystem.exists("C:\\GLYPHER.CTL"));
    EXPECT_EQ(world.fileSystem.contents("C:\\BBS\\GLYPHER.CTL"), controlContents);
}

// The listing files stand, empty, before their commands run: a command that writes
// nothing leaves an empty file, and the run removes it however it ends.
TEST(ControlFileLocation, CommandsThatWriteNothingLeaveEmptyListingsThatTheRunRemoves) {
    World noDrive("C:\\", "");
    noDrive.cdOutput.reset();
    EXPECT_TRUE(raisesRunError(RunErrorCode::inputPastEndOfFile, [&] { noDrive.locate(); }));
    EXPECT_TRUE(noDrive.fileSystem.exists("drv"));
    noDrive.endRun();
    EXPECT_FALSE(noDrive.fileSystem.exists("drv"));
    EXPECT_FALSE(noDrive.fileSystem.exists("glypher.ctl"));  // the empty one the presence test made

    World noListing;
    noListing.writeListing = false;
    noListing.expectMissingControlFileScreen();
    noListing.endRun();
    EXPECT_TRUE(noListing.fileSystem.files().empty());
}

// A name in the current directory that is taken, in any case and by anything, is
// neither written nor deleted: the listing goes to a fresh name, which the command
// text names, and concurrent runs that take the usual names meet no file of another's.
TEST(ControlFileLocation, TakenListingNamesGiveWayToFreshOnes) {
    World world;
    world.fileSystem.addFile("C:\\DRV", "the user's");
    world.fileSystem.addFile("C:\\drv00001", "another run's");
    world.fileSystem.addDirectory("C:\\WHERE.CTL");
    world.fileSystem.addFile("C:\\BBS\\GLYPHER.CTL", controlContents);
    world.locate();
    EXPECT_EQ(world.commandTails(), (std::vector<std::string>{"/C cd>drv00002",
                                                               "/C attrib C:\\glypher*.ctl/s>where001.ctl"}));
    EXPECT_EQ(world.state.controlPath, "C:\\BBS\\GLYPHER.CTL");
    world.endRun();
    EXPECT_EQ(world.fileSystem.contents("C:\\DRV"), "the user's");
    EXPECT_EQ(world.fileSystem.contents("C:\\drv00001"), "another run's");
    EXPECT_TRUE(world.fileSystem.isDirectory("C:\\WHERE.CTL"));
    EXPECT_FALSE(world.fileSystem.exists("C:\\drv00002"));
    EXPECT_FALSE(world.fileSystem.exists("C:\\where001.ctl"));
}

// A run error in the middle of a search ends the run with its listing files removed.
TEST(ControlFileLocation, ARunEndedByAnErrorLeavesNoListingFile) {
    World world;
    world.listing = "  A          C:\\GONE\\GLYPHER.CTL\r\n";
    world.fileSystem.injectFailure("where.ctl", platform::HostOperation::read, platform::DosError::deviceIoError);
    EXPECT_TRUE(raisesRunError(RunErrorCode::deviceIoError, [&] { world.locate(); }));
    EXPECT_TRUE(world.fileSystem.exists("where.ctl"));
    world.endRun();
    EXPECT_TRUE(world.fileSystem.files().empty());
}

TEST(ControlFileLocation, InterpreterThatCannotStartIsARunError) {
    struct Case {
        platform::DosError startFailure;
        RunErrorCode error;
    };
    for (const Case& start : {Case{platform::DosError::insufficientMemory, RunErrorCode::outOfMemory},
                              Case{platform::DosError::notAProgram, RunErrorCode::illegalFunctionCall}}) {
        World world;
        world.startFailure = start.startFailure;
        EXPECT_TRUE(raisesRunError(start.error, [&] { world.locate(); }));
    }
}

TEST(ControlFileLocation, ReadOnlyControlFileIsAPathFileAccessError) {
    for (const std::string path : {"C:\\glypher.ctl", "C:\\BBS\\GLYPHER.CTL"}) {
        World world;
        world.fileSystem.addFile(path, controlContents);
        world.fileSystem.setReadOnly(path);
        EXPECT_TRUE(raisesRunError(RunErrorCode::pathFileAccessError, [&] { world.locate(); })) << path;
        EXPECT_EQ(world.fileSystem.contents(path), controlContents);
    }
}

// A FIFO or a device under the name, in the current directory or where a listing
// names it, is no control file to wait on or read without end: access is refused.
TEST(ControlFileLocation, AControlFileThatIsNoFileIsAPathFileAccessError) {
    for (const std::string path : {"C:\\glypher.ctl", "C:\\BBS\\GLYPHER.CTL"}) {
        World world;
        world.fileSystem.addDevice(path);
        world.listing = "  A          " + path + "\r\n";
        EXPECT_TRUE(raisesRunError(RunErrorCode::pathFileAccessError, [&] { world.locate(); })) << path;
        world.endRun();
        EXPECT_TRUE(world.fileSystem.files().empty()) << path;
    }
}

TEST(ControlFileLocation, FoundPathInAMissingDirectoryIsPathNotFound) {
    World world;
    world.listing = "  A          C:\\GONE\\GLYPHER.CTL\r\n";
    EXPECT_TRUE(raisesRunError(RunErrorCode::pathNotFound, [&] { world.locate(); }));
    EXPECT_FALSE(world.fileSystem.exists("where.ctl"));
    EXPECT_FALSE(world.fileSystem.isDirectory("C:\\GONE"));
}

}  // namespace
}  // namespace glypher

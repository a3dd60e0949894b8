#include "posix_drives.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "posix_test_support.h"

namespace glypher::platform {
namespace {

using testing::EnvironmentBlock;
using testing::ScopedWorkingDirectory;
using testing::TempTree;

DriveTable::Roots rootsOf(std::initializer_list<std::pair<char, std::string>> bindings) {
    DriveTable::Roots roots;
    for (const auto& [letter, directory] : bindings) {
        roots[static_cast<std::size_t>(letter - 'A')] = directory;
    }
    return roots;
}

TEST(DriveTableTest, CurrentDriveIsTheDeepestDriveHoldingTheWorkingDirectory) {
    struct Case {
        DriveTable::Roots roots;
        std::string workingDirectory;
        char expected;
    };
    const std::vector<Case> cases = {
        {rootsOf({{'C', "/"}, {'Z', "/"}}), "/srv/bbs", 'C'},           // tie: first letter
        {rootsOf({{'C', "/srv/c"}, {'Z', "/"}}), "/srv/bbs", 'Z'},
        {rootsOf({{'C', "/srv"}, {'D', "/srv/bbs"}, {'Z', "/"}}), "/srv/bbs/data", 'D'},
        {rootsOf({{'C', "/srv"}, {'D', "/srv/bbs"}}), "/srv/bbs", 'D'},
        {rootsOf({{'C', "/srv"}, {'D', "/srv/bbsx"}}), "/srv/bbs", 'C'},  // whole names only
        {rootsOf({{'E', "/srv/e"}, {'F', "/srv/f"}}), "/home", 'E'},     // none holds it
        {rootsOf({}), "/home", 'C'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DriveTable::currentDriveFor(c.roots, c.workingDirectory), c.expected)
            << c.workingDirectory;
    }
}

TEST(DriveTableTest, BindsLettersFromTheEnvironment) {
    TempTree tree;
    EnvironmentBlock block({"PATH=/bin", "GLYPHER_DRIVE_X=" + tree.root(), "GLYPHER_DRIVE_Z=",
                            "GLYPHER_DRIVE_y=/tmp", "GLYPHER_DRIVE_X=/elsewhere"});
    const auto environment = block.environment();
    const DriveTable drives(environment);
    EXPECT_EQ(drives.root('X'), tree.root());      // the first binding of a letter counts
    EXPECT_EQ(drives.root('C'), "/");             // C: is the host root unless bound
    EXPECT_FALSE(drives.root('Z').has_value());   // an empty value unbinds
    EXPECT_FALSE(drives.root('Y').has_value());   // lower-case letters bind nothing
    EXPECT_FALSE(drives.root('D').has_value());
}

TEST(DriveTableTest, BindingsAreTakenAsTheKernelNamesTheirDirectories) {
    TempTree tree;
    const std::string base = std::filesystem::canonical(tree.root()).string();
    tree.mkdir("real/BBS");
    tree.mkdir("ab");
    tree.symlink(base + "/real", "link");
    tree.symlink(base + "/real", "a");
    ScopedWorkingDirectory inside(tree.path("real/BBS"));
    struct Case {
        std::string binding;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {base + "/real/BBS", base + "/real/BBS"},  // the working directory itself
        {base + "/real", base + "/real"},          // one that holds it
        {"/", "/"},
        {base + "/link", base + "/real"},          // a link is resolved
        {base + "/link/BBS", base + "/real/BBS"},
        {base + "/real/", base + "/real"},         // so are spellings the kernel does not give
        {base + "//real", base + "/real"},
        {base + "/real/./BBS", base + "/real/BBS"},
        {base + "/ab/../real", base + "/real"},
        {base + "/missing", base + "/missing"},    // kept as written when it cannot be resolved
    };
    for (const auto& c : cases) {
        EnvironmentBlock block({"GLYPHER_DRIVE_D=" + c.binding});
        const auto environment = block.environment();
        EXPECT_EQ(DriveTable(environment).root('D'), c.expected) << c.binding;
    }
    // A prefix of the working directory's name that ends inside a name is no directory
    // on its way: the link "a" is resolved although "ab" begins with it.
    ScopedWorkingDirectory inAb(tree.path("ab"));
    EnvironmentBlock block({"GLYPHER_DRIVE_D=" + base + "/a"});
    const auto environment = block.environment();
    EXPECT_EQ(DriveTable(environment).root('D'), base + "/real");
}

TEST(DriveTableTest, DosboxMountsBindUnderTheEntriesAndTheReportSaysFromWhere) {
    TempTree tree;
    tree.mkdir("c");
    tree.mkdir("d");
    tree.mkdir("e");
    const std::string base = std::filesystem::canonical(tree.root()).string();
    tree.write("dosbox.conf", "[autoexec]\nmount c " + base + "/c\nmount d " + base +
                                   "/d\nimgmount f disk.img\nmount g\n");
    const std::string conf = tree.path("dosbox.conf");
    EnvironmentBlock block({"GLYPHER_DOSBOX=" + conf, "GLYPHER_DRIVE_D=" + base + "/e", "GLYPHER_DRIVE_q=/tmp",
                            "GLYPHER_DRIVE_M=" + base + "/missing"});
    const auto environment = block.environment();
    const DriveTable drives(environment);
    EXPECT_EQ(drives.root('C'), base + "/c");
    EXPECT_EQ(drives.root('D'), base + "/e");  // the entry wins
    const SetupReport::DriveReport report = drives.report();
    ASSERT_EQ(report.drives.size(), 4u);
    EXPECT_EQ(report.drives[0].origin, conf + " line 2");
    EXPECT_EQ(report.drives[1].origin, "GLYPHER_DRIVE_D");
    EXPECT_EQ(report.drives[2].letter, 'M');
    EXPECT_FALSE(report.drives[2].exists);
    EXPECT_EQ(report.drives[3].origin, "the default");
    EXPECT_TRUE(report.drives[3].exists);
    EXPECT_EQ(report.warnings, (std::vector<std::string>{
        "GLYPHER_DRIVE_q=/tmp: not used, a binding is GLYPHER_DRIVE_ with one upper-case letter A to Z "
        "(GLYPHER_DRIVE_C=/srv/bbs)",
        conf + " line 5: not a mount of a drive letter on one directory (\"mount C /path\", the path in double "
               "quotes when it holds blanks): mount g",
        "drive M: (GLYPHER_DRIVE_M) is " + base + "/missing, which is no directory"}));
    EXPECT_EQ(report.notes, (std::vector<std::string>{
        "GLYPHER_DRIVE_D wins over " + conf + " line 3",
        conf + " line 4: skipped, a disk image is no host directory: imgmount f disk.img"}));
}

TEST(DriveTableTest, AnUnreadableDosboxConfigurationBindsNothing) {
    EnvironmentBlock block({"GLYPHER_DOSBOX=/nonexistent/dosbox.conf"});
    const auto environment = block.environment();
    const DriveTable drives(environment);
    EXPECT_EQ(drives.root('C'), "/");
    EXPECT_EQ(drives.report().warnings,
              (std::vector<std::string>{"GLYPHER_DOSBOX=/nonexistent/dosbox.conf: cannot be read; no drive is taken from it"}));
}

// A FIFO would hold the run before it starts, /dev/zero would fill its memory: neither
// is read, and a file larger than any configuration is not taken either.
TEST(DriveTableTest, ADosboxConfigurationThatIsNoRegularFileOrTooLargeBindsNothing) {
    TempTree tree;
    tree.mkdir("d");
    tree.makeFifo("fifo.conf");
    tree.symlink("/dev/zero", "zero.conf");
    tree.write("large.conf", "[autoexec]\nmount d " + tree.path("d") + "\n" + std::string(1 << 20, '#'));
    const std::pair<std::string, std::string> cases[] = {
        {"fifo.conf", "is no regular file"},
        {"zero.conf", "is no regular file"},
        {"large.conf", "is larger than 1 MiB, which no DOSBox configuration is"},
    };
    for (const auto& [name, why] : cases) {
        const std::string conf = tree.path(name);
        EnvironmentBlock block({"GLYPHER_DOSBOX=" + conf});
        const auto environment = block.environment();
        const DriveTable drives(environment);
        EXPECT_FALSE(drives.root('D').has_value()) << name;
        EXPECT_EQ(drives.report().warnings,
                  (std::vector<std::string>{"GLYPHER_DOSBOX=" + conf + ": " + why + "; no drive is taken from it"}));
    }
    // Smaller, the same file binds its drive.
    tree.write("large.conf", "[autoexec]\nmount d " + tree.path("d") + "\n" + std::string(1000, '#'));
    EnvironmentBlock block({"GLYPHER_DOSBOX=" + tree.path("large.conf")});
    const auto environment = block.environment();
    EXPECT_TRUE(DriveTable(environment).root('D').has_value());
}

TEST(DriveTableTest, CurrentDirectoryIsTheWorkingDirectoryBelowTheDriveRoot) {
    TempTree tree;
    tree.mkdir("BBS/data");
    ScopedWorkingDirectory inside(tree.path("BBS/data"));
    EnvironmentBlock block({"GLYPHER_DRIVE_C=" + tree.root()});
    const auto environment = block.environment();
    const DriveTable drives(environment);
    EXPECT_EQ(drives.currentDrive(), 'C');
    const auto parts = drives.currentDirectoryParts();
    ASSERT_TRUE(parts.ok());
    EXPECT_EQ(parts.value, (std::vector<std::string>{"BBS", "data"}));
}

// Longer than the room first asked for: the directory is asked for again with more.
TEST(DriveTableTest, ALongWorkingDirectoryIsReadWhole) {
    TempTree tree;
    std::string relative;
    std::vector<std::string> expected;
    for (int level = 0; level < 12; ++level) {
        expected.push_back("LEVEL" + std::to_string(level) + std::string(40, 'x'));
        relative += (relative.empty() ? "" : "/") + expected.back();
    }
    tree.mkdir(relative);
    ASSERT_GT(tree.path(relative).size(), 512U);
    ScopedWorkingDirectory inside(tree.path(relative));
    EnvironmentBlock block({"GLYPHER_DRIVE_C=" + tree.root()});
    const auto environment = block.environment();
    const DriveTable drives(environment);
    const auto parts = drives.currentDirectoryParts();
    ASSERT_TRUE(parts.ok());
    EXPECT_EQ(parts.value, expected);
}

TEST(DriveTableTest, ADeletedWorkingDirectoryCannotBeRead) {
    TempTree tree;
    tree.mkdir("gone");
    ScopedWorkingDirectory inside(tree.path("gone"));
    EnvironmentBlock block({"GLYPHER_DRIVE_C=" + tree.root()});
    const auto environment = block.environment();
    const DriveTable drives(environment);
    std::filesystem::remove(tree.path("gone"));
    EXPECT_EQ(drives.currentDirectoryParts().error, DosError::currentDirectoryUnreadable);
}

}  // namespace
}  // namespace glypher::platform

/*
 * Checks directory walks against real trees built in a TempTree, and the reading of mount tables
 * from a text given in the test. Each walk test goes through walkLines, which turns the visits
 * into a list of strings, so one comparison covers which files are found, their DOS spelling,
 * their flags and their order. The trees are made on disk first and every expected list is written
 * out in full.
 */
#include "platform/drive_walk.h"

#include <gtest/gtest.h>

#include "platform/posix_test_support.h"

namespace glypher::platform {
namespace {

using testing::TempTree;

// Adds " H" for hidden and " R" for read-only after the path. The last line "(not opened)" tells a
// directory that could not be opened from one without matches, which gives an empty list. The
// visitor appends without a lock, so it relies on visits that do not overlap.
std::vector<std::string> walkLines(const WalkRequest& request) {
    std::vector<std::string> lines;
    const bool opened = walkDirectory(request, [&](const FoundFile& file) {
        lines.push_back(std::string(file.dosPath) + (file.hidden ? " H" : "") + (file.readOnly ? " R" : ""));
    });
    if (!opened) lines.push_back("(not opened)");
    return lines;
}

TEST(DriveWalkTest, ListsFilesByNameThenWalksSubdirectoriesByName) {
    TempTree tree;
    tree.write("b.ctl", "");
    tree.write("B.ctl", "");
    tree.write("a.txt", "");
    tree.write("sub/z.ctl", "");
    tree.write("sub/deeper/y.ctl", "");
    tree.write("Sub/x.ctl", "");
    tree.write("sub/.dot.ctl", "");
    tree.write("dir.ctl/w.ctl", "");  // a directory named like a match is no match itself
    tree.write("ro/r.ctl", "");
    tree.makeReadOnly("ro/r.ctl");
    tree.symlink(tree.path("sub"), "linked");        // a link to a directory is not entered
    tree.symlink(tree.path("b.ctl"), "link.ctl");    // nor is a link to a file listed
    // Names sort by byte, so capitals come first: B.ctl before b.ctl, and Sub before dir.ctl, ro
    // and sub.
    const std::vector<std::string> expected = {
        "X:\\B.ctl", "X:\\b.ctl", "X:\\Sub\\x.ctl", "X:\\dir.ctl\\w.ctl", "X:\\ro\\r.ctl R",
        "X:\\sub\\.dot.ctl H", "X:\\sub\\z.ctl", "X:\\sub\\deeper\\y.ctl",
    };
    EXPECT_EQ(walkLines({tree.root(), "X:\\", "*.CTL", true}), expected);
    EXPECT_EQ(walkLines({tree.root(), "X:\\", "*.CTL", false}), (std::vector<std::string>{"X:\\B.ctl", "X:\\b.ctl"}));
    // The single "?" stands for one character, so z.ctl and y.ctl match while .dot.ctl does not.
    EXPECT_EQ(walkLines({tree.path("sub"), "X:\\sub", "?.ctl", true}),
              (std::vector<std::string>{"X:\\sub\\z.ctl", "X:\\sub\\deeper\\y.ctl"}));
    EXPECT_EQ(walkLines({tree.path("missing"), "X:\\missing", "*", true}), std::vector<std::string>{"(not opened)"});
}

TEST(DriveWalkTest, ADirectoryOfManyEntriesIsReadWhole) {
    TempTree tree;
    for (int i = 0; i < 3000; ++i) tree.write("big/file-with-a-longish-name-" + std::to_string(i), "");
    tree.write("big/zz.ctl", "");
    tree.write("big/zz/last.ctl", "");
    EXPECT_EQ(walkLines({tree.root(), "X:\\", "*.ctl", true}),
              (std::vector<std::string>{"X:\\big\\zz.ctl", "X:\\big\\zz\\last.ctl"}));
}

TEST(DriveWalkTest, AWideTreeSharedOutAmongThreadsKeepsTheOrderOfOneWalk) {
    TempTree tree;
    tree.write("top.ctl", "");
    std::vector<std::string> expected = {"X:\\top.ctl"};
    for (int i = 0; i < 150; ++i) {
        // 7 and 150 share no factor, so i * 7 % 150 takes each value from 0 to 149 once: d1000,
        // d1007, d1014, and at i = 22 d1004. Four digits throughout make byte order and number
        // order agree.
        const std::string name = std::string("d").append(std::to_string(1000 + i * 7 % 150));  // created out of order
        tree.write(name + "/a/b/deep.ctl", "");
        tree.write(name + "/own.ctl", "");
        tree.write(name + "/z/last.ctl", "");
    }
    for (int i = 0; i < 150; ++i) {
        const std::string name = "X:\\d" + std::to_string(1000 + i);
        expected.push_back(name + "\\own.ctl");
        expected.push_back(name + "\\a\\b\\deep.ctl");
        expected.push_back(name + "\\z\\last.ctl");
    }
    EXPECT_EQ(walkLines({tree.root(), "X:\\", "*.ctl", true}), expected);
}

TEST(DriveWalkTest, FindsThePseudoFileSystemMounts) {
    // The optional fields before " - " number none, one or two here, so the type must be sought
    // after that separator. The octal \040 stands for a space; tmpfs, ext4 and the malformed line
    // yield nothing.
    const std::string mountInfo =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "23 1 0:22 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
        "24 1 0:5 / /dev rw shared:2 master:1 - devtmpfs udev rw\n"
        "25 24 0:23 / /dev/pts rw - devpts devpts rw\n"
        "26 1 0:24 / /run rw - tmpfs tmpfs rw\n"
        "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "28 1 0:25 / /mnt/odd\\040name rw - proc proc rw\n"
        "29 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
        "broken line\n";
    EXPECT_EQ(pseudoFileSystemMounts(mountInfo),
              (std::vector<std::string>{"/proc", "/sys", "/dev", "/dev/pts", "/mnt/odd name", "/sys/fs/cgroup"}));
}

}  // namespace
}  // namespace glypher::platform

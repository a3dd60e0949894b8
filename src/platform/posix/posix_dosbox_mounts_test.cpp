/*
 * Feeds configuration text held in strings to readDosboxMounts and compares the mounts, warnings
 * and notes that come back. One test covers lines that are accepted or passed over, the other
 * those that are refused and reported while the rest still count. Line numbers start at 1 and run
 * over the whole text, section headers included, so a line inserted into a configuration shifts
 * the numbers expected after it.
 */
#include "posix_dosbox_mounts.h"

#include <gtest/gtest.h>

#include <string>

namespace glypher::platform {
namespace {

// Flattens the mounts in the order they stand, so one comparison checks letter, directory, line
// and order together, as in "C=/srv/third@11;".
std::string mountsOf(const DosboxMounts& read) {
    std::string text;
    for (const DosboxMount& mount : read.mounts) {
        text += std::string(1, mount.letter) + "=" + mount.hostDirectory + "@" + std::to_string(mount.line) + ";";
    }
    return text;
}

TEST(DosboxMountsTest, TakesTheMountLinesOfTheAutoexecSection) {
    // The mount of X under [sdl] must leave no trace; the bare mount, c: and cd are passed over
    // without a message.
    const std::string configuration =
        "[sdl]\n"
        "mount x /not/autoexec\n"
        "[AUTOEXEC]\r\n"
        "# a comment\r\n"
        "mount c ~/bbs\r\n"
        "  MOUNT D: \"/srv/with blanks\" -t cdrom -label BBS\r\n"
        "@mount e /srv/e -freesize 100\r\n"
        "mount -t floppy f /srv/f\r\n"
        "mount\r\n"
        "imgmount g /srv/disk.img -t hdd\r\n"
        "c:\r\n"
        "cd \\ra\r\n";
    const DosboxMounts read = readDosboxMounts(configuration, std::string("/home/sysop"));
    EXPECT_EQ(mountsOf(read), "C=/home/sysop/bbs@5;D=/srv/with blanks@6;E=/srv/e@7;F=/srv/f@8;");
    EXPECT_TRUE(read.warnings.empty());
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_EQ(read.notes[0], "line 10: skipped, a disk image is no host directory: imgmount g /srv/disk.img -t hdd");
}

TEST(DosboxMountsTest, NamesTheLinesItCannotUseAndKeepsTheOthers) {
    const std::string configuration =
        "[autoexec]\n"
        "mount c\n"
        "mount c \"/open quote\n"
        "mount cd /srv/cd\n"
        "mount c /srv/a /srv/b\n"
        "mount d ~other/bbs\n"
        "mount e ~/bbs\n"
        "mount c /srv/c\n"
        "mount c /srv/again\n"
        "mount -u c\n"
        "mount c /srv/third\n";
    const DosboxMounts read = readDosboxMounts(configuration, std::nullopt);
    EXPECT_EQ(mountsOf(read), "C=/srv/third@11;");
    ASSERT_EQ(read.warnings.size(), 6u);
    EXPECT_TRUE(read.warnings[0].starts_with("line 2: not a mount of a drive letter")) << read.warnings[0];
    EXPECT_EQ(read.warnings[1], "line 3: a double quote is not closed: mount c \"/open quote");
    EXPECT_TRUE(read.warnings[2].starts_with("line 4: not a mount")) << read.warnings[2];
    EXPECT_TRUE(read.warnings[3].starts_with("line 5: not a mount")) << read.warnings[3];
    EXPECT_EQ(read.warnings[4], "line 6: another user's home directory (~other/bbs) is not looked up: mount d ~other/bbs");
    EXPECT_EQ(read.warnings[5], "line 7: the ~ cannot be expanded, HOME is not set: mount e ~/bbs");
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_EQ(read.notes[0], "line 9: drive C: is mounted already, and DOSBox refuses a second mount");
}

}  // namespace
}  // namespace glypher::platform

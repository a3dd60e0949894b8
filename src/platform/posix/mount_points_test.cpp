/*
 * Checks the mountinfo parser and the mount point tree on literal text and paths, so no real mount
 * is needed. The trees are built from short lists, then either flattened by describe into lines
 * that show order as well as content, or followed by hand with step.
 */
#include "mount_points.h"

#include <gtest/gtest.h>

namespace glypher::platform {
namespace {

TEST(MountPointsTest, ReadsTheMountPointOfEveryWellFormedLine) {
    const std::string mountInfo =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "23 1 0:22 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
        "24 1 0:5 / /dev rw shared:2 master:1 - devtmpfs udev rw\n"
        "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "28 1 0:25 / /mnt/odd\\040name\\011tab\\134 rw - tmpfs x rw\n"
        "29 1 0:26 / /mnt/short\\04 rw - tmpfs x rw\n"
        "broken line\n"
        "30 1 0:27 / /no/separator rw tmpfs x rw\n"
        "31 1 0:28 / /no/type rw -\n"
        "32 1 0:29 / /last rw - nfs4 host:/export rw";  // no line end at the end
    // Three lines drop out: two have no "-", and one ends at its "-" with no type after it. The
    // escape "\04" lacks a digit and stays as written.
    EXPECT_EQ(mountPointsOf(mountInfo),
              (std::vector<std::string>{"/proc", "/sys", "/dev", "/", "/mnt/odd name\ttab\\", "/mnt/short\\04", "/last"}));
    EXPECT_EQ(mountPointsOf(""), std::vector<std::string>{});
}

// The names from the top down to each mount point that the tree holds, with "*"
// after a mount point.
std::vector<std::string> describe(const MountPointTree::Node* node, const std::string& path = "") {
    std::vector<std::string> lines;
    if (node == nullptr) return lines;
    if (node->mountPoint) lines.push_back(path + "*");
    for (const auto& child : node->below) {
        // Depth first, with children in the order they were first added: "/files/net" comes before
        // "/a" because "/files/cd" had already made the "files" node.
        for (auto& line : describe(&child, path + "/" + child.name)) lines.push_back(std::move(line));
    }
    return lines;
}

TEST(MountPointsTest, KeepsTheMountPointsStrictlyBelowTheDirectory) {
    const std::vector<std::string> mounts = {
        "/",          "/srv",         "/srv/bbs",        "/srv/bbs2/x", "/srv/bbs/files/cd",
        "/srv/bbs/a", "/srv/bbs/a/b", "/srv/bbs/files/net", "/srv/bbsnet", "/srv/bbs/p/q/r",
    };
    struct Case {
        std::string directory;
        std::vector<std::string> expected;
    };
    // For "/", the entry "/" is the directory itself and is left out, and "/srv" hides all the
    // others.
    const std::vector<Case> cases = {
        // Mounts inside a mount point are never reached; "/srv/bbs2" is beside, not below.
        {"/srv/bbs", {"/files/cd*", "/files/net*", "/a*", "/p/q/r*"}},
        {"/srv/bbs/files", {"/cd*", "/net*"}},
        {"/srv/bbs/files/cd", {}},
        {"/", {"/srv*"}},
        {"/elsewhere", {}},
    };
    for (const Case& c : cases) {
        const MountPointTree tree(mounts, c.directory);
        EXPECT_EQ(describe(tree.top()), c.expected) << c.directory;
    }
}

TEST(MountPointsTest, StepsFollowTheNamesDownToAMountPoint) {
    const MountPointTree tree({"/bbs/files/cd"}, "/bbs");
    // The nodes belong to tree, so these pointers hold only while it lives.
    const MountPointTree::Node* files = MountPointTree::step(tree.top(), "files");
    ASSERT_NE(files, nullptr);
    EXPECT_FALSE(files->mountPoint);
    const MountPointTree::Node* cd = MountPointTree::step(files, "cd");
    ASSERT_NE(cd, nullptr);
    EXPECT_TRUE(cd->mountPoint);
    EXPECT_EQ(MountPointTree::step(files, "CD"), nullptr);  // host names keep their case
    EXPECT_EQ(MountPointTree::step(tree.top(), "msgs"), nullptr);
    EXPECT_EQ(MountPointTree::step(nullptr, "files"), nullptr);
    EXPECT_EQ(MountPointTree({"/elsewhere"}, "/bbs").top(), nullptr);
}

}  // namespace
}  // namespace glypher::platform

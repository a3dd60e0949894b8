/*
 * Builds small directory trees on disk and checks what one DirectoryReader pass lists from them:
 * names, order and the state of the descriptor. Each test goes through readListing, which calls
 * readOnce for each way of reading, compares the results and hands back the first for the test to
 * check against literal names. Every pass opens the directory anew, so none starts where another
 * stopped.
 */
#include "directory_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "posix_test_support.h"

namespace glypher::platform {
namespace {

using testing::TempTree;

struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> directories;
    bool stillOpen = false;
    bool operator==(const Listing&) const = default;
};

Listing readOnce(const std::string& directory, std::string_view pattern, bool withDirectories, WalkReading reading) {
    OpenDirectory open(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // EXPECT and not ASSERT, which returns without a value and so cannot stand in a function
    // returning a Listing.
    EXPECT_TRUE(open.valid()) << directory;
    // Kept from before the read, so that the check below covers this number as well as the one
    // open holds afterwards.
    const int fd = open.fd();
    DirectoryReader reader(reading);
    reader.read(open, pattern, withDirectories);
    Listing listing;
    for (const std::string_view name : reader.files()) {
        // The walk passes name.data() straight to fstatat, so a zero byte must follow each view.
        EXPECT_EQ(name.data()[name.size()], '\0');
        listing.files.emplace_back(name);
    }
    for (const std::string_view name : reader.directories()) {
        EXPECT_EQ(name.data()[name.size()], '\0');
        listing.directories.emplace_back(name);
    }
    listing.stillOpen = ::fcntl(fd, F_GETFD) != -1 && ::fcntl(open.fd(), F_GETFD) != -1;
    return listing;
}

// The listing read in every way this build can read a directory (on Linux getdents64
// and readdir), which must all agree.
Listing readListing(const std::string& directory, std::string_view pattern, bool withDirectories) {
    const Listing first = readOnce(directory, pattern, withDirectories, everyWalkReading[0]);
    for (const WalkReading reading : everyWalkReading) {
        const Listing listing = readOnce(directory, pattern, withDirectories, reading);
        EXPECT_EQ(listing.files, first.files);
        EXPECT_EQ(listing.directories, first.directories);
        EXPECT_EQ(listing.stillOpen, first.stillOpen);
    }
    return first;
}

TEST(DirectoryReaderTest, ListsMatchingRegularFilesAndSubdirectoriesByName) {
    TempTree tree;
    tree.write("b.ctl", "");
    tree.write("B.ctl", "");
    tree.write("a.txt", "");
    tree.write(".hidden.ctl", "");
    tree.write("sub/inner.ctl", "");
    tree.mkdir("Sub");
    tree.mkdir("dir.ctl");                           // a directory named like a match is no match
    tree.symlink(tree.path("sub"), "linked");        // links are neither directories
    tree.symlink(tree.path("b.ctl"), "link.ctl");    // nor files
    ASSERT_EQ(::mkfifo(tree.path("pipe.ctl").c_str(), 0644), 0);
    // The capitals match b.ctl, so case is ignored in matching but not in sorting: "B" comes
    // before "b", and "Sub" before "dir.ctl". The pattern does not filter subdirectories.
    const Listing all = readListing(tree.root(), "*.CTL", true);
    EXPECT_EQ(all.files, (std::vector<std::string>{".hidden.ctl", "B.ctl", "b.ctl"}));
    EXPECT_EQ(all.directories, (std::vector<std::string>{"Sub", "dir.ctl", "sub"}));
    EXPECT_TRUE(all.stillOpen);
    const Listing filesOnly = readListing(tree.root(), "?.*", false);
    EXPECT_EQ(filesOnly.files, (std::vector<std::string>{"B.ctl", "a.txt", "b.ctl"}));
    EXPECT_EQ(filesOnly.directories, std::vector<std::string>{});
}

TEST(DirectoryReaderTest, ADirectoryOfManyEntriesIsReadWhole) {
    TempTree tree;
    std::vector<std::string> directories;
    for (int i = 0; i < 3000; ++i) tree.write("big/file-with-a-longish-name-" + std::to_string(i), "");
    for (int i = 0; i < 300; ++i) {
        // Counting from 1000 keeps four digits, so creation order is also name order; from 0,
        // "directory-10" would sort before "directory-2".
        directories.push_back("directory-" + std::to_string(1000 + i));
        tree.mkdir("big/" + directories.back());
    }
    tree.write("big/zz.ctl", "");
    const Listing listing = readListing(tree.path("big"), "*.ctl", true);
    EXPECT_EQ(listing.files, std::vector<std::string>{"zz.ctl"});
    EXPECT_EQ(listing.directories, directories);
}

TEST(DirectoryReaderTest, AnEmptyDirectoryListsNothing) {
    TempTree tree;
    // "*" with directories wanted would show "." and ".." if the reader let them through.
    const Listing listing = readListing(tree.root(), "*", true);
    EXPECT_TRUE(listing.files.empty());
    EXPECT_TRUE(listing.directories.empty());
}

}  // namespace
}  // namespace glypher::platform

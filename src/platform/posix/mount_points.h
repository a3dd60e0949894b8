// The mount points that the kernel lists in /proc/self/mountinfo, as the drive walk
// needs them: every directory below a walk's start where another file system begins.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory_reader.h"

namespace glypher::platform {

// The mount points in the text of /proc/self/mountinfo, in the order listed, with
// the escapes of blanks, tabs, newlines and backslashes undone. Lines that do not
// have the form of a mount are passed over.
std::vector<std::string> mountPointsOf(std::string_view mountInfo);

// The mount points strictly below one directory, as a tree of the names that lead
// to them: the walk follows it step by step while it descends.
class MountPointTree {
public:
    // From host paths as /proc/self/mountinfo gives them; directory is an absolute
    // path without a trailing "/" (except for "/" itself).
    MountPointTree(const std::vector<std::string>& mountPoints, std::string_view directory);

    struct Node {
        std::string name;
        bool mountPoint = false;
        std::vector<Node> below;
    };

    // The directory itself; nullptr when nothing is mounted below it.
    const Node* top() const { return root_.below.empty() ? nullptr : &root_; }

    // The node of the subdirectory name of node's directory: nullptr when no mount
    // point lies at or below that subdirectory (as when node is nullptr).
    static const Node* step(const Node* node, std::string_view name);

private:
    Node root_;
};

#if GLYPHER_HAVE_KERNEL_LISTS
// The mount points below the directory open on fd, read from /proc/self/mountinfo;
// nothing when the kernel does not tell (no /proc, or the directory's path unknown).
std::optional<MountPointTree> readMountPointsBelow(int fd);
#endif

}  // namespace glypher::platform

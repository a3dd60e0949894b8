/*
 * Turns the kernel's mount table into a tree of path components below one directory.
 * readMountPointsBelow learns the path behind a descriptor, reads mountinfo whole, has
 * mountPointsOf pick one field from each line, and builds a MountPointTree from the two. A caller
 * then starts at top() and calls step() once for each directory it enters; a null node stays null
 * from there down. Parser and tree work on plain text, so they need no /proc.
 */
#include "mount_points.h"

#include <algorithm>
#include <cerrno>

#if GLYPHER_HAVE_KERNEL_LISTS
#include <fcntl.h>
#include <unistd.h>

#include "scoped_fd.h"
#endif

namespace glypher::platform {

namespace {

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// mountinfo writes blanks, tabs, newlines and backslashes in names as \ooo.
std::string unescapeMountField(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound keeps all three digits inside the field. "\040" gives 0 * 64 + 4 * 8 + 0 = 32,
        // a blank; a backslash with fewer digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() &&
            isOctalDigit(field[i + 1]) && isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        // Without the clamp, a last field with no blank after it would leave end at npos, and end
        // + 1 would wrap to 0 and start the line again.
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

#if GLYPHER_HAVE_KERNEL_LISTS
std::optional<std::string> readWholeFile(const char* path) {
    const ScopedFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    std::string text;
    char buffer[16 * 1024];
    ssize_t count = 0;
    // An interrupted read goes round again, so the loop ends with 0 at the end of the file or with
    // -1 for a real error, which discards the partial text.
    while ((count = ::read(fd.get(), buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
        if (count > 0) text.append(buffer, static_cast<std::size_t>(count));
    }
    if (count < 0) return std::nullopt;
    return text;
}

// The host path of the directory open on fd, as the kernel names it to this process.
std::optional<std::string> pathOf(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    // readlink cuts a long path without telling, so a result that fills the whole buffer counts as
    // unknown.
    if (length <= 0 || static_cast<std::size_t>(length) == path.size() || path[0] != '/') return std::nullopt;
    path.resize(static_cast<std::size_t>(length));
    return path;
}
#endif

}  // namespace

std::vector<std::string> mountPointsOf(std::string_view mountInfo) {
    std::vector<std::string> mountPoints;
    while (!mountInfo.empty()) {
        const std::size_t end = std::min(mountInfo.find('\n'), mountInfo.size());
        const auto fields = splitFields(mountInfo.substr(0, end));
        mountInfo.remove_prefix(std::min(end + 1, mountInfo.size()));
        // id, parent, device, root, mount point, options, optional fields ..., "-", type, source, ...
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // The number of optional fields varies, so the "-" is searched for. Six fixed fields must
        // precede it, which also guarantees that fields[4] exists, and a type must follow it.
        if (separator == fields.end() || separator - fields.begin() < 6 || separator + 1 == fields.end()) continue;
        mountPoints.push_back(unescapeMountField(fields[4]));
    }
    return mountPoints;
}

MountPointTree::MountPointTree(const std::vector<std::string>& mountPoints, std::string_view directory) {
    // The closing slash keeps "/srv/bbs2" from passing as something below "/srv/bbs".
    const std::string prefix = directory == "/" ? "/" : std::string(directory) + "/";
    for (const std::string& mountPoint : mountPoints) {
        if (!mountPoint.starts_with(prefix) || mountPoint.size() == prefix.size()) continue;
        Node* node = &root_;
        std::string_view rest = std::string_view(mountPoint).substr(prefix.size());
        // Stopping at a node that is already a mount point drops deeper mounts listed after it.
        while (!rest.empty() && !node->mountPoint) {
            const std::size_t slash = std::min(rest.find('/'), rest.size());
            const std::string_view name = rest.substr(0, slash);
            rest.remove_prefix(std::min(slash + 1, rest.size()));
            if (name.empty()) continue;
            auto found = std::find_if(node->below.begin(), node->below.end(),
                                      [&](const Node& child) { return child.name == name; });
            if (found == node->below.end()) {
                node->below.push_back(Node{std::string(name), false, {}});
                // push_back may move the children, so the iterator is taken afresh; node itself
                // stays put, as only its own list grows.
                found = node->below.end() - 1;
            }
            node = &*found;
        }
        // What is mounted inside a mount point is never reached.
        node->mountPoint = true;
        // Covers the other order, where the deeper mount was listed first and had already made
        // nodes here.
        node->below.clear();
    }
}

const MountPointTree::Node* MountPointTree::step(const Node* node, std::string_view name) {
    if (node == nullptr) return nullptr;
    for (const Node& child : node->below) {
        if (child.name == name) return &child;
    }
    return nullptr;
}

#if GLYPHER_HAVE_KERNEL_LISTS
std::optional<MountPointTree> readMountPointsBelow(int fd) {
    const std::optional<std::string> directory = pathOf(fd);
    if (!directory) return std::nullopt;
    const std::optional<std::string> mountInfo = readWholeFile("/proc/self/mountinfo");
    if (!mountInfo) return std::nullopt;
    return MountPointTree(mountPointsOf(*mountInfo), *directory);
}

#endif

}  // namespace glypher::platform

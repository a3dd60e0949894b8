#include "drive_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "directory_reader.h"
#include "mount_points.h"
#include "posix_file_mode.h"

namespace glypher::platform {

namespace {

using MountNode = MountPointTree::Node;

struct Found {
    std::string dosPath;
    bool hidden = false;
    bool readOnly = false;
};

// Every directory is opened from its parent's descriptor, never by a path from
// the top, so that no link swapped in on the way can take the walk off the drive.
constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Where the volume of the walk's start ends. Where the kernel lists the mount points
// below the start, they are passed over without being opened, so that the walk never
// touches an automounted or unreachable network share and costs nothing more per
// directory; otherwise each directory's device is compared with the start's.
class VolumeBoundary {
public:
    explicit VolumeBoundary(int startFd) {
#if GLYPHER_LINUX_WALK
        mountPoints_ = readMountPointsBelow(startFd);
        if (mountPoints_) return;
#endif
        struct stat status{};
        if (::fstat(startFd, &status) == 0) startDevice_ = status.st_dev;
    }

    // The start's place among the mount points; nullptr where none lie below.
    const MountNode* start() const { return mountPoints_ ? mountPoints_->top() : nullptr; }

    // Opens the subdirectory whose place among the mount points is below (see
    // MountPointTree::step), or gives -1 where the walk does not go: a mount point,
    // a link, an unreadable directory, another device.
    int open(int parentFd, const char* name, const MountNode* below) const {
        if (below != nullptr && below->mountPoint) return -1;
        const int fd = ::openat(parentFd, name, directoryFlags);
        if (fd < 0 || !startDevice_) return fd;
        struct stat status{};
        if (::fstat(fd, &status) != 0 || status.st_dev != *startDevice_) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

private:
    std::optional<MountPointTree> mountPoints_;
    std::optional<dev_t> startDevice_;
};

// The matching files that the reader found in the directory open on fd, whose DOS
// path is dosPath (ending in "\"). Matches are rare, so only they pay for a look at
// the mode.
void addMatches(int fd, const DirectoryReader& reader, const std::string& dosPath, std::vector<Found>& found) {
    for (const std::string_view name : reader.files()) {
        struct stat status{};
        if (::fstatat(fd, name.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        found.push_back(Found{dosPath + std::string(name), name.starts_with('.'), modeIsReadOnly(status.st_mode)});
    }
}

// Walks depth first with one reader for each depth, so that a directory's names stay
// in place while its subdirectories are walked. Only a match costs a stat.
class SubtreeWalker {
public:
    SubtreeWalker(std::string_view pattern, const VolumeBoundary& boundary) : pattern_(pattern), boundary_(boundary) {}

    // Lists the directory open on fd, whose DOS path is dosPath (ending in "\"): its
    // matching files go to found by name, and its subdirectories by name are the
    // result, valid until the next listing at the same depth.
    const std::vector<std::string_view>& list(int fd, const std::string& dosPath, std::size_t depth,
                                              std::vector<Found>& found) {
        while (readers_.size() <= depth) readers_.push_back(std::make_unique<DirectoryReader>());
        DirectoryReader& reader = *readers_[depth];
        reader.read(fd, pattern_, true);
        addMatches(fd, reader, dosPath, found);
        return reader.directories();
    }

    // The directory and everything below it on the same volume.
    void walk(int fd, const MountNode* mounts, std::string& dosPath, std::size_t depth, std::vector<Found>& found) {
        const std::size_t length = dosPath.size();
        for (const std::string_view name : list(fd, dosPath, depth, found)) {
            const MountNode* below = MountPointTree::step(mounts, name);
            const int child = boundary_.open(fd, name.data(), below);
            if (child < 0) continue;
            dosPath.append(name);
            dosPath += '\\';
            walk(child, below, dosPath, depth + 1, found);
            ::close(child);
            dosPath.resize(length);
        }
    }

private:
    std::string_view pattern_;
    const VolumeBoundary& boundary_;
    std::vector<std::unique_ptr<DirectoryReader>> readers_;
};

// A subtree is walked by several threads at once: the top of the tree is listed
// breadth first until there are enough subtrees to share out, the subtrees are
// walked in parallel, each into its own list, and the lists are joined in the
// order of a single depth-first walk. A directory stays open while one of its
// subdirectories still waits to be opened from it.
class ParallelWalk {
public:
    ParallelWalk(std::string_view pattern, const VolumeBoundary& boundary, std::string dosPrefix)
        : pattern_(pattern), boundary_(boundary) {
        nodes_.push_back(Node{});
        nodes_[0].dosPath = std::move(dosPrefix);
        nodes_[0].mounts = boundary.start();
    }

    std::vector<Found> run(int startFd) {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, maxThreads);
        SubtreeWalker walker(pattern_, boundary_);
        nodes_[0].fd = startFd;
        std::deque<std::size_t> frontier;
        expand(walker, 0, frontier);
        while (!frontier.empty() && frontier.size() < threads * subtreesPerThread) {
            const std::size_t index = frontier.front();
            frontier.pop_front();
            nodes_[index].fd = open(index);
            Node& parent = nodes_[nodes_[index].parent];
            if (--parent.waitingChildren == 0 && nodes_[index].parent != 0) closeNode(parent);  // the start is the caller's
            if (nodes_[index].fd < 0) continue;
            expand(walker, index, frontier);
            if (nodes_[index].waitingChildren == 0) closeNode(nodes_[index]);
        }
        subtrees_.assign(frontier.begin(), frontier.end());
        walkSubtrees(threads);
        for (std::size_t index = 1; index < nodes_.size(); ++index) closeNode(nodes_[index]);
        std::vector<Found> found;
        gather(0, found);
        return found;
    }

private:
    static constexpr unsigned maxThreads = 8;
    static constexpr std::size_t subtreesPerThread = 8;
    static constexpr std::size_t noParent = static_cast<std::size_t>(-1);

    struct Node {
        std::size_t parent = noParent;
        std::string name;
        std::string dosPath;  // ending in "\"
        const MountNode* mounts = nullptr;
        int fd = -1;
        std::size_t waitingChildren = 0;
        std::vector<Found> found;
        std::vector<std::size_t> children;
    };

    int open(std::size_t index) const {
        const Node& node = nodes_[index];
        return boundary_.open(nodes_[node.parent].fd, node.name.c_str(), node.mounts);
    }

    static void closeNode(Node& node) {
        if (node.fd >= 0) ::close(node.fd);
        node.fd = -1;
    }

    void expand(SubtreeWalker& walker, std::size_t index, std::deque<std::size_t>& frontier) {
        std::vector<Found> found;
        const auto& directories = walker.list(nodes_[index].fd, nodes_[index].dosPath, 0, found);
        for (const std::string_view name : directories) {
            Node child;
            child.parent = index;
            child.name = std::string(name);
            child.dosPath = nodes_[index].dosPath + child.name + "\\";
            child.mounts = MountPointTree::step(nodes_[index].mounts, name);
            nodes_.push_back(std::move(child));
            nodes_[index].children.push_back(nodes_.size() - 1);
            ++nodes_[index].waitingChildren;
            frontier.push_back(nodes_.size() - 1);
        }
        nodes_[index].found = std::move(found);
    }

    void walkSubtrees(unsigned threads) {
        auto work = [this] {
            SubtreeWalker walker(pattern_, boundary_);
            for (;;) {
                const std::size_t next = nextSubtree_.fetch_add(1);
                if (next >= subtrees_.size()) return;
                Node& node = nodes_[subtrees_[next]];
                const int fd = open(subtrees_[next]);
                if (fd < 0) continue;
                std::string dosPath = node.dosPath;
                walker.walk(fd, node.mounts, dosPath, 0, node.found);
                ::close(fd);
            }
        };
        std::vector<std::thread> helpers;
        const std::size_t wanted = std::min<std::size_t>(threads, subtrees_.size());
        for (std::size_t i = 1; i < wanted; ++i) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer helpers: the walk is only slower
            }
        }
        work();
        for (auto& helper : helpers) helper.join();
    }

    void gather(std::size_t index, std::vector<Found>& found) {
        Node& node = nodes_[index];
        std::move(node.found.begin(), node.found.end(), std::back_inserter(found));
        for (const std::size_t child : node.children) gather(child, found);
    }

    std::string_view pattern_;
    const VolumeBoundary& boundary_;
    std::vector<Node> nodes_;
    std::vector<std::size_t> subtrees_;
    std::atomic<std::size_t> nextSubtree_{0};
};

}  // namespace

bool walkDirectory(const WalkRequest& request, const FoundFileVisitor& visit) {
    const int fd = ::open(request.hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string dosPrefix = request.dosDirectory;
    if (!dosPrefix.ends_with('\\')) dosPrefix += '\\';
    std::vector<Found> found;
    if (request.subtree) {
        const VolumeBoundary boundary(fd);
        found = ParallelWalk(request.namePattern, boundary, dosPrefix).run(fd);
    } else {
        DirectoryReader reader;
        reader.read(fd, request.namePattern, false);
        addMatches(fd, reader, dosPrefix, found);
    }
    ::close(fd);
    for (const Found& file : found) visit(FoundFile{file.dosPath, file.hidden, file.readOnly});
    return true;
}

}  // namespace glypher::platform

#include "platform/drive_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/dos_names.h"
#include "platform/posix_file_mode.h"

namespace glypher::platform {

namespace {

// Room that getdents64 gets on every call; a directory that needs more grows its buffer.
constexpr std::size_t directoryReadSize = 32 * 1024;

constexpr std::array<std::string_view, 18> pseudoFileSystemTypes = {
    "proc",   "sysfs",   "devtmpfs", "devpts",  "cgroup",     "cgroup2",
    "securityfs", "debugfs", "tracefs", "pstore", "bpf",      "configfs",
    "fusectl", "mqueue", "hugetlbfs", "binfmt_misc", "efivarfs", "autofs",
};

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// mountinfo writes blanks, tabs, newlines and backslashes in names as \ooo.
std::string unescapeMountField(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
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
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::string readWholeFile(const char* path) {
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return text;
}

using PseudoMounts = std::unordered_set<std::string>;

// The pseudo mounts below hostDirectory, as the DOS paths that a walk from dosPrefix
// (ending in "\") builds for them.
PseudoMounts pseudoMountsBelow(const std::string& hostDirectory, const std::string& dosPrefix) {
    std::string base = hostDirectory;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string prefix = base == "/" ? "/" : base + "/";
    PseudoMounts mounts;
    for (const auto& mount : pseudoFileSystemMounts(readWholeFile("/proc/self/mountinfo"))) {
        if (!mount.starts_with(prefix) || mount.size() == prefix.size()) continue;
        std::string dos = mount.substr(prefix.size());
        std::replace(dos.begin(), dos.end(), '/', '\\');
        mounts.insert(dosPrefix + dos);
    }
    return mounts;
}

struct Found {
    std::string dosPath;
    bool hidden = false;
    bool readOnly = false;
};

constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Reads directories one system call at a time: openat from the parent, getdents64
// into a large buffer, the type from the entry, close. Only a match costs a stat.
class DirectoryWalker {
public:
    DirectoryWalker(std::string_view pattern, const PseudoMounts& pseudoMounts)
        : pattern_(pattern), pseudoMounts_(pseudoMounts) {}

    // Lists the directory open on fd, whose DOS path is dosPath (ending in "\"): its
    // matching files go to found by name; its subdirectories by name, pseudo mounts
    // left out, are the result, valid until the next listing at the same depth.
    const std::vector<std::string_view>& list(int fd, std::string& dosPath, std::size_t depth,
                                              bool withDirectories, std::vector<Found>& found) {
        while (levels_.size() <= depth) levels_.push_back(std::make_unique<Level>());
        Level& level = *levels_[depth];
        level.files.clear();
        level.directories.clear();
        readEntries(fd, level, withDirectories);
        std::sort(level.files.begin(), level.files.end());
        for (const std::string_view name : level.files) report(fd, dosPath, name, found);
        std::sort(level.directories.begin(), level.directories.end());
        if (!pseudoMounts_.empty()) {
            std::erase_if(level.directories, [&](std::string_view name) {
                const std::size_t length = dosPath.size();
                dosPath.append(name);
                const bool pseudo = pseudoMounts_.contains(dosPath);
                dosPath.resize(length);
                return pseudo;
            });
        }
        return level.directories;
    }

    // The directory and everything below it, depth first.
    void walk(int fd, std::string& dosPath, std::size_t depth, std::vector<Found>& found) {
        const auto& directories = list(fd, dosPath, depth, true, found);
        const std::size_t length = dosPath.size();
        for (const std::string_view name : directories) {
            const int child = ::openat(fd, name.data(), directoryFlags);
            if (child < 0) continue;  // an unreadable directory is passed over
            dosPath.append(name);
            dosPath += '\\';
            walk(child, dosPath, depth + 1, found);
            ::close(child);
            dosPath.resize(length);
        }
    }

private:
    // The names of one directory, pointing into its buffer (each is followed by the
    // zero byte of its directory entry, so data() serves as a C string), kept while its
    // subdirectories are walked with buffers of their own.
    struct Level {
        std::vector<char> buffer = std::vector<char>(2 * directoryReadSize);
        std::vector<std::string_view> files;
        std::vector<std::string_view> directories;
    };

    void readEntries(int fd, Level& level, bool withDirectories) {
        std::size_t used = 0;
        for (;;) {
            if (level.buffer.size() - used < directoryReadSize) level.buffer.resize(level.buffer.size() * 2);
            const long count = ::syscall(SYS_getdents64, fd, level.buffer.data() + used,
                                         level.buffer.size() - used);
            if (count <= 0) break;  // the end, or a directory that fails to read: what came is kept
            used += static_cast<std::size_t>(count);
        }
        // linux_dirent64: inode (8 bytes), offset (8), record length (2), type (1), name.
        constexpr std::size_t lengthAt = 16;
        constexpr std::size_t typeAt = 18;
        constexpr std::size_t nameAt = 19;
        for (std::size_t at = 0; at + nameAt < used;) {
            const char* record = level.buffer.data() + at;
            unsigned short recordLength = 0;
            std::memcpy(&recordLength, record + lengthAt, sizeof recordLength);
            if (recordLength == 0) break;
            at += recordLength;
            const std::string_view name(record + nameAt);
            if (name == "." || name == "..") continue;
            unsigned char type = static_cast<unsigned char>(record[typeAt]);
            if (type == DT_UNKNOWN) type = typeOf(fd, name);
            if (type == DT_DIR) {
                if (withDirectories) level.directories.push_back(name);
            } else if (type == DT_REG && matchesDosWildcard(pattern_, name)) {
                level.files.push_back(name);
            }
        }
    }

    // For file systems that do not give the type in the directory entry.
    static unsigned char typeOf(int fd, std::string_view name) {
        struct stat status{};
        if (::fstatat(fd, name.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
        if (S_ISDIR(status.st_mode)) return DT_DIR;
        if (S_ISREG(status.st_mode)) return DT_REG;
        return DT_UNKNOWN;
    }

    // Matches are rare, so only they pay for a look at the mode.
    static void report(int fd, const std::string& dosPath, std::string_view name, std::vector<Found>& found) {
        struct stat status{};
        if (::fstatat(fd, name.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone meanwhile
        found.push_back(Found{dosPath + std::string(name), name.starts_with('.'), modeIsReadOnly(status.st_mode)});
    }

    std::string_view pattern_;
    const PseudoMounts& pseudoMounts_;
    std::vector<std::unique_ptr<Level>> levels_;
};

// A subtree is walked by several threads at once: the top of the tree is listed
// breadth first until there are enough subtrees to share out, the subtrees are
// walked in parallel, each into its own list, and the lists are joined in the
// order of a single depth-first walk.
class ParallelWalk {
public:
    ParallelWalk(const WalkRequest& request, const PseudoMounts& pseudoMounts, std::string dosPrefix)
        : request_(request), pseudoMounts_(pseudoMounts) {
        nodes_.push_back(Node{request.hostDirectory, std::move(dosPrefix), {}, {}});
    }

    std::vector<Found> run(int rootFd) {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, maxThreads);
        DirectoryWalker walker(request_.namePattern, pseudoMounts_);
        std::deque<std::size_t> frontier;
        expand(walker, 0, rootFd, frontier);
        while (!frontier.empty() && frontier.size() < threads * subtreesPerThread) {
            const std::size_t index = frontier.front();
            frontier.pop_front();
            const int fd = ::open(nodes_[index].hostPath.c_str(), directoryFlags);
            if (fd < 0) continue;
            expand(walker, index, fd, frontier);
            ::close(fd);
        }
        subtrees_.assign(frontier.begin(), frontier.end());
        walkSubtrees(threads);
        std::vector<Found> found;
        gather(0, found);
        return found;
    }

private:
    static constexpr unsigned maxThreads = 8;
    static constexpr std::size_t subtreesPerThread = 8;

    struct Node {
        std::string hostPath;
        std::string dosPath;  // ending in "\"
        std::vector<Found> found;
        std::vector<std::size_t> children;
    };

    void expand(DirectoryWalker& walker, std::size_t index, int fd, std::deque<std::size_t>& frontier) {
        std::string dosPath = nodes_[index].dosPath;
        std::vector<Found> found;
        const auto& directories = walker.list(fd, dosPath, 0, true, found);
        for (const std::string_view name : directories) {
            const std::string& host = nodes_[index].hostPath;
            std::string childHost = host.ends_with('/') ? host + std::string(name) : host + "/" + std::string(name);
            nodes_.push_back(Node{std::move(childHost), dosPath + std::string(name) + "\\", {}, {}});
            nodes_[index].children.push_back(nodes_.size() - 1);
            frontier.push_back(nodes_.size() - 1);
        }
        nodes_[index].found = std::move(found);
    }

    void walkSubtrees(unsigned threads) {
        auto work = [this] {
            DirectoryWalker walker(request_.namePattern, pseudoMounts_);
            for (;;) {
                const std::size_t next = nextSubtree_.fetch_add(1);
                if (next >= subtrees_.size()) return;
                Node& node = nodes_[subtrees_[next]];
                const int fd = ::open(node.hostPath.c_str(), directoryFlags);
                if (fd < 0) continue;
                std::string dosPath = node.dosPath;
                walker.walk(fd, dosPath, 0, node.found);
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

    const WalkRequest& request_;
    const PseudoMounts& pseudoMounts_;
    std::vector<Node> nodes_;
    std::vector<std::size_t> subtrees_;
    std::atomic<std::size_t> nextSubtree_{0};
};

}  // namespace

std::vector<std::string> pseudoFileSystemMounts(std::string_view mountInfo) {
    std::vector<std::string> mounts;
    while (!mountInfo.empty()) {
        const std::size_t end = std::min(mountInfo.find('\n'), mountInfo.size());
        const auto fields = splitFields(mountInfo.substr(0, end));
        mountInfo.remove_prefix(std::min(end + 1, mountInfo.size()));
        // id, parent, device, root, mount point, options, optional fields ..., "-", type, source, ...
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 5 || separator == fields.end() || separator + 1 == fields.end()) continue;
        const std::string_view type = *(separator + 1);
        if (std::find(pseudoFileSystemTypes.begin(), pseudoFileSystemTypes.end(), type) !=
            pseudoFileSystemTypes.end()) {
            mounts.push_back(unescapeMountField(fields[4]));
        }
    }
    return mounts;
}

bool walkDirectory(const WalkRequest& request, const FoundFileVisitor& visit) {
    const int fd = ::open(request.hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string dosPrefix = request.dosDirectory;
    if (!dosPrefix.ends_with('\\')) dosPrefix += '\\';
    std::vector<Found> found;
    if (request.subtree) {
        const PseudoMounts pseudoMounts = pseudoMountsBelow(request.hostDirectory, dosPrefix);
        found = ParallelWalk(request, pseudoMounts, dosPrefix).run(fd);
    } else {
        const PseudoMounts none;
        DirectoryWalker(request.namePattern, none).list(fd, dosPrefix, 0, false, found);
    }
    ::close(fd);
    for (const Found& file : found) visit(FoundFile{file.dosPath, file.hidden, file.readOnly});
    return true;
}

}  // namespace glypher::platform

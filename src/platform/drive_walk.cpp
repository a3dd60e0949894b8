#include "platform/drive_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "platform/posix_dos_names.h"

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

bool isReadOnly(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

class Walker {
public:
    Walker(const WalkRequest& request, const FoundFileVisitor& visit)
        : request_(request), visit_(visit) {
        path_ = request.dosDirectory;
        if (path_.empty() || path_.back() != '\\') path_ += '\\';
        if (request.subtree) notePseudoMounts();
    }

    void walk(int fd, std::size_t depth) {
        if (levels_.size() <= depth) levels_.push_back(std::make_unique<Level>());
        Level& level = *levels_[depth];
        level.files.clear();
        level.directories.clear();
        readEntries(fd, level);
        std::sort(level.files.begin(), level.files.end());
        for (const std::string_view name : level.files) report(fd, name);
        if (!request_.subtree) return;
        std::sort(level.directories.begin(), level.directories.end());
        const std::size_t pathLength = path_.size();
        for (const std::string_view name : level.directories) {
            path_.append(name);
            if (pseudoMounts_.empty() || !pseudoMounts_.contains(path_)) {
                const int child = ::openat(fd, name.data(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) {  // an unreadable directory is passed over
                    path_ += '\\';
                    walk(child, depth + 1);
                    ::close(child);
                }
            }
            path_.resize(pathLength);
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

    void readEntries(int fd, Level& level) {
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
                if (request_.subtree) level.directories.push_back(name);
            } else if (type == DT_REG && matchesDosWildcard(request_.namePattern, name)) {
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
    void report(int fd, std::string_view name) {
        struct stat status{};
        if (::fstatat(fd, name.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
        const std::size_t pathLength = path_.size();
        path_.append(name);
        visit_(FoundFile{path_, name.starts_with('.'), isReadOnly(status.st_mode)});
        path_.resize(pathLength);
    }

    // Pseudo mounts inside the subtree, as the DOS paths the walk builds.
    void notePseudoMounts() {
        std::string base = request_.hostDirectory;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        const std::string prefix = base == "/" ? "/" : base + "/";
        for (const auto& mount : pseudoFileSystemMounts(readWholeFile("/proc/self/mountinfo"))) {
            if (!mount.starts_with(prefix) || mount.size() == prefix.size()) continue;
            std::string dos = path_ + mount.substr(prefix.size());
            std::replace(dos.begin() + static_cast<std::ptrdiff_t>(path_.size()), dos.end(), '/', '\\');
            pseudoMounts_.insert(std::move(dos));
        }
    }

    const WalkRequest& request_;
    const FoundFileVisitor& visit_;
    std::string path_;  // the DOS path of the directory being walked, ending in "\"
    std::vector<std::unique_ptr<Level>> levels_;
    std::unordered_set<std::string> pseudoMounts_;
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
    Walker walker(request, visit);
    walker.walk(fd, 0);
    ::close(fd);
    return true;
}

}  // namespace glypher::platform

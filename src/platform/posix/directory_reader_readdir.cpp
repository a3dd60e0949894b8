// Reads a directory through readdir, the portable way: the type comes from the entry
// where the system gives it there, else from a stat of that entry.
#include "directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "dos_names.h"

namespace glypher::platform {

namespace {

enum class EntryKind { directory, regularFile, other };

EntryKind kindOf(int fd, const dirent& entry) {
#ifdef DT_UNKNOWN
    if (entry.d_type == DT_DIR) return EntryKind::directory;
    if (entry.d_type == DT_REG) return EntryKind::regularFile;
    if (entry.d_type != DT_UNKNOWN) return EntryKind::other;
#endif
    struct stat status{};
    if (::fstatat(fd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::other;
    if (S_ISDIR(status.st_mode)) return EntryKind::directory;
    if (S_ISREG(status.st_mode)) return EntryKind::regularFile;
    return EntryKind::other;
}

}  // namespace

void DirectoryReader::readWithReaddir(OpenDirectory& directory, std::string_view filePattern, bool withDirectories) {
    files_.clear();
    directories_.clear();
    // The stream is made of the directory's own descriptor and kept with it, so that
    // the descriptor stays open for the walk below.
    if (directory.stream_ == nullptr) directory.stream_ = ::fdopendir(directory.fd_);
    if (directory.stream_ == nullptr) return;  // no room for the stream: nothing read
    const int fd = directory.fd_;
    // Names are kept one after another, each with its zero byte, and seen through
    // views only once the buffer has stopped growing.
    std::size_t used = 0;
    std::vector<std::pair<std::size_t, bool>> entries;  // where the name starts; whether a directory
    while (const dirent* entry = ::readdir(directory.stream_)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        const EntryKind kind = kindOf(fd, *entry);
        if (kind == EntryKind::directory ? !withDirectories
                                         : kind != EntryKind::regularFile || !matchesDosWildcard(filePattern, name)) {
            continue;
        }
        if (names_.size() < used + name.size() + 1) names_.resize(std::max(2 * names_.size(), used + name.size() + 1));
        std::memcpy(names_.data() + used, name.data(), name.size());
        names_[used + name.size()] = '\0';
        entries.emplace_back(used, kind == EntryKind::directory);
        used += name.size() + 1;
    }
    for (const auto& [at, isDirectory] : entries) {
        (isDirectory ? directories_ : files_).push_back(std::string_view(names_.data() + at));
    }
    std::sort(files_.begin(), files_.end());
    std::sort(directories_.begin(), directories_.end());
}

}  // namespace glypher::platform

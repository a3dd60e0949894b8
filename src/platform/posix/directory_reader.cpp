// What both ways of reading a directory share: which entries are kept, and how the
// kept names are laid out and sorted.
#include "directory_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "dos_names.h"

namespace glypher::platform {

namespace {

enum class EntryKind { directory, regularFile, other };

// From the type the entry gives where the system gives one, else from a stat of the
// entry (file systems that leave the type unknown).
EntryKind kindOf(int fd, const char* name, [[maybe_unused]] int type) {
#ifdef DT_UNKNOWN
    if (type == DT_DIR) return EntryKind::directory;
    if (type == DT_REG) return EntryKind::regularFile;
    if (type != DT_UNKNOWN) return EntryKind::other;
#endif
    struct stat status{};
    if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::other;
    if (S_ISDIR(status.st_mode)) return EntryKind::directory;
    if (S_ISREG(status.st_mode)) return EntryKind::regularFile;
    return EntryKind::other;
}

}  // namespace

void DirectoryReader::begin(std::string_view filePattern, bool withDirectories) {
    files_.clear();
    directories_.clear();
    kept_.clear();
    used_ = 0;
    filePattern_ = filePattern;
    withDirectories_ = withDirectories;
}

void DirectoryReader::keepIfWanted(int fd, const char* name, int type) {
    const std::string_view view(name);
    if (view == "." || view == "..") return;
    const EntryKind kind = kindOf(fd, name, type);
    const bool isDirectory = kind == EntryKind::directory;
    if (isDirectory ? !withDirectories_
                    : kind != EntryKind::regularFile || !matchesDosWildcard(filePattern_, view)) {
        return;
    }
    // Names are kept one after another, each with its zero byte, and seen through
    // views only once the buffer has stopped growing (finish).
    const std::size_t size = view.size() + 1;
    if (names_.size() < used_ + size) names_.resize(std::max(2 * names_.size(), used_ + size));
    std::memcpy(names_.data() + used_, name, size);
    kept_.emplace_back(used_, isDirectory);
    used_ += size;
}

void DirectoryReader::finish() {
    for (const auto& [at, isDirectory] : kept_) {
        (isDirectory ? directories_ : files_).push_back(std::string_view(names_.data() + at));
    }
    std::sort(files_.begin(), files_.end());
    std::sort(directories_.begin(), directories_.end());
}

}  // namespace glypher::platform

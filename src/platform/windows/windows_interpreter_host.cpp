#include "windows_interpreter_host.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "dos_names.h"
#include "ordered_walk.h"
#include "windows_console.h"
#include "windows_file_system.h"
#include "windows_handle.h"

namespace glypher::platform {

namespace {

// A file of ">", closed when the interpreter is done with it.
class OwnedFileOutput : public InterpreterOutput {
public:
    explicit OwnedFileOutput(ScopedHandle file) : file_(std::move(file)) {}
    void write(std::string_view bytes) override { writeAllTo(file_.get(), bytes); }

private:
    ScopedHandle file_;
};

std::string joinDos(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.empty() || path.back() != '\\') path += '\\';
    path += name;
    return path;
}

// FindFirstFileEx's faster forms, from Windows 7 on: no short names, and larger
// reads from the file system. Older systems refuse them (ERROR_INVALID_PARAMETER) and
// get the plain call. Spelled out here, since the headers of a build for Windows XP
// leave them out.
constexpr auto findExInfoBasic = static_cast<FINDEX_INFO_LEVELS>(1);
constexpr DWORD findFirstExLargeFetch = 2;

struct FoundEntry {
    std::string name;
    DWORD attributes = 0;
};

struct Listing {
    std::vector<FoundEntry> files;  // the matching files only
    std::vector<std::string> subdirectories;
};

// Reads directories for one thread of a walk; once the system has refused the faster
// forms of the search, the thread makes the plain call only.
class FindFileReader {
public:
    explicit FindFileReader(const std::string& namePattern) : namePattern_(namePattern) {}

    // The matching files and the subdirectories of one directory, each by name; empty
    // when it cannot be read. Reparse points (links, junctions, mounted volumes) are
    // never entered: the walk stays on its drive.
    Listing list(const std::string& directory, bool withSubdirectories) {
        Listing listing;
        WIN32_FIND_DATAA found{};
        const ScopedFindHandle search(findFirst(joinDos(directory, "*"), found));
        if (!search.valid()) return listing;
        do {
            const std::string_view name(found.cFileName);
            if (name == "." || name == "..") continue;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                if (matchesDosWildcard(namePattern_, name)) listing.files.push_back(FoundEntry{std::string(name), found.dwFileAttributes});
            } else if (withSubdirectories && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                listing.subdirectories.emplace_back(name);
            }
        } while (::FindNextFileA(search.get(), &found) != 0);
        std::sort(listing.files.begin(), listing.files.end(),
                  [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
        std::sort(listing.subdirectories.begin(), listing.subdirectories.end());
        return listing;
    }

private:
    HANDLE findFirst(const std::string& pattern, WIN32_FIND_DATAA& found) {
        if (!plainOnly_) {
            const HANDLE search = ::FindFirstFileExA(pattern.c_str(), findExInfoBasic, &found, FindExSearchNameMatch,
                                                     nullptr, findFirstExLargeFetch);
            if (search != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_INVALID_PARAMETER) return search;
            plainOnly_ = true;
        }
        return ::FindFirstFileExA(pattern.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0);
    }

    const std::string& namePattern_;
    bool plainOnly_ = false;
};

// The processors this process may run on.
unsigned usableProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0) return 1;
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
}

// A directory whose subdirectories wait: they are listed by its full path.
struct WalkedWindowsDirectory : WalkedDirectory {
    explicit WalkedWindowsDirectory(std::string full) : path(std::move(full)) {}
    const std::string path;
};

// Lists directories of the ordered walk (ordered_walk.h) by their full paths.
class WindowsLister : public DirectoryLister {
public:
    WindowsLister(const std::string& start, const std::string& namePattern) : start_(start), reader_(namePattern) {}

    Listed list(WalkedDirectory* parent, std::string_view name, DirectoryListing& listing) override {
        listing.files.clear();
        listing.subdirectories.clear();
        listing.self.reset();
        std::string path = parent == nullptr ? start_ : joinDos(static_cast<WalkedWindowsDirectory&>(*parent).path, name);
        found_ = reader_.list(path, true);
        for (const FoundEntry& file : found_.files) {
            listing.files.push_back({file.name, (file.attributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                                     (file.attributes & FILE_ATTRIBUTE_READONLY) != 0});
        }
        listing.subdirectories.assign(found_.subdirectories.begin(), found_.subdirectories.end());
        if (!listing.subdirectories.empty()) listing.self = std::make_shared<WalkedWindowsDirectory>(std::move(path));
        return Listed::listed;
    }

private:
    const std::string& start_;
    FindFileReader reader_;
    Listing found_;  // what the views of the last listing see
};

}  // namespace

void HandleInterpreterOutput::write(std::string_view bytes) { writeAllTo(handle_, bytes); }

std::optional<std::string> WindowsInterpreterHost::currentDirectory() const {
    std::string directory(MAX_PATH, '\0');
    const DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(directory.size()), directory.data());
    if (length == 0 || length >= directory.size()) return std::nullopt;
    directory.resize(length);
    return directory;
}

DosError WindowsInterpreterHost::walkMatchingFiles(const std::string& directory, const std::string& namePattern,
                                                   bool subtree, const MatchedFileVisitor& visit) const {
    // "X:" is the current directory of drive X, as "." is that of the current drive.
    const auto full = fullPathName(directory.empty() ? std::string(".") : directory);
    if (!full.ok()) return DosError::none;
    const DWORD attributes = ::GetFileAttributesA(full.value.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DosError::none;
    if (!subtree) {
        for (const FoundEntry& file : FindFileReader(namePattern).list(full.value, false).files) {
            const std::string path = joinDos(full.value, file.name);
            visit(MatchedFile{path, (file.attributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                              (file.attributes & FILE_ATTRIBUTE_READONLY) != 0});
        }
        return DosError::none;
    }
    const OrderedWalkRequest request{joinDos(full.value, ""), usableProcessors(),
                                     [&] { return std::make_unique<WindowsLister>(full.value, namePattern); }};
    const auto found = walkInOrder(request);
    if (!found) return DosError::tooManyOpenFiles;
    for (const KeptMatchedFile& file : *found) visit(file.view());
    return DosError::none;
}

// The target must be (or become) an ordinary writable file that is no reparse point.
InterpreterHost::CreatedOutput WindowsInterpreterHost::createOutputFile(const std::string& name) {
    if (name.empty()) return {nullptr, DosError::accessDenied};
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    constexpr DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & refused) != 0) return {nullptr, DosError::accessDenied};
    ScopedHandle file(::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        const bool noHandle = ::GetLastError() == ERROR_TOO_MANY_OPEN_FILES;
        return {nullptr, noHandle ? DosError::tooManyOpenFiles : DosError::accessDenied};
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return {nullptr, DosError::accessDenied};  // CON, NUL and the like
    return {std::make_unique<OwnedFileOutput>(std::move(file)), DosError::none};
}

}  // namespace glypher::platform

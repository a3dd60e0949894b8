#include "windows_interpreter_host.h"

#include <algorithm>
#include <vector>

#include "dos_names.h"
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

struct Listing {
    std::vector<WIN32_FIND_DATAA> files;
    std::vector<std::string> subdirectories;
};

bool byName(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
    return std::string_view(a.cFileName) < std::string_view(b.cFileName);
}

// The entries of one directory; empty when it cannot be read. Reparse points
// (links, junctions, mounted volumes) are never entered: the walk stays on its drive.
Listing listDirectory(const std::string& directory, bool withSubdirectories) {
    Listing listing;
    WIN32_FIND_DATAA found{};
    const std::string everything = joinDos(directory, "*");
    const ScopedFindHandle search(
        ::FindFirstFileExA(everything.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!search.valid()) return listing;
    do {
        const std::string_view name(found.cFileName);
        if (name == "." || name == "..") continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            listing.files.push_back(found);
        } else if (withSubdirectories && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            listing.subdirectories.emplace_back(name);
        }
    } while (::FindNextFileA(search.get(), &found) != 0);
    std::sort(listing.files.begin(), listing.files.end(), byName);
    std::sort(listing.subdirectories.begin(), listing.subdirectories.end());
    return listing;
}

void walk(const std::string& directory, const std::string& namePattern, bool subtree,
          const MatchedFileVisitor& visit) {
    const Listing listing = listDirectory(directory, subtree);
    for (const WIN32_FIND_DATAA& file : listing.files) {
        if (!matchesDosWildcard(namePattern, file.cFileName)) continue;
        const std::string path = joinDos(directory, file.cFileName);
        visit(MatchedFile{path, (file.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                          (file.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0});
    }
    for (const std::string& subdirectory : listing.subdirectories) {
        walk(joinDos(directory, subdirectory), namePattern, subtree, visit);
    }
}

}  // namespace

void HandleInterpreterOutput::write(std::string_view bytes) { writeAllTo(handle_, bytes); }

std::optional<std::string> WindowsInterpreterHost::currentDirectory() const {
    std::string directory(MAX_PATH, '\0');
    const DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(directory.size()), directory.data());
    if (length == 0 || length >= directory.size()) return std::nullopt;
    directory.resize(length);
    return directory;
}

void WindowsInterpreterHost::walkMatchingFiles(const std::string& directory, const std::string& namePattern,
                                               bool subtree, const MatchedFileVisitor& visit) const {
    // "X:" is the current directory of drive X, as "." is that of the current drive.
    const auto full = fullPathName(directory.empty() ? std::string(".") : directory);
    if (!full.ok()) return;
    const DWORD attributes = ::GetFileAttributesA(full.value.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
    walk(full.value, namePattern, subtree, visit);
}

// The target must be (or become) an ordinary writable file that is no reparse point.
std::unique_ptr<InterpreterOutput> WindowsInterpreterHost::createOutputFile(const std::string& name) {
    if (name.empty()) return nullptr;
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    constexpr DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & refused) != 0) return nullptr;
    ScopedHandle file(::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return nullptr;
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return nullptr;  // CON, NUL and the like
    return std::make_unique<OwnedFileOutput>(std::move(file));
}

}  // namespace glypher::platform

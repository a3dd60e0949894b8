#include "posix_drives.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "posix_errors.h"

namespace glypher::platform {

namespace {

constexpr std::string_view bindingPrefix = DriveTable::bindingPrefix;
constexpr std::size_t usualPathLength = 255;

// Asked first with room for a usual path and again with more only for a longer one:
// a buffer of the greatest path length would be a whole page of stack to touch.
std::optional<std::string> workingDirectory(int& errorNumber) {
    std::string directory(usualPathLength, '\0');
    while (::getcwd(directory.data(), directory.size() + 1) == nullptr) {
        if (errno != ERANGE) {
            errorNumber = errno;
            return std::nullopt;
        }
        directory.resize(directory.size() * 2 + 1);
    }
    directory.resize(std::char_traits<char>::length(directory.c_str()));
    return directory;
}

constexpr std::string_view dosboxPrefix = "GLYPHER_DOSBOX=";
// The letter that an entry binds ("GLYPHER_DRIVE_X=..."), or 0.
char boundLetter(std::string_view entry) {
    if (!entry.starts_with(bindingPrefix) || entry.size() < bindingPrefix.size() + 2) return 0;
    const char letter = entry[bindingPrefix.size()];
    if (letter < 'A' || letter > 'Z' || entry[bindingPrefix.size() + 1] != '=') return 0;
    return letter;
}

}  // namespace

// Bindings are compared with the working directory, which the kernel gives in its
// canonical form (symbolic links resolved, no "." or ".."); a directory that cannot be
// resolved is kept as written and will simply not be found.
std::string DriveTable::canonicalBinding(const std::string& directory, const std::string& workingDirectory) {
    // Every directory on the way to the working directory is a real one under the
    // name the kernel gave, so a binding spelt as such a prefix is canonical.
    const bool clean = directory.starts_with('/') && directory.find("//") == std::string::npos &&
                       directory.find("/./") == std::string::npos && directory.find("/../") == std::string::npos &&
                       !directory.ends_with("/.") && !directory.ends_with("/..") &&
                       (directory == "/" || !directory.ends_with('/'));
    if (clean && workingDirectory.starts_with(directory) &&
        (workingDirectory.size() == directory.size() || directory == "/" ||
         workingDirectory[directory.size()] == '/')) {
        return directory;
    }
    char resolved[PATH_MAX];
    if (::realpath(directory.c_str(), resolved) != nullptr) return resolved;
    return directory;
}

DriveTable::DriveTable(const Environment& environment) {
    startingDirectory_ = workingDirectory(startingError_);
    roots_[static_cast<std::size_t>('C' - 'A')].emplace("/");
    roots_[static_cast<std::size_t>('Z' - 'A')].emplace("/");
    // The first entry that binds a letter counts, as for any entry looked up; the
    // DOSBox configuration's drives come under them.
    std::array<bool, 26> bound{};
    std::optional<std::string> dosboxFile;
    for (std::size_t n = 1;; ++n) {
        const std::string entry = environment.entry(n);
        if (entry.empty()) break;
        const char letter = boundLetter(entry);
        if (letter == 0) {
            if (!dosboxFile && entry.starts_with(dosboxPrefix)) {
                dosboxFile = entry.substr(dosboxPrefix.size());
            } else if (entry.starts_with(bindingPrefix)) {
                warnings_.push_back(entry + ": not used, a binding is GLYPHER_DRIVE_ with one upper-case letter "
                                            "A to Z (GLYPHER_DRIVE_C=/srv/bbs)");
            }
            continue;
        }
        if (bound[static_cast<std::size_t>(letter - 'A')]) continue;
        bound[static_cast<std::size_t>(letter - 'A')] = true;
        const std::string directory = entry.substr(bindingPrefix.size() + 2);
        auto& root = roots_[static_cast<std::size_t>(letter - 'A')];
        origins_[static_cast<std::size_t>(letter - 'A')] = Origin{Origin::Kind::entry, 0};
        if (directory.empty()) {
            root.reset();
        } else {
            root = canonicalBinding(directory, startingDirectory_.value_or(""));
        }
    }
    if (dosboxFile && !dosboxFile->empty()) bindFromDosbox(*dosboxFile, environment, bound);
    currentDrive_ = currentDriveFor(roots_, startingDirectory_.value_or(""));
}

bool DriveTable::currentDriveBound() const {
    return origins_[static_cast<std::size_t>(currentDrive_ - 'A')].kind != Origin::Kind::byDefault;
}

std::optional<std::string> DriveTable::root(char letter) const {
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    return roots_[static_cast<std::size_t>(letter - 'A')];
}

Result<std::vector<std::string>> DriveTable::currentDirectoryParts() const {
    int errorNumber = 0;
    const auto directory = workingDirectory(errorNumber);
    return partsOf(directory, errorNumber);
}

Result<std::vector<std::string>> DriveTable::startingDirectoryParts() const {
    return partsOf(startingDirectory_, startingError_);
}

Result<std::vector<std::string>> DriveTable::partsOf(const std::optional<std::string>& directory,
                                                     int errorNumber) const {
    const auto driveRoot = root(currentDrive_);
    if (!driveRoot || !directory) {
        return {{}, dosErrorFromErrno(errorNumber, HostOperation::currentDirectory)};
    }
    auto parts = partsBelow(*driveRoot, *directory);
    if (!parts) return {{}, DosError::currentDirectoryUnreadable};
    return {std::move(*parts), DosError::none};
}

char DriveTable::currentDriveFor(const Roots& roots, const std::string& workingDirectory) {
    char best = 0;
    std::size_t bestLength = 0;
    char first = 0;
    for (std::size_t index = 0; index < roots.size(); ++index) {
        if (!roots[index]) continue;
        const char letter = static_cast<char>('A' + index);
        if (first == 0) first = letter;
        if (workingDirectory.empty() || !partsBelow(*roots[index], workingDirectory)) continue;
        if (best == 0 || roots[index]->size() > bestLength) {
            best = letter;
            bestLength = roots[index]->size();
        }
    }
    if (best != 0) return best;
    return first != 0 ? first : 'C';
}

std::optional<std::vector<std::string>> DriveTable::partsBelow(const std::string& root,
                                                               const std::string& path) {
    std::string_view base(root);
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    std::string_view rest(path);
    if (base == "/") {
        if (!rest.starts_with('/')) return std::nullopt;
    } else {
        if (!rest.starts_with(base)) return std::nullopt;
        rest.remove_prefix(base.size());
        if (!rest.empty() && rest.front() != '/') return std::nullopt;
    }
    std::vector<std::string> parts;
    while (!rest.empty()) {
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        const std::size_t end = rest.find('/');
        const std::string_view part = rest.substr(0, end);
        if (!part.empty()) parts.emplace_back(part);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    return parts;
}

}  // namespace glypher::platform

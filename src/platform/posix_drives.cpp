/*
 * Maps the DOS drive letters A to Z to host directories and finds which drive the process stands
 * on. Construction fills the table from defaults and the environment, then picks the current drive
 * from the working directory. Later queries read that table, but the directory parts come from a
 * fresh look at the working directory. Both the choice of drive and the parts rest on one test,
 * whether a path lies below a root.
 */
#include "platform/posix_drives.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/environment_lookup.h"
#include "platform/posix_errors.h"

namespace glypher::platform {

namespace {

constexpr std::string_view bindingPrefix = "GLYPHER_DRIVE_";

// Sets errorNumber only on failure, so callers give it a starting value.
std::optional<std::string> workingDirectory(int& errorNumber) {
    std::string buffer(PATH_MAX, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        errorNumber = errno;
        return std::nullopt;
    }
    // Cuts the buffer at the terminator; otherwise the padding zeros would count as part of the
    // path.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// Bindings are compared with the working directory, which the kernel gives in its
// canonical form; a directory that cannot be resolved is kept as written and will
// simply not be found.
std::string canonicalDirectory(const std::string& directory) {
    // realpath needs room for PATH_MAX bytes when the caller supplies the buffer.
    char resolved[PATH_MAX];
    if (::realpath(directory.c_str(), resolved) != nullptr) return resolved;
    return directory;
}

}  // namespace

DriveTable::DriveTable(const Environment& environment) {
    // These defaults go in before the loop, so that an environment entry can replace them.
    roots_[static_cast<std::size_t>('C' - 'A')] = "/";
    roots_[static_cast<std::size_t>('Z' - 'A')] = "/";
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const auto directory =
            firstEntryValue(environment, std::string(bindingPrefix) + letter + "=");
        if (!directory) continue;
        auto& root = roots_[static_cast<std::size_t>(letter - 'A')];
        // An absent entry keeps the default, while an empty one unbinds the letter, even C or Z.
        if (directory->empty()) {
            root.reset();
        } else {
            root = canonicalDirectory(*directory);
        }
    }
    int errorNumber = 0;
    currentDrive_ = currentDriveFor(roots_, workingDirectory(errorNumber).value_or(""));
}

std::optional<std::string> DriveTable::root(char letter) const {
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    return roots_[static_cast<std::size_t>(letter - 'A')];
}

Result<std::vector<std::string>> DriveTable::currentDirectoryParts() const {
    const auto driveRoot = root(currentDrive_);
    int errorNumber = 0;
    const auto directory = workingDirectory(errorNumber);
    if (!driveRoot || !directory) {
        return {{}, dosErrorFromErrno(errorNumber, HostOperation::workingDirectory)};
    }
    auto parts = partsBelow(*driveRoot, *directory);
    if (!parts) return {{}, DosError::currentDirectoryUnreadable};
    return {std::move(*parts), DosError::none};
}

// The longest root that holds the working directory wins: with C at / and D at /srv/bbs,
// /srv/bbs/node gives D. On equal lengths the earlier letter stays. If no root matches, or the
// directory is unknown (empty), the first bound letter serves, and C when nothing is bound.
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

// Gives an empty list when path is the root itself, and nothing when it lies outside.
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
        // The match must end at a component boundary: /srv/bbs2 is not below /srv/bbs.
        if (!rest.empty() && rest.front() != '/') return std::nullopt;
    }
    std::vector<std::string> parts;
    while (!rest.empty()) {
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        const std::size_t end = rest.find('/');
        const std::string_view part = rest.substr(0, end);
        // Empty after a trailing slash, which adds no part.
        if (!part.empty()) parts.emplace_back(part);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    return parts;
}

}  // namespace glypher::platform

// The drive letters as host directories, bound by GLYPHER_DRIVE_<letter> entries
// the way a DOS emulator mounts a drive, and the current drive and directory.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace glypher::platform {

class DriveTable {
public:
    using Roots = std::array<std::optional<std::string>, 26>;  // index 0 is A:
    static constexpr std::string_view bindingPrefix = "GLYPHER_DRIVE_";

    // Reads the bindings: C: and Z: are "/" unless bound otherwise; the drives that the
    // DOSBox configuration named by GLYPHER_DOSBOX mounts come next, and a
    // GLYPHER_DRIVE_<letter> entry wins over both (an empty value unbinds its letter).
    // The current drive is settled from the working directory at this moment, which is
    // kept for startingDirectoryParts.
    explicit DriveTable(const Environment& environment);

    // The drives with their origins, and what was met among the bindings and not used.
    SetupReport::DriveReport report() const;

    // The host directory of the drive (letter A to Z), or nothing when there is no such drive.
    std::optional<std::string> root(char letter) const;
    char currentDrive() const { return currentDrive_; }
    // True when an entry or the DOSBox configuration bound the current drive, not the default.
    bool currentDriveBound() const;
    // The working directory, read now, as host names below the current drive's root;
    // currentDirectoryUnreadable when it cannot be read or lies outside that drive.
    Result<std::vector<std::string>> currentDirectoryParts() const;
    // The same for the working directory as read when the table was made.
    Result<std::vector<std::string>> startingDirectoryParts() const;

    // The drive whose root holds the working directory, the deepest when several do,
    // the first letter on a tie; when none does, the first drive there is (C: when none is).
    static char currentDriveFor(const Roots& roots, const std::string& workingDirectory);
    // The parts of path below root, or nothing when path does not lie under root.
    static std::optional<std::vector<std::string>> partsBelow(const std::string& root,
                                                              const std::string& path);

private:
    // The directory in the form the kernel gives the working directory (links resolved,
    // no "." or ".."), kept as written when it cannot be resolved.
    static std::string canonicalBinding(const std::string& directory, const std::string& workingDirectory);
    Result<std::vector<std::string>> partsOf(const std::optional<std::string>& directory, int errorNumber) const;

    void bindFromDosbox(const std::string& configurationFile, const Environment& environment,
                        const std::array<bool, 26>& boundByEntries);

    // Where each letter's binding came from.
    struct Origin {
        enum class Kind { byDefault, entry, dosbox } kind = Kind::byDefault;
        std::size_t line = 0;  // of the DOSBox configuration
    };

    Roots roots_;
    std::array<Origin, 26> origins_{};
    std::string dosboxFile_;             // the GLYPHER_DOSBOX file, when one is named
    std::vector<std::string> warnings_;  // only a run that asks for the report needs them
    std::vector<std::string> notes_;
    char currentDrive_ = 'C';
    std::optional<std::string> startingDirectory_;  // nothing when it could not be read
    int startingError_ = 0;                          // why not
};

}  // namespace glypher::platform

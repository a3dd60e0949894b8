// The drives that a DOSBox configuration mounts in its [autoexec] section, so that
// glypher's DOS paths mean what they mean inside the emulator.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glypher::platform {

struct DosboxMount {
    char letter = 'C';           // upper case
    std::string hostDirectory;   // as DOSBox takes it: quotes removed, ~ expanded
    std::size_t line = 0;        // the line of the file that mounts it
};

struct DosboxMounts {
    std::vector<DosboxMount> mounts;    // the first mount of each letter that stands
    std::vector<std::string> warnings;  // lines not understood, naming their number
    std::vector<std::string> notes;     // lines understood and left out on purpose
};

// Reads the mount lines of every [autoexec] section: "mount <letter>[:] <directory>",
// the directory in double quotes when it holds blanks, options (-t cdrom, -freesize
// 100, -label X ...) anywhere and ignored; "mount -u <letter>" unmounts. A letter
// already mounted keeps its first directory, as DOSBox refuses the second. imgmount
// lines mount disk images, which are no host directories: they are noted and skipped.
// home expands a leading "~"; without it such a directory is a warning.
DosboxMounts readDosboxMounts(std::string_view configuration, const std::optional<std::string>& home);

}  // namespace glypher::platform

// DOS names taken apart: drive, separators, parts, the case rule for a to z and
// the DOS wildcards. The host layer and the in-memory DOS both follow these rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glypher::platform {

struct DosName {
    std::optional<char> drive;       // upper-case letter when the name begins with "X:"
    bool absolute = false;           // a separator follows the drive (or starts the name)
    std::vector<std::string> parts;  // the names between separators; empty ones dropped
};

// These three are asked of every byte of a name, so they are inline.
inline bool isDosSeparator(char c) { return c == '\\' || c == '/'; }
// True when the name begins with a letter a to z (either case) and a colon.
inline bool hasDrivePrefix(std::string_view name) {
    return name.size() >= 2 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
           name[1] == ':';
}
DosName splitDosName(std::string_view name);
// Goes from a directory (its parts below the root) through the parts of a name: "."
// stays where it is, ".." goes up one level but never above the root.
void enterParts(std::vector<std::string>& directory, const std::vector<std::string>& parts);
// The full name of the parts below a drive's root: "C:\" for none, "C:\BBS\CONFIG.RA".
std::string fullDosName(char drive, const std::vector<std::string>& parts);

// Upper-cases a to z only; every other byte stays. The one case rule of DOS text,
// for names and for the lines of the settings files alike.
inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string upperAscii(std::string_view text);
bool equalIgnoringCase(std::string_view a, std::string_view b);

// "*" matches any run of bytes, "?" exactly one; a to z match either case.
bool matchesDosWildcard(std::string_view pattern, std::string_view name);

// The directory part of a name with wildcards ("C:\BBS\" of "C:\BBS\*.CTL", "X:" of
// "X:*.CTL", empty for a bare pattern) and its last part.
struct PatternName {
    std::string directory;
    std::string last;
};
PatternName splitPattern(std::string_view pattern);

}  // namespace glypher::platform

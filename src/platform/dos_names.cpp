#include "dos_names.h"

#include <cstddef>

namespace glypher::platform {

DosName splitDosName(std::string_view name) {
    DosName result;
    if (hasDrivePrefix(name)) {
        result.drive = upperAscii(name[0]);
        name.remove_prefix(2);
    }
    // Judged after the drive is removed: "C:\BBS" is absolute, "d:bbs/x" is not.
    result.absolute = !name.empty() && isDosSeparator(name.front());
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !isDosSeparator(name[end])) ++end;
        // Empty runs are dropped, so "\\a//b\" gives just "a" and "b".
        if (end > start) result.parts.emplace_back(name.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

void enterParts(std::vector<std::string>& directory, const std::vector<std::string>& parts) {
    for (const auto& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (!directory.empty()) directory.pop_back();
            continue;
        }
        directory.push_back(part);
    }
}

std::string fullDosName(char drive, const std::vector<std::string>& parts) {
    // The root already brings its backslash, so the loop adds one only from the second part on.
    std::string name{drive, ':', '\\'};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) name += '\\';
        name += parts[i];
    }
    return name;
}

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upperAscii(c);
    return upper;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

bool matchesDosWildcard(std::string_view pattern, std::string_view name) {
    // Greedy match that backtracks only to the last "*": linear for the patterns
    // the program uses, and never worse than quadratic.
    std::size_t p = 0;
    std::size_t n = 0;
    // npos means that no "*" has been met yet, so a mismatch is final.
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || upperAscii(pattern[p]) == upperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            // The last "*" takes one more byte and matching restarts behind it. With "*a*b" on
            // "xaxxb", the second "*" grows from nothing to "xx" before "b" fits.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Once the name is used up, only "*" may be left over: "*" matches an empty name, "?" does
    // not.
    return p == pattern.size();
}

PatternName splitPattern(std::string_view pattern) {
    // Starting behind the drive keeps "X:" in the directory part when no separator follows.
    std::size_t cut = hasDrivePrefix(pattern) ? 2 : 0;
    for (std::size_t i = cut; i < pattern.size(); ++i) {
        if (isDosSeparator(pattern[i])) cut = i + 1;
    }
    // The separator stays with the directory, so both parts joined give the pattern again:
    // "C:\BBS\*.CTL" is cut at 7.
    return PatternName{std::string(pattern.substr(0, cut)), std::string(pattern.substr(cut))};
}

}  // namespace glypher::platform

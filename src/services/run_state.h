// The values of one run, owned by the run sequence and filled step by step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace glypher {

enum class BbsMode { remoteAccess, proBoard };

// A fixed one-character field: assigning a string keeps its first byte, and an
// empty string leaves a blank.
class CharField {
public:
    CharField& operator=(std::string_view text) {
        byte_ = text.empty() ? std::uint8_t{32} : static_cast<std::uint8_t>(text.front());
        return *this;
    }
    std::uint8_t byte() const { return byte_; }
    std::string text() const { return std::string(1, static_cast<char>(byte_)); }

private:
    std::uint8_t byte_ = 32;
};

struct RunState {
    std::string versionText;
    std::string controlDir;
    std::string raDir;
    std::string proboardDir;
    std::string controlPath = "glypher.ctl";
    std::string characterSet;
    std::string cycleFlag;
    std::string bbsConfigPath;
    std::string oldChar;
    std::string bbsName;
    std::string sysopName;
    std::string bbsLocation;
    CharField newChar;
    CharField byteBuffer;
    // Counts and positions are whole numbers; kept as sizes so that character lists
    // of any length are counted and walked exactly.
    std::size_t charCount = 0;
    std::size_t pickIndex = 0;
};

}  // namespace glypher

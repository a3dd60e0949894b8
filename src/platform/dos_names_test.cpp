/*
 * Pins down the rules for DOS names with tables of inputs and expected results: splitting, moving
 * through directories, wildcard matching and cutting a pattern. Each check carries its input as
 * the failure message, where a table is used, so a failing row can be told from the others.
 */
#include "dos_names.h"

#include <gtest/gtest.h>

namespace glypher::platform {
namespace {

// A digit before the colon is no drive, so "1:x" stays one part. "X:" alone has a drive but is
// neither absolute nor has parts.
TEST(DosNameTest, SplitsDriveSeparatorsAndParts) {
    struct Case {
        std::string name;
        std::optional<char> drive;
        bool absolute;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {"C:\\BBS\\CONFIG.RA", 'C', true, {"BBS", "CONFIG.RA"}},
        {"d:bbs/x", 'D', false, {"bbs", "x"}},
        {"\\\\a//b\\", std::nullopt, true, {"a", "b"}},
        {"glypher.ctl", std::nullopt, false, {"glypher.ctl"}},
        {"X:", 'X', false, {}},
        {"1:x", std::nullopt, false, {"1:x"}},
    };
    for (const auto& c : cases) {
        const DosName split = splitDosName(c.name);
        EXPECT_EQ(split.drive, c.drive) << c.name;
        EXPECT_EQ(split.absolute, c.absolute) << c.name;
        EXPECT_EQ(split.parts, c.parts) << c.name;
    }
}

TEST(DosNameTest, EnteringPartsSkipsDotsAndGoesUpNoFurtherThanTheRoot) {
    struct Case {
        std::vector<std::string> directory;
        std::vector<std::string> parts;
        std::vector<std::string> reached;
    };
    const std::vector<Case> cases = {
        {{"BBS", "DATA"}, {"..", ".", "X"}, {"BBS", "X"}},
        {{"BBS"}, {"..", "..", "x"}, {"x"}},
        {{}, {".", "a", ".."}, {}},
        {{"a"}, {"...", "b"}, {"a", "...", "b"}},  // only "." and ".." are special
    };
    // Taken by value because enterParts changes the directory in place and the table is const.
    for (auto c : cases) {
        enterParts(c.directory, c.parts);
        // The message shows the parts, since the directory no longer holds its starting value
        // here.
        EXPECT_EQ(c.directory, c.reached) << ::testing::PrintToString(c.parts);
    }
}

// "glypher.ctl.ctl" needs backtracking: the first ".ctl" fits but leaves text over, so the "*" has
// to grow. The bytes C4 and E4 differ by 32 like "A" and "a", yet must not match, because folding
// stops at a to z.
TEST(DosNameTest, WildcardsMatchIgnoringTheCaseOfLettersOnly) {
    struct Case {
        std::string pattern;
        std::string name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"glypher*.ctl", "GLYPHER.CTL", true},
        {"glypher*.ctl", "Glypher1.Ctl", true},
        {"glypher*.ctl", "glypher.ctl.bak", false},
        {"glypher*.ctl", "xglypher.ctl", false},
        {"glypher*.ctl", "glypher.ctl.ctl", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*a*b", "xaxxb", true},
        {"*a*b", "xaxxbx", false},
        {"*", "", true},
        {"?", "", false},
        {"\xC4", "\xE4", false},  // only a to z fold
        {"[", "[", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesDosWildcard(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    }
}

// The directory keeps its separator or colon, either kind of slash cuts, and a bare pattern leaves
// it empty.
TEST(DosNameTest, SplitsAPatternIntoDirectoryAndLastPart) {
    EXPECT_EQ(splitPattern("C:\\BBS\\*.CTL").directory, "C:\\BBS\\");
    EXPECT_EQ(splitPattern("C:\\BBS\\*.CTL").last, "*.CTL");
    EXPECT_EQ(splitPattern("X:*.ctl").directory, "X:");
    EXPECT_EQ(splitPattern("a/b*").directory, "a/");
    EXPECT_EQ(splitPattern("*.ctl").directory, "");
    EXPECT_EQ(splitPattern("*.ctl").last, "*.ctl");
}

}  // namespace
}  // namespace glypher::platform

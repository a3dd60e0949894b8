/*
 * Checks the control file's reading at two levels. A table feeds lines straight to
 * applyControlLine and compares the character set and cycle flag left in a fresh RunState. The
 * fixture tests put a whole file into a fake file system and run readControlFile over it, so line
 * splitting, the end mark, the byte-order mark, line numbers and the closing of the channel take
 * part too. State is written as lines are met, so a later line of a kind replaces an earlier one,
 * and an error keeps the effects of the lines before it.
 */
#include "control_file_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "run_error.h"
#include "run_error_test_support.h"

namespace glypher {
namespace {

using namespace std::string_literals;

// The lines are applied in order to one state; the two strings after them are what that state must
// hold at the end, empty when no line set them.
struct LineCase {
    const char* name;
    std::vector<std::string> lines;
    std::string characterSet;
    std::string cycleFlag;
};

// A failing case is named by its name.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class ControlLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ControlLineTest, AppliesEachLineByItsKind) {
    const LineCase& lineCase = GetParam();
    RunState state;
    for (const std::string& line : lineCase.lines) {
        applyControlLine(state, line);
    }
    EXPECT_EQ(state.characterSet, lineCase.characterSet);
    EXPECT_EQ(state.cycleFlag, lineCase.cycleFlag);
}

// The keyword CHARACTERS has ten characters, so the list starts at index 11 whatever stands at
// index 10: CHARACTERSXYZ loses its X and gives YZ, CHARACTERSET=AB loses its E and gives T=AB.
// The cycle flag is the last character of the upper-cased line once trailing blanks are gone, so
// CYCLE YES gives S and CYCLE alone gives its own E. A tab does not count as a trailing blank.
INSTANTIATE_TEST_SUITE_P(
    Lines, ControlLineTest,
    ::testing::Values(
        LineCase{"NoKeywords", {"", "hello", "; CYCLE Y"}, "", ""},
        LineCase{"BlankSeparator", {"CHARACTERS ABC"}, "ABC", ""},
        LineCase{"EqualsSeparator", {"characters=>:]}!"}, ">:]}!", ""},
        LineCase{"ListCharacterInSeparatorPlace", {"CHARACTERSXYZ"}, "YZ", ""},
        LineCase{"TabSeparator", {"CHARACTERS\tAB"}, "AB", ""},
        LineCase{"ElevenCharactersGiveEmptyList", {"CHARACTERS ABC", "CHARACTERS "}, "", ""},
        LineCase{"TrailingBlankBelongsToList", {"CHARACTERS ABC "}, "ABC ", ""},
        LineCase{"ListKeepsItsCase", {"characters abc"}, "abc", ""},
        LineCase{"ListKeepsEveryByte", {"Characters \xE1\x01\t;"s}, "\xE1\x01\t;"s, ""},
        LineCase{"KeywordAsPrefix", {"CHARACTERSET=AB"}, "T=AB", ""},
        LineCase{"CommentHidesKeyword", {";CHARACTERS ABC", ";CYCLE Y"}, "", ""},
        LineCase{"KeywordOnlyInFirstColumn", {" CHARACTERS ABC", "  CYCLE N"}, "", ""},
        LineCase{"LaterListReplaces", {"CHARACTERS ABC", "CHARACTERS XY"}, "XY", ""},
        LineCase{"CycleBlankY", {"CYCLE y"}, "", "Y"},
        LineCase{"CycleEqualsY", {"Cycle=Y"}, "", "Y"},
        LineCase{"CycleTrailingBlanksRemoved", {"cycle y   "}, "", "Y"},
        LineCase{"CycleAlone", {"CYCLE"}, "", "E"},
        LineCase{"CycleAloneWithBlanks", {"CYCLE  "}, "", "E"},
        LineCase{"CycleYes", {"CYCLE YES"}, "", "S"},
        LineCase{"CycleRemark", {"CYCLE Y remark"}, "", "K"},
        LineCase{"CyclesPrefix", {"CYCLES Y"}, "", "Y"},
        LineCase{"CycleTabStays", {"CYCLE Y\t"}, "", "\t"},
        LineCase{"CycleCodePageLetterNotUpperCased", {"CYCLE \xE1"s}, "", "\xE1"s},
        LineCase{"LaterCycleReplaces", {"CYCLE Y", "CYCLE N"}, "", "N"}),
    [](const ::testing::TestParamInfo<LineCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ControlLine, KeywordAloneIsAnIllegalFunctionCall) {
    RunState state;
    applyControlLine(state, "CHARACTERS ABC");
    // Ten characters are one short of the eleven needed, and the error is raised before the list
    // is assigned, so the earlier ABC survives.
    EXPECT_TRUE(raisesRunError(RunErrorCode::illegalFunctionCall, [&] { applyControlLine(state, "characters"); }));
    EXPECT_EQ(state.characterSet, "ABC");
}

class ControlFileReaderTest : public ::testing::Test {
protected:
    platform::FakeFileSystem fileSystem{"C:\\"};
    platform::FakeChildPrograms childPrograms;
    platform::FakeEnvironment environment;
    // Built from the three fakes, so they stand above it: members are constructed in declaration
    // order and destroyed in reverse.
    FileServices files{fileSystem, childPrograms, environment, false, [](std::string_view) {}};
    RunState state;

    // Sets an absolute control path; tests that call readControlFile directly rely on the state's
    // default path instead.
    ControlFileReading read(std::string_view contents) {
        fileSystem.addFile("C:\\BBS\\glypher.ctl", contents);
        state.controlPath = "C:\\BBS\\glypher.ctl";
        return readControlFile(state, files);
    }
};

TEST_F(ControlFileReaderTest, ReadsTheWorkedExample) {
    read("; prompt characters for the main menu\r\n"
         "CHARACTERS ABC\r\n"
         "characters=>:]}!\r\n"
         "Cycle y   \r\n"
         "  CYCLE N\r\n"
         "\r\n");
    // The second list replaces ABC, and the indented CYCLE N does not count because a keyword must
    // begin in the first column.
    EXPECT_EQ(state.characterSet, ">:]}!");
    EXPECT_EQ(state.cycleFlag, "Y");
    EXPECT_FALSE(files.channelOpen());
    EXPECT_EQ(fileSystem.openHandleCount(), 0);
}

TEST_F(ControlFileReaderTest, StopsAtTheEndWithoutReadingPastIt) {
    // A last line without a line end, then the end mark and bytes never read.
    read("CYCLE N\rCHARACTERS PQ\x1a" "CHARACTERS XY\r\n");
    // Were the lone carriage return no line end, the whole text would be a CYCLE line with the
    // flag Q. Were the end mark ignored, the list would run on after PQ.
    EXPECT_EQ(state.characterSet, "PQ");
    EXPECT_EQ(state.cycleFlag, "N");
    EXPECT_FALSE(files.channelOpen());
}

// A control file saved by a Unix editor: no line feed ever reaches the list or the flag.
TEST_F(ControlFileReaderTest, LinesEndedByLineFeedAloneAreLinesOfTheirOwn) {
    // Taken as a single line, this text would begin with a semicolon and be skipped as a comment,
    // leaving both fields empty.
    read("; Unix line ends\nCHARACTERS AB\nCYCLE Y\n");
    EXPECT_EQ(state.characterSet, "AB");
    EXPECT_EQ(state.cycleFlag, "Y");
}

// A Windows editor's byte-order mark would otherwise stand before the keyword.
TEST_F(ControlFileReaderTest, ByteOrderMarkIsDroppedAndTheUtf8ListRead) {
    // The literal is split after the mark because C is a hex digit and would otherwise be drawn
    // into the last escape.
    const ControlFileReading reading = read("\xEF\xBB\xBF" "CHARACTERS \xC2\xBB\xE2\x96\xBA\r\nCYCLE Y\r\n");
    // C2 BB is U+00BB, byte AF in code page 437, and E2 96 BA is U+25BA, byte 10. The state gets
    // the converted bytes while listAsWritten keeps the UTF-8 ones.
    EXPECT_EQ(state.characterSet, "\xAF\x10");
    EXPECT_EQ(state.cycleFlag, "Y");
    EXPECT_TRUE(reading.byteOrderMarkDropped);
    EXPECT_EQ(reading.charactersLine, 1u);
    EXPECT_EQ(reading.listAsWritten, "\xC2\xBB\xE2\x96\xBA");
    EXPECT_EQ(reading.cycleLine, 2u);
    EXPECT_EQ(reading.cycleText, "CYCLE Y");
}

// Only the first bytes of the file can be a byte-order mark.
TEST_F(ControlFileReaderTest, ByteOrderMarkLaterInTheFileIsPartOfItsLine) {
    const ControlFileReading reading = read("; x\r\n\xEF\xBB\xBF" "CHARACTERS AB\r\ncycle   n \r\n");
    EXPECT_EQ(state.characterSet, "");
    EXPECT_FALSE(reading.byteOrderMarkDropped);
    EXPECT_EQ(reading.charactersLine, 0u);
    // Comments and unrecognised lines are counted too, so the number matches what an editor shows.
    // The text keeps its case and trailing blank, though the flag is taken from an upper-cased,
    // trimmed copy.
    EXPECT_EQ(reading.cycleLine, 3u);
    EXPECT_EQ(reading.cycleText, "cycle   n ");
}

TEST_F(ControlFileReaderTest, KeywordAloneEndsTheReadAfterTheLinesBeforeIt) {
    fileSystem.addFile("glypher.ctl", "CYCLE Y\r\nCHARACTERS\r\nCHARACTERS AB\r\n");
    EXPECT_TRUE(raisesRunError(RunErrorCode::illegalFunctionCall, [&] { readControlFile(state, files); }));
    EXPECT_EQ(state.cycleFlag, "Y");
    EXPECT_EQ(state.characterSet, "");
}

TEST_F(ControlFileReaderTest, MissingFileIsFileNotFound) {
    EXPECT_TRUE(raisesRunError(RunErrorCode::fileNotFound, [&] { readControlFile(state, files); }));
    // A failed open for input must not create the file.
    EXPECT_FALSE(fileSystem.exists("glypher.ctl"));
}

}  // namespace
}  // namespace glypher

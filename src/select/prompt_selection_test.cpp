#include "prompt_selection.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace glypher {
namespace {

using platform::FakeClock;
using platform::TimeOfDay;

RunState stateFor(const std::string& characterSet, const std::string& cycleFlag, const std::string& oldChar) {
    RunState state;
    state.characterSet = characterSet;
    state.cycleFlag = cycleFlag;
    state.oldChar = oldChar;
    state.charCount = characterSet.size();
    return state;
}

struct CycleCase {
    const char* list;
    const char* oldChar;
    std::size_t pickIndex;
    char newChar;
};

// A failing case is named by its list and old character.
void PrintTo(const CycleCase& c, std::ostream* out) {
    *out << "list \"" << c.list << "\", old \"" << c.oldChar << '"';
}

class CycleModeTest : public testing::TestWithParam<CycleCase> {};

TEST_P(CycleModeTest, TakesTheCharacterAfterTheFirstOccurrenceAndNeverTheClock) {
    const CycleCase& c = GetParam();
    RunState state = stateFor(c.list, "Y", c.oldChar);
    FakeClock clock;
    selectPromptCharacter(state, clock);
    EXPECT_EQ(state.pickIndex, c.pickIndex);
    EXPECT_EQ(state.newChar.byte(), static_cast<std::uint8_t>(c.newChar));
    EXPECT_EQ(clock.readCount, 0u);
}

// A case's name: the list and the old character, "PQR_after_Q"; "#" and "*" by name.
std::string cycleCaseName(const testing::TestParamInfo<CycleCase>& info) {
    const auto spelled = [](std::string_view text) {
        std::string name;
        for (const char c : text) name += c == '#' ? "hash" : c == '*' ? "star" : std::string(1, c);
        return name.empty() ? std::string("empty") : name;
    };
    return spelled(info.param.list) + "_after_" + spelled(info.param.oldChar);
}

INSTANTIATE_TEST_SUITE_P(Lists, CycleModeTest,
                         testing::Values(
                             // The next one, wrapping after the last; an old character
                             // that is not in the list, or differs in case, starts over.
                             CycleCase{"PQR", "Q", 3, 'R'}, CycleCase{"PQR", "R", 1, 'P'},
                             CycleCase{"PQR", "Z", 1, 'P'}, CycleCase{"PQR", "q", 1, 'P'},
                             // The first occurrence counts.
                             CycleCase{"PQP", "P", 2, 'Q'}, CycleCase{"PQP", "Q", 3, 'P'},
                             CycleCase{"PPQ", "P", 2, 'P'},
                             CycleCase{"*", "*", 1, '*'}, CycleCase{"*", "#", 1, '*'},
                             // An empty list leaves a blank.
                             CycleCase{"", "#", 1, ' '}),
                         cycleCaseName);

TEST(CycleModeTest, FindsZeroBytesAndBytesAbove127) {
    const std::string list("A\0\xFE" "B", 4);
    EXPECT_EQ(nextCyclePosition(list, std::string(1, '\0'), list.size()), 3u);
    EXPECT_EQ(nextCyclePosition(list, "\xFE", list.size()), 4u);
}

TEST(CycleModeTest, WalksListsLongerThan32767Bytes) {
    std::string list(40000, '.');
    list[34999] = 'X';  // position 35000
    list[35000] = 'Y';
    list[39999] = 'Z';  // the last position
    RunState state = stateFor(list, "Y", "X");
    FakeClock clock;
    selectPromptCharacter(state, clock);
    EXPECT_EQ(state.pickIndex, 35001u);
    EXPECT_EQ(state.newChar.text(), "Y");

    EXPECT_EQ(nextCyclePosition(list, "Z", list.size()), 1u);
    EXPECT_EQ(nextCyclePosition(list, "Y", list.size()), 35002u);
}

TimeOfDay at(int hour, int minute, int second, int hundredths) {
    return TimeOfDay{hour, minute, second, hundredths};
}

TEST(ReadClockTextTest, GivesSecondsSinceMidnightInTheTextFormOfASingle) {
    struct Row {
        TimeOfDay time;
        const char* text;
    };
    const std::vector<Row> rows = {
        {at(0, 0, 0, 0), " 0"},         {at(0, 0, 0, 7), " .07"},         {at(0, 0, 0, 50), " .5"},
        {at(1, 0, 0, 10), " 3600.1"},   {at(2, 46, 39, 99), " 9999.99"},  {at(12, 34, 50, 0), " 45290"},
        {at(12, 34, 56, 78), " 45296.78"}, {at(23, 59, 59, 99), " 86399.99"},
    };
    for (const Row& row : rows) {
        FakeClock clock;
        clock.readings = {row.time};
        EXPECT_EQ(readClockText(clock), row.text);
        EXPECT_EQ(clock.readCount, 1u);
    }
}

// A time of day reads back with its two decimals intact: the last digit is the
// hundredths, else the tenths, else the last digit of the seconds. Every hundredth of
// seconds spread over the day, and of the day's last minutes, where a float holds the
// fewest decimals.
TEST(ReadClockTextTest, KeepsTheLastDigitOfTheTimeOfDay) {
    std::vector<int> secondsOfDay;
    for (int seconds = 0; seconds < 86400; seconds += 37) secondsOfDay.push_back(seconds);
    for (int seconds = 86100; seconds < 86400; ++seconds) secondsOfDay.push_back(seconds);
    for (const int seconds : secondsOfDay) {
        for (int hundredths = 0; hundredths < 100; ++hundredths) {
            FakeClock clock;
            clock.readings = {at(seconds / 3600, seconds / 60 % 60, seconds % 60, hundredths)};
            const std::string text = readClockText(clock);
            const int expected = hundredths % 10 != 0 ? hundredths % 10
                                 : hundredths != 0    ? hundredths / 10
                                                      : seconds % 10;
            ASSERT_EQ(text.back() - '0', expected) << text;
        }
    }
}

TEST(ClockModeTest, UsesTheSecondOfTwoReadings) {
    RunState state = stateFor("PQR", "", "#");
    FakeClock clock;
    clock.readings = {at(0, 0, 0, 2), at(0, 0, 0, 3)};
    selectPromptCharacter(state, clock);
    EXPECT_EQ(state.pickIndex, 3u);
    EXPECT_EQ(state.newChar.text(), "R");
    EXPECT_EQ(clock.readCount, 2u);
    EXPECT_EQ(clock.waitCount, 0u);
}

TEST(ClockModeTest, RejectsADigitBeyondTheListAndTriesAgainInTheNextHundredth) {
    RunState state = stateFor("PQR", "N", "#");
    FakeClock clock;
    // The first reading of each attempt would be in range; only the second counts.
    clock.readings = {at(0, 0, 0, 1), at(12, 34, 56, 78), at(0, 0, 0, 2), at(0, 0, 0, 0),
                      at(0, 0, 0, 1), at(0, 0, 0, 3)};
    selectPromptCharacter(state, clock);
    EXPECT_EQ(state.pickIndex, 3u);
    EXPECT_EQ(state.newChar.text(), "R");
    EXPECT_EQ(clock.readCount, 6u);
    // The wait stands between two attempts, never between the two readings of one,
    // and not after the accepted one.
    EXPECT_EQ(clock.readsBeforeWait, (std::vector<std::size_t>{2, 4}));
}

TEST(ClockModeTest, NeverTakesTheDigitZero) {
    RunState state = stateFor("ABCDEFGHIJKL", "", "#");
    FakeClock clock;
    clock.readings = {at(0, 0, 0, 0), at(12, 34, 50, 0), at(0, 0, 0, 0), at(0, 0, 0, 0),
                      at(0, 0, 0, 0), at(0, 0, 0, 7)};
    selectPromptCharacter(state, clock);
    EXPECT_EQ(state.pickIndex, 7u);
    EXPECT_EQ(state.newChar.text(), "G");
    EXPECT_EQ(clock.readCount, 6u);
}

TEST(ClockModeTest, ReachesOnlyTheFirstNineOfALongList) {
    RunState state = stateFor("ABCDEFGHIJKL", "", "#");
    FakeClock clock;
    clock.readings = {at(0, 0, 0, 0), at(12, 34, 56, 78)};
    selectPromptCharacter(state, clock);
    EXPECT_EQ(state.pickIndex, 8u);
    EXPECT_EQ(state.newChar.text(), "H");
    EXPECT_EQ(clockPosition(40000, clock), 8u);
}

TEST(ClockModeTest, EveryFlagButExactlyYSelectsIt) {
    for (const char* flag : {"y", "YES", "", "N", " Y"}) {
        RunState state = stateFor("PQR", flag, "P");
        FakeClock clock;
        clock.readings = {at(0, 0, 0, 0), at(0, 0, 0, 1)};
        selectPromptCharacter(state, clock);
        EXPECT_EQ(state.newChar.text(), "P") << flag;  // cycle mode would give Q
        EXPECT_EQ(clock.readCount, 2u) << flag;
    }
}

TEST(ClockModeTest, AnEmptyListGivesABlankWithoutWaitingForTheClock) {
    RunState state = stateFor("", "", "#");
    FakeClock clock;
    selectPromptCharacter(state, clock);
    EXPECT_EQ(state.newChar.byte(), 32);
    EXPECT_EQ(clock.readCount, 0u);
}

}  // namespace
}  // namespace glypher

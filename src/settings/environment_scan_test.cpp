/*
 * Checks that scanEnvironment walks the numbered entries from 1 and copies the values of three
 * known names into the state. The table covers how names match and which value wins, with a fake
 * environment that can compare names with or without regard to case. The boundary tests cover the
 * entry limit: the walk ends normally at an empty entry numbered up to 255, while asking for
 * number 256 raises an error.
 */
#include "environment_scan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "run_error.h"
#include "run_error_test_support.h"

namespace glypher {
namespace {

// The entries are scanned in the order given. The last field has a default, so rows that need
// case-sensitive names leave it out.
struct ScanCase {
    const char* name;
    std::vector<std::string> entries;
    std::string controlDir;
    std::string raDir;
    std::string proboardDir;
    bool anyCase = false;  // names as Windows takes them
};

// A failing case is named by its name.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class EnvironmentScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(EnvironmentScanTest, TakesTheValuesOfTheThreePrefixes) {
    const ScanCase& scan = GetParam();
    platform::FakeEnvironment environment(scan.entries);
    environment.anyCase = scan.anyCase;
    RunState state;
    scanEnvironment(environment, state);
    EXPECT_EQ(state.controlDir, scan.controlDir);
    EXPECT_EQ(state.raDir, scan.raDir);
    EXPECT_EQ(state.proboardDir, scan.proboardDir);
    // The scan stores the directory but does not join it to the control path, which must keep its
    // default even when GLYPHER is set.
    EXPECT_EQ(state.controlPath, "glypher.ctl");
}

// The equals sign belongs to the prefix, so RAD= does not match RA=, and a bare RA is too short to
// match. An empty value still counts as a match: RA= after RA=D:\RA leaves the directory empty.
INSTANTIATE_TEST_SUITE_P(
    Entries, EnvironmentScanTest,
    ::testing::Values(
        ScanCase{"OnlyRaAmongOthers", {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "RA=D:\\RA"}, "", "D:\\RA", ""},
        ScanCase{"AllThree", {"PROBOARD=D:\\PB", "GLYPHER=E:\\BBS\\", "RA=D:\\RA"}, "E:\\BBS\\", "D:\\RA", "D:\\PB"},
        ScanCase{"NamesAreCaseSensitive", {"ra=D:\\RA", "Glypher=E:\\BBS", "proboard=D:\\PB"}, "", "", ""},
        ScanCase{"ValueKeepsLeadingBlank", {"RA= D:\\RA"}, "", " D:\\RA", ""},
        ScanCase{"ValueKeepsEveryByte", {"GLYPHER=\t\xE1\x01 x "}, "\t\xE1\x01 x ", "", ""},
        ScanCase{"LongerNameIsNoMatch", {"RAD=D:\\RAD", "GLYPHERS=X", "PROBOARDS=Y"}, "", "", ""},
        ScanCase{"NothingMayStandBeforeTheName", {" RA=D:\\RA", "XPROBOARD=D:\\PB"}, "", "", ""},
        ScanCase{"EntryShorterThanPrefix", {"RA", "GLYPHER", "PROBOARD"}, "", "", ""},
        ScanCase{"EmptyValueIsLikeAbsent", {"GLYPHER="}, "", "", ""},
        ScanCase{"LastOfSeveralWins", {"PROBOARD=D:\\PB1", "RA=X", "PROBOARD=D:\\PB2", "RA=Y"}, "", "Y", "D:\\PB2"},
        ScanCase{"LaterEmptyValueReplaces", {"RA=D:\\RA", "RA="}, "", "", ""},
        ScanCase{"EmptyEnvironment", {}, "", "", ""},
        ScanCase{"AnyCaseWhereTheSystemTakesIt", {"ra=D:\\RA", "Glypher=E:\\BBS", "proBoard=D:\\PB"},
                 "E:\\BBS", "D:\\RA", "D:\\PB", true},
        ScanCase{"AnyCaseStillNeedsTheWholeName", {"rad=D:\\RAD", " ra=X", "Glypher", "PROBOARDS=Y"}, "", "", "",
                 true},
        ScanCase{"AnyCaseLeavesTheValueAsItIs", {"Ra=d:\\ra\\"}, "", "d:\\ra\\", "", true}),
    [](const ::testing::TestParamInfo<ScanCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(EnvironmentScanBoundary, ScansAnEnvironmentOf254EntriesToItsEnd) {
    // With 253 fillers the RA entry is number 254. The scan then asks for 255, the last number
    // allowed, finds it empty and returns without an error.
    std::vector<std::string> entries(253, "PATH=C:\\DOS");
    entries.push_back("RA=D:\\LAST");
    platform::FakeEnvironment environment(entries);
    RunState state;
    scanEnvironment(environment, state);
    EXPECT_EQ(state.raDir, "D:\\LAST");
}

TEST(EnvironmentScanBoundary, AskingForEntry256IsAnIllegalFunctionCall) {
    // With 255 entries no empty one turns up within the limit, so the scan goes on to ask for 256.
    // With 300 it stops at the same number, long before the end.
    for (const std::size_t count : {std::size_t{255}, std::size_t{300}}) {
        std::vector<std::string> entries(count, "PATH=C:\\DOS");
        platform::FakeEnvironment environment(entries);
        RunState state;
        EXPECT_TRUE(raisesRunError(RunErrorCode::illegalFunctionCall, [&] { scanEnvironment(environment, state); }))
            << count << " entries";
    }
}

TEST(EnvironmentScanBoundary, The255thEntryIsExaminedBeforeTheError) {
    // The 254 fillers make GLYPHER number 255. Its value is stored in that pass of the loop,
    // before the next pass asks for 256 and raises the error, so it remains in the state.
    std::vector<std::string> entries(254, "PATH=C:\\DOS");
    entries.push_back("GLYPHER=E:\\BBS");
    platform::FakeEnvironment environment(entries);
    RunState state;
    EXPECT_THROW(scanEnvironment(environment, state), RunError);
    EXPECT_EQ(state.controlDir, "E:\\BBS");
}

}  // namespace
}  // namespace glypher

#include "single_text.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <ostream>
#include <string>

namespace glypher {
namespace {

struct Case {
    float value;
    const char* text;
};

// A failing case is named by its value, in the nine digits that tell every float
// apart, and the text it expects.
void PrintTo(const Case& c, std::ostream* out) {
    *out << std::setprecision(9) << c.value << " as \"" << c.text << '"';
}

class SingleTextTest : public testing::TestWithParam<Case> {};

TEST_P(SingleTextTest, WritesTheValueAsBasicDoes) {
    EXPECT_EQ(singleText(GetParam().value), GetParam().text);
}

// A case's name: its position and the text it expects, "-2.5" as "18_minus2p5".
std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char* p = info.param.text; *p != '\0'; ++p) {
        if (*p == '.') name += 'p';
        else if (*p == '-') name += "minus";
        else if (*p == '+') name += "plus";
        else if (*p != ' ') name += *p;
    }
    return name;
}

// The clock readings of the selection's table: the float's tiny binary error never
// reaches the seventh digit.
INSTANTIATE_TEST_SUITE_P(ClockReadings, SingleTextTest,
                         testing::Values(Case{0.0f, " 0"}, Case{0.07f, " .07"}, Case{0.5f, " .5"},
                                         Case{3600.1f, " 3600.1"}, Case{9999.99f, " 9999.99"},
                                         Case{45290.0f, " 45290"}, Case{45296.78f, " 45296.78"},
                                         Case{86399.99f, " 86399.99"}),
                         caseName);

INSTANTIATE_TEST_SUITE_P(
    General, SingleTextTest,
    testing::Values(
        // Half up, not half to even: both ties go up.
        Case{1234567.5f, " 1234568"}, Case{1234566.5f, " 1234567"},
        // Below the half the digit stays; the eighth digit alone decides.
        Case{1234567.25f, " 1234567"},
        // The float nearest 0.01 lies just below it: the carry runs through every digit.
        Case{0.01f, " .01"}, Case{1e-6f, " .000001"}, Case{0.99999994f, " .9999999"},
        Case{999999.94f, " 999999.9"},
        Case{1e7f, " 1E+07"}, Case{12345678.0f, " 1.234568E+07"}, Case{3.4028235e38f, " 3.402823E+38"},
        Case{1e-8f, " 1E-08"}, Case{1.5e-10f, " 1.5E-10"}, Case{1e-45f, " 1.401298E-45"},
        // Leading zeros count as places: seven still fit, eight do not.
        Case{0.001f, " .001"}, Case{0.1234567f, " .1234567"}, Case{0.0123456f, " .0123456"},
        Case{0.01234567f, " 1.234567E-02"},
        Case{-2.5f, "-2.5"}, Case{-0.0f, " 0"}, Case{100.0f, " 100"}),
    caseName);

}  // namespace
}  // namespace glypher

#include "screens.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"
#include "run_ended.h"

namespace glypher {
namespace {

constexpr std::uint8_t white = 0x07;
constexpr std::uint8_t yellowOnRed = 0x4E;
constexpr std::uint8_t green = 0x02;
constexpr std::uint8_t yellow = 0x0E;

class ScreensTest : public ::testing::Test {
protected:
    platform::FakeDisplay display;
    platform::FakeConsole console;
    TextScreen screen{display, console};
    Screens screens{screen};
    RunState state;

    ScreensTest() { state.versionText = "1.10"; }

    // The text of columns first..last of a row, and a check that they share one attribute.
    std::string span(int row, int first, int last, std::uint8_t attribute) {
        std::string text;
        for (int column = first; column <= last; ++column) {
            const auto cell = display.cell(row, column);
            EXPECT_EQ(cell.attribute, attribute) << "row " << row << " column " << column;
            text += static_cast<char>(cell.byte);
        }
        return text;
    }
    void expectBlank(int row, int first, int last, std::uint8_t attribute) {
        EXPECT_EQ(span(row, first, last, attribute), std::string(static_cast<std::size_t>(last - first + 1), ' '))
            << "row " << row;
    }
    // A line in the program's own wording: it fills exactly columns first..last in the
    // attribute, with a glyph at each end, and the rest of the row is blank.
    void expectLineFills(int row, int first, int last, std::uint8_t attribute) {
        const std::string text = span(row, first, last, attribute);
        EXPECT_NE(text.front(), ' ') << "row " << row << " starts after column " << first;
        EXPECT_NE(text.back(), ' ') << "row " << row << " ends before column " << last;
        expectBlank(row, last + 1, 80, white);
    }
    void expectCursor(int row, int column) {
        EXPECT_EQ(display.cursorRow, row);
        EXPECT_EQ(display.cursorColumn, column);
        EXPECT_EQ(screen.cursorRow(), row);
        EXPECT_EQ(screen.cursorColumn(), column);
    }
    template <typename Step>
    void expectRunEnds(Step step) {
        EXPECT_THROW(step(), RunEnded);
    }
    void expectBanner() {
        expectBlank(1, 1, 56, yellowOnRed);
        // The box is 56 columns wide: its colour shows where the credit (36 columns
        // after the version) and the two contact lines end, blanks included.
        EXPECT_EQ(span(2, 1, 20, yellowOnRed), "  GLYPHER.EXE  V1.10");
        span(2, 21, 56, yellowOnRed);
        EXPECT_EQ(span(3, 1, 2, yellowOnRed), "  ");
        EXPECT_EQ(span(3, 55, 56, yellowOnRed), "  ");
        EXPECT_EQ(span(4, 1, 2, yellowOnRed), "  ");
        EXPECT_EQ(span(4, 55, 56, yellowOnRed), "  ");
        expectBlank(5, 1, 56, yellowOnRed);
        for (int row = 1; row <= 5; ++row) expectBlank(row, 57, 80, white);
    }
    void expectWholeScreenYellowOnRedExcept(int textRow, int first, int last) {
        for (int row = 1; row <= 25; ++row) {
            if (row == textRow) {
                if (first > 1) expectBlank(row, 1, first - 1, yellowOnRed);
                span(row, first, last, yellowOnRed);
                if (last < 80) expectBlank(row, last + 1, 80, yellowOnRed);
            } else {
                expectBlank(row, 1, 80, yellowOnRed);
            }
        }
    }
};

TEST_F(ScreensTest, BannerIsAYellowOnRedBoxOverWhiteOnBlack) {
    screens.showBanner(state);
    expectBanner();
    expectBlank(6, 1, 80, white);
    expectCursor(7, 1);
}

TEST_F(ScreensTest, VersionScreenFollowsTheBannerAndEndsTheRun) {
    screens.showBanner(state);
    expectRunEnds([&] { screens.showVersionScreen(state); });
    expectBanner();
    expectBlank(6, 1, 2, white);
    EXPECT_EQ(span(6, 3, 14, yellowOnRed), "Version 1.10");
    expectBlank(6, 15, 80, white);
    expectBlank(7, 1, 80, white);
    expectLineFills(8, 3, 34, yellowOnRed);
    for (int row = 9; row <= 25; ++row) expectBlank(row, 1, 80, white);
    expectCursor(18, 1);
}

TEST_F(ScreensTest, FailureScreensCoverTheWholeScreenInYellowOnRed) {
    struct Case {
        const char* name;
        void (Screens::*show)();
        int row, first;
        std::string text;
        int cursorRow;
    };
    const Case cases[] = {
        {"missing control file", &Screens::showMissingControlFileScreen, 5, 2, "GLYPHER.CTL FILE MISSING", 8},
        {"environment not set", &Screens::showEnvironmentNotSetScreen, 5, 2,
         "RA or PROBOARD enviroment not set in AUTOEXEC.BAT file", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screens.showBanner(state);
        expectRunEnds([&] { (screens.*c.show)(); });
        const int last = c.first + static_cast<int>(c.text.size()) - 1;
        expectWholeScreenYellowOnRedExcept(c.row, c.first, last);
        EXPECT_EQ(span(c.row, c.first, last, yellowOnRed), c.text);
        expectCursor(c.cursorRow, 1);
    }
}

TEST_F(ScreensTest, MissingControlFileScreenRingsTheBell) {
    screens.showBanner(state);
    expectRunEnds([&] { screens.showMissingControlFileScreen(); });
    EXPECT_EQ(console.output, "\a");
}

TEST_F(ScreensTest, ConfigMissingScreensNameTheirFile) {
    const std::pair<BbsMode, std::string> cases[] = {
        {BbsMode::remoteAccess, " CONFIG.RA file missing!!!"},
        {BbsMode::proBoard, " CONFIG.PRO file missing!!!"},
    };
    for (const auto& [mode, text] : cases) {
        SCOPED_TRACE(text);
        screens.showBanner(state);
        expectRunEnds([&] { screens.showConfigMissingScreen(mode); });
        expectWholeScreenYellowOnRedExcept(2, 1, static_cast<int>(text.size()));
        EXPECT_EQ(span(2, 1, static_cast<int>(text.size()), yellowOnRed), text);
        expectCursor(4, 1);
    }
}

TEST_F(ScreensTest, NormalScreenLaysOutEveryRow) {
    state.bbsName = "The Board";
    state.sysopName = "Sysop Name";
    state.bbsLocation = "Some Place";
    state.oldChar = ">";
    state.newChar = "!";
    screens.showBanner(state);
    screens.showInformationBlock(state, BbsMode::remoteAccess);
    screens.showCharacterReport(state);
    screens.showClosingLines();

    expectBanner();
    expectBlank(6, 1, 80, white);
    EXPECT_EQ(span(7, 1, 8, green), " Mode : ");
    EXPECT_EQ(span(7, 9, 20, yellow), "RemoteAccess");
    expectBlank(8, 1, 80, white);
    const std::pair<int, std::string> labels[] = {
        {9, " Running on  : "}, {10, " Sysop       : "}, {11, " Location    : "}};
    for (const auto& [row, labelText] : labels) EXPECT_EQ(span(row, 1, 15, green), labelText);
    EXPECT_EQ(span(9, 16, 24, yellow), "The Board");
    EXPECT_EQ(span(10, 16, 25, yellow), "Sysop Name");
    EXPECT_EQ(span(11, 16, 25, yellow), "Some Place");
    expectBlank(12, 1, 80, white);
    EXPECT_EQ(span(13, 1, 17, green), " Old character - ");
    EXPECT_EQ(span(13, 18, 18, yellow), ">");
    EXPECT_EQ(span(14, 1, 17, green), " New character - ");
    EXPECT_EQ(span(14, 18, 18, yellow), "!");
    expectBlank(15, 1, 80, white);
    EXPECT_EQ(span(16, 1, 31, white), "Thank you for using GLYPHER.EXE");
    expectLineFills(17, 1, 74, white);
    expectBlank(18, 1, 80, white);
    expectLineFills(19, 1, 60, white);
    expectLineFills(20, 1, 35, white);
    for (int row = 21; row <= 25; ++row) expectBlank(row, 1, 80, white);
    expectCursor(22, 1);
}

TEST_F(ScreensTest, ProBoardModeAndLongNamesFollowTheScreenRules) {
    state.bbsName = std::string(66, 'N');
    screens.showBanner(state);
    screens.showInformationBlock(state, BbsMode::proBoard);
    EXPECT_EQ(span(7, 9, 16, yellow), "ProBoard");
    expectBlank(9, 16, 80, white);  // 66 bytes do not fit after the label
    EXPECT_EQ(span(10, 1, 66, yellow), std::string(66, 'N'));
    EXPECT_EQ(span(11, 1, 15, green), " Sysop       : ");
}

}  // namespace
}  // namespace glypher

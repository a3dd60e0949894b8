#include "terminal_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "posix_test_support.h"

namespace glypher::platform {
namespace {

const TerminalOptions utf8{false, "UTF-8", false};
const TerminalOptions truecolor{true, "UTF-8", false};
const TerminalOptions asLines{false, "UTF-8", true};

// A display writing into a pipe, and what came out of it.
class TerminalDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(fds_), 0);
        ASSERT_EQ(::fcntl(fds_[0], F_SETFL, O_NONBLOCK), 0);
    }
    void TearDown() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    std::unique_ptr<TerminalDisplay> makeDisplay(const TerminalOptions& options = utf8) {
        return std::make_unique<TerminalDisplay>(fds_[1], options);
    }

    // Every byte written since the last call.
    std::string written() {
        std::string bytes;
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(fds_[0], buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }

    // The terminal output for a single cell drawn at row 1, column 1.
    std::string cellOutput(const TerminalOptions& options, Cell cell) {
        auto display = makeDisplay(options);
        display->putCell(1, 1, cell);
        display->flush();
        display.reset();
        return written();
    }

    int fds_[2] = {-1, -1};
};

TEST_F(TerminalDisplayTest, DrawsACellAtItsPlaceInItsColourAndSendsOnlyChanges) {
    auto display = makeDisplay();
    display->putCell(3, 5, Cell{'A', 0x4E});
    display->moveCursor(3, 6);
    display->flush();
    EXPECT_EQ(written(), "\x1b[3;5H\x1b[0;93;41mA");

    display->putCell(3, 5, Cell{'A', 0x4E});
    display->moveCursor(3, 6);
    display->flush();
    EXPECT_EQ(written(), "");

    display->putCell(3, 6, Cell{'B', 0x4E});
    display->putCell(3, 7, Cell{'C', 0x02});
    display->moveCursor(10, 1);
    display->flush();
    EXPECT_EQ(written(), "B\x1b[0;32;40mC\x1b[10;1H");
}

TEST_F(TerminalDisplayTest, ClearPaintsEveryCellAsABlankInTheColour) {
    auto display = makeDisplay();
    display->clear(0x4E);
    display->moveCursor(1, 1);
    display->flush();
    std::string rows;
    for (int row = 1; row <= 25; ++row) {
        rows += "\x1b[" + std::to_string(row) + ";1H" + (row == 1 ? "\x1b[0;93;41m" : "") + std::string(80, ' ');
    }
    EXPECT_EQ(written(), rows + "\x1b[1;1H");

    // The cleared cells are known: a blank put again sends nothing, and a second clear
    // sends only the cell that differs from it.
    display->putCell(7, 9, Cell{' ', 0x4E});
    display->flush();
    EXPECT_EQ(written(), "");
    display->putCell(7, 9, Cell{'x', 0x4E});
    display->flush();
    written();
    display->clear(0x4E);
    display->flush();
    EXPECT_EQ(written(), "\x1b[7;9H \x1b[1;1H");
}

TEST_F(TerminalDisplayTest, NothingIsSentBeforeTheFirstDrawing) {
    auto display = makeDisplay();
    display->moveCursor(1, 1);
    display->flush();
    display.reset();
    EXPECT_EQ(written(), "");
}

TEST_F(TerminalDisplayTest, PcColoursMapToTheirAnsiColours) {
    struct Case {
        std::uint8_t attribute;
        std::string sgr;
    };
    const std::vector<Case> cases = {
        {0x07, "0;37;40"}, {0x01, "0;34;40"}, {0x02, "0;32;40"}, {0x03, "0;36;40"},
        {0x04, "0;31;40"}, {0x05, "0;35;40"}, {0x06, "0;33;40"}, {0x08, "0;90;40"},
        {0x09, "0;94;40"}, {0x0A, "0;92;40"}, {0x0B, "0;96;40"}, {0x0C, "0;91;40"},
        {0x0D, "0;95;40"}, {0x0E, "0;93;40"}, {0x0F, "0;97;40"}, {0x10, "0;30;44"},
        {0x60, "0;30;43"}, {0x70, "0;30;47"}, {0xCE, "0;5;93;41"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cellOutput(utf8, Cell{'x', c.attribute}), "\x1b[1;1H\x1b[" + c.sgr + "mx\x1b[1;1H\x1b[0m")
            << int{c.attribute};
    }
}

TEST_F(TerminalDisplayTest, TruecolorUsesTheVgaPalette) {
    EXPECT_EQ(cellOutput(truecolor, Cell{'x', 0x16}),
              "\x1b[1;1H\x1b[0;38;2;170;85;0;48;2;0;0;170mx\x1b[1;1H\x1b[0m");
    EXPECT_EQ(cellOutput(truecolor, Cell{'x', 0xF8}),
              "\x1b[1;1H\x1b[0;5;38;2;85;85;85;48;2;170;170;170mx\x1b[1;1H\x1b[0m");
}

TEST_F(TerminalDisplayTest, GlyphsGoOutInTheCharacterSet) {
    const std::string prefix = "\x1b[1;1H\x1b[0;37;40m";
    const std::string suffix = "\x1b[1;1H\x1b[0m";
    EXPECT_EQ(cellOutput(utf8, Cell{0xAF, 0x07}), prefix + "\u00BB" + suffix);
    EXPECT_EQ(cellOutput({false, "ANSI_X3.4-1968", false}, Cell{0xAF, 0x07}), prefix + ">" + suffix);
    if (!testing::converterExists("ISO-8859-1")) GTEST_SKIP() << testing::noConverterReason;
    EXPECT_EQ(cellOutput({false, "ISO-8859-1", false}, Cell{0xAF, 0x07}), prefix + "\xBB" + suffix);
}

TEST_F(TerminalDisplayTest, CursorIsPlacedAgainAfterAWideOrUnknownGlyph) {
    auto display = makeDisplay();
    display->putCell(2, 1, Cell{0xB0, 0x07});
    display->putCell(2, 2, Cell{'b', 0x07});
    display->putCell(2, 3, Cell{'c', 0x07});
    display->moveCursor(2, 4);
    display->flush();
    EXPECT_EQ(written(), "\x1b[2;1H\x1b[0;37;40m\u2591\x1b[2;2Hbc");
}

TEST_F(TerminalDisplayTest, ScrollUsesTheScrollRegionAndRepaintsTheNewRow) {
    auto display = makeDisplay();
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            display->putCell(row, column, Cell{' ', 0x07});
        }
    }
    display->putCell(2, 1, Cell{'x', 0x07});
    display->moveCursor(24, 1);
    display->flush();
    written();

    display->scrollUp(1, 24, 0x4E);
    display->moveCursor(24, 1);
    display->flush();
    EXPECT_EQ(written(), "\x1b[1;24r\x1b[S\x1b[24;1H\x1b[0;93;41m" + std::string(80, ' ') + "\x1b[24;1H");

    // The model's rows moved with it: row 1 now holds the x, and putting it again sends nothing.
    display->putCell(1, 1, Cell{'x', 0x07});
    display->flush();
    EXPECT_EQ(written(), "");

    display->scrollUp(1, 24, 0x4E);
    display->flush();
    const std::string second = written();
    EXPECT_EQ(second.rfind("\x1b[S", 0), 0u) << "the region is set once";
    EXPECT_EQ(second.find("\x1b[25;"), std::string::npos) << "row 25 is left alone";
}

TEST_F(TerminalDisplayTest, ChangesDrawnBeforeAScrollAreSentFirst) {
    auto display = makeDisplay();
    display->putCell(24, 1, Cell{'z', 0x07});
    display->scrollUp(1, 24, 0x07);
    display->flush();
    // The z goes out before the scroll moves it to row 23, and it is not sent again.
    EXPECT_EQ(written(), "\x1b[24;1H\x1b[0;37;40mz\x1b[1;24r\x1b[S\x1b[24;1H" + std::string(80, ' ') + "\x1b[1;1H");
}

TEST_F(TerminalDisplayTest, AtTheEndTheCursorGoesToTheModelsAndTheTerminalIsReset) {
    auto display = makeDisplay();
    display->putCell(5, 80, Cell{'e', 0x07});
    display->moveCursor(5, 81);
    display->scrollUp(1, 24, 0x07);
    display->flush();
    written();
    display->moveCursor(4, 81);
    display.reset();
    EXPECT_EQ(written(), "\x1b[4;80H\x1b[r\x1b[4;80H\x1b[0m");
}

TEST_F(TerminalDisplayTest, OptionsComeFromTheEnvironment) {
    struct Case {
        std::vector<std::string> entries;
        bool truecolor;
        std::string characterSet;
    };
    const std::vector<Case> cases = {
        {{}, false, "ANSI_X3.4-1968"},
        {{"COLORTERM=truecolor", "LANG=C.UTF-8"}, true, "UTF-8"},
        {{"COLORTERM=24bit"}, true, "ANSI_X3.4-1968"},
        {{"COLORTERM=yes"}, false, "ANSI_X3.4-1968"},
    };
    for (const auto& c : cases) {
        const FakeEnvironment environment(c.entries);
        const TerminalOptions options = terminalOptionsFrom(environment);
        const std::string name = c.entries.empty() ? "(empty)" : c.entries.front();
        EXPECT_EQ(options.truecolor, c.truecolor) << name;
        EXPECT_EQ(options.characterSet, c.characterSet) << name;
        EXPECT_FALSE(options.asLines) << name;
    }
}

// As lines: the model's screen as the run leaves it, one row a line.
class TerminalLinesTest : public TerminalDisplayTest {
protected:
    void SetUp() override {
        TerminalDisplayTest::SetUp();
        display_ = makeDisplay(asLines);
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                display_->putCell(row, column, Cell{' ', 0x07});
            }
        }
    }

    void put(int row, int column, std::string_view text, std::uint8_t attribute) {
        for (const char c : text) {
            display_->putCell(row, column++, Cell{static_cast<std::uint8_t>(c), attribute});
        }
    }

    std::unique_ptr<TerminalDisplay> display_;
};

TEST_F(TerminalLinesTest, EachRowDownToTheLastOneWithTextInItsColoursWithoutTrailingBlanks) {
    put(1, 1, "ab c      ", 0x4E);
    put(3, 2, "x", 0x02);
    display_->moveCursor(5, 1);
    display_->flush();
    EXPECT_EQ(written(), "") << "a line once written cannot change: nothing goes out before the end";
    display_.reset();
    EXPECT_EQ(written(), "\x1b[0;93;41mab c\x1b[0m\r\n\r\n\x1b[0;37;40m \x1b[0;32;40mx\x1b[0m\r\n\r\n");
}

TEST_F(TerminalLinesTest, PresentDrawsOnceThenTheCursorIsFollowedDown) {
    put(24, 1, "Hit", 0x07);
    display_->moveCursor(24, 4);
    display_->present();
    std::string lineEnds;
    for (int row = 1; row < 24; ++row) {
        lineEnds += "\r\n";
    }
    EXPECT_EQ(written(), lineEnds + "\x1b[0;37;40mHit\x1b[0m");
    // The key's line end scrolls the window: the terminal's line is the model's row 23 now.
    display_->scrollUp(1, 24, 0x07);
    put(1, 1, "late", 0x07);
    display_->moveCursor(24, 1);
    display_->present();
    EXPECT_EQ(written(), "\r\n");
    display_.reset();
    EXPECT_EQ(written(), "");
}

TEST_F(TerminalLinesTest, TheShellPromptStartsALineOfItsOwn) {
    put(2, 1, "q", 0x07);
    display_->moveCursor(2, 2);
    display_.reset();
    EXPECT_EQ(written(), "\r\n\x1b[0;37;40mq\x1b[0m\r\n");
}

TEST_F(TerminalLinesTest, NothingIsSentWhenNothingWasDrawn) {
    display_.reset();
    written();
    auto untouched = makeDisplay(asLines);
    untouched->moveCursor(3, 1);
    untouched->present();
    untouched.reset();
    EXPECT_EQ(written(), "");
}

}  // namespace
}  // namespace glypher::platform

#include "text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "run_error.h"
#include "run_error_test_support.h"

namespace glypher {
namespace {

using platform::Cell;

constexpr std::uint8_t yellowOnRed = 0x4E;

class TextScreenTest : public ::testing::Test {
protected:
    platform::FakeDisplay display;
    platform::FakeConsole console;

    // The bytes of one row of the model.
    static std::string rowText(const TextScreen& screen, int row) {
        std::string text;
        for (int column = 1; column <= TextScreen::columnCount; ++column) {
            text += static_cast<char>(screen.cell(row, column).byte);
        }
        return text;
    }

    static std::string padded(std::string text) {
        text.resize(TextScreen::columnCount, ' ');
        return text;
    }

    // The display must show exactly what the model holds, cursor included.
    void expectDisplayMirrors(const TextScreen& screen) {
        for (int row = 1; row <= TextScreen::rowCount; ++row) {
            for (int column = 1; column <= TextScreen::columnCount; ++column) {
                ASSERT_EQ(display.cell(row, column), screen.cell(row, column))
                    << "row " << row << ", column " << column;
            }
        }
        EXPECT_EQ(display.cursorRow, screen.cursorRow());
        EXPECT_EQ(display.cursorColumn, screen.cursorColumn());
    }

    // Rows 1 to 24 hold "row N" each, in 7 on 0, after a clear.
    static void fillWindow(TextScreen& screen) {
        screen.clear();
        for (int row = 1; row <= TextScreen::windowBottom; ++row) {
            screen.locate(row, 1);
            screen.print("row " + std::to_string(row));
        }
    }
};

TEST_F(TextScreenTest, AttributeIsBuiltFromForegroundAndBackground) {
    struct Case {
        int foreground;
        int background;
        std::uint8_t attribute;
    };
    const std::vector<Case> cases = {
        {7, 0, 0x07}, {14, 4, 0x4E}, {2, 0, 0x02}, {14, 0, 0x0E},
        {31, 15, 0xFF}, {16, 8, 0x80}, {23, 12, 0xC7}, {0, 9, 0x10},
    };
    TextScreen screen(display, console);
    screen.clear();
    for (const auto& c : cases) {
        screen.setColour(c.foreground, c.background);
        screen.locate(1, 1);
        screen.print("x");
        EXPECT_EQ(screen.cell(1, 1), (Cell{'x', c.attribute})) << c.foreground << " on " << c.background;
        EXPECT_EQ(screen.attribute(), c.attribute);
    }
}

TEST_F(TextScreenTest, RunStartsBlankInWhiteOnBlackAndClearFillsEveryCellInTheCurrentColour) {
    TextScreen screen(display, console);
    EXPECT_EQ(screen.attribute(), 0x07);
    // Before any clear the model is blank too: console output takes its colours from it.
    for (int row = 1; row <= TextScreen::rowCount; ++row) {
        for (int column = 1; column <= TextScreen::columnCount; ++column) {
            ASSERT_EQ(screen.cell(row, column), (Cell{' ', 0x07})) << row << "," << column;
        }
    }
    screen.locate(12, 40);
    screen.setColour(14, 4);
    screen.clear();
    for (int row = 1; row <= TextScreen::rowCount; ++row) {
        for (int column = 1; column <= TextScreen::columnCount; ++column) {
            ASSERT_EQ(screen.cell(row, column), (Cell{' ', yellowOnRed})) << row << "," << column;
        }
    }
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    expectDisplayMirrors(screen);
}

TEST_F(TextScreenTest, ArgumentsOutOfRangeAreIllegalFunctionCallsAndChangeNothing) {
    struct Case {
        const char* call;
        void (*act)(TextScreen&);
    };
    const std::vector<Case> cases = {
        {"locate(5, 0)", [](TextScreen& s) { s.locate(5, 0); }},
        {"locate(0, 1)", [](TextScreen& s) { s.locate(0, 1); }},
        {"locate(26, 1)", [](TextScreen& s) { s.locate(26, 1); }},
        {"locate(1, 81)", [](TextScreen& s) { s.locate(1, 81); }},
        {"setColour(32, 0)", [](TextScreen& s) { s.setColour(32, 0); }},
        {"setColour(7, 16)", [](TextScreen& s) { s.setColour(7, 16); }},
        {"setColour(-1, 0)", [](TextScreen& s) { s.setColour(-1, 0); }},
        {"setColour(7, -1)", [](TextScreen& s) { s.setColour(7, -1); }},
    };
    for (const auto& c : cases) {
        TextScreen screen(display, console);
        screen.clear();
        screen.setColour(2, 0);
        screen.locate(3, 7);
        EXPECT_TRUE(raisesRunError(RunErrorCode::illegalFunctionCall, [&] { c.act(screen); })) << c.call;
        EXPECT_EQ(screen.cursorRow(), 3) << c.call;
        EXPECT_EQ(screen.cursorColumn(), 7) << c.call;
        EXPECT_EQ(screen.attribute(), 0x02) << c.call;
    }
}

TEST_F(TextScreenTest, LimitsOfTheRangesAreAccepted) {
    TextScreen screen(display, console);
    screen.setColour(31, 15);
    screen.setColour(0, 0);
    screen.locate(25, 80);
    EXPECT_EQ(screen.cursorRow(), 25);
    EXPECT_EQ(screen.cursorColumn(), 80);
    screen.locate(1, 1);
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(TextScreenTest, FitRuleAndPendingColumn) {
    struct Case {
        const char* name;
        int startColumn;
        std::size_t length;
        int firstRow;  // where the first byte lands
        int firstColumn;
        int endRow;  // cursor afterwards
        int endColumn;
    };
    const std::vector<Case> cases = {
        {"80 bytes at column 1 end pending", 1, 80, 3, 1, 3, 81},
        {"81 bytes at column 1 wrap the last", 1, 81, 3, 1, 4, 2},
        {"200 bytes at column 1 start there", 1, 200, 3, 1, 5, 41},
        {"10 bytes at column 71 fit", 71, 10, 3, 71, 3, 81},
        {"10 bytes at column 75 move down", 75, 10, 4, 1, 4, 11},
        {"1 byte at column 80 fits", 80, 1, 3, 80, 3, 81},
        {"empty text at column 75", 75, 0, 0, 0, 3, 75},
        {"empty text at column 1", 1, 0, 0, 0, 3, 1},
    };
    for (const auto& c : cases) {
        TextScreen screen(display, console);
        screen.clear();
        screen.locate(3, c.startColumn);
        std::string text;
        for (std::size_t i = 0; i < c.length; ++i) {
            text += static_cast<char>('A' + static_cast<int>(i % 26));
        }
        screen.print(text);
        if (c.length > 0) {
            EXPECT_EQ(screen.cell(c.firstRow, c.firstColumn).byte, 'A') << c.name;
        } else {
            EXPECT_EQ(rowText(screen, 3), padded("")) << c.name;
        }
        EXPECT_EQ(screen.cursorRow(), c.endRow) << c.name;
        EXPECT_EQ(screen.cursorColumn(), c.endColumn) << c.name;
        expectDisplayMirrors(screen);
    }
}

TEST_F(TextScreenTest, LineEndFromThePendingColumnMovesDownOneRow) {
    TextScreen screen(display, console);
    screen.clear();
    screen.print(std::string(80, 'x'));
    screen.printLine("");
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.cursorColumn(), 1);

    screen.print(std::string(80, 'y'));
    screen.print("z");
    EXPECT_EQ(screen.cell(3, 1).byte, 'z');
    EXPECT_EQ(rowText(screen, 2), std::string(80, 'y'));
    expectDisplayMirrors(screen);
}

TEST_F(TextScreenTest, LineEndOnTheLastWindowRowScrollsRowsOneTo24Only) {
    TextScreen screen(display, console);
    fillWindow(screen);
    screen.locate(25, 1);
    screen.print("status");
    screen.setColour(14, 4);
    screen.locate(24, 1);
    screen.printLine("last");

    EXPECT_EQ(rowText(screen, 1), padded("row 2"));
    EXPECT_EQ(rowText(screen, 22), padded("row 23"));
    EXPECT_EQ(rowText(screen, 23), padded("last24"));  // printed over "row 24"
    for (int column = 1; column <= TextScreen::columnCount; ++column) {
        ASSERT_EQ(screen.cell(24, column), (Cell{' ', yellowOnRed}));
    }
    EXPECT_EQ(rowText(screen, 25), padded("status"));
    EXPECT_EQ(screen.cell(25, 1).attribute, 0x07);
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    expectDisplayMirrors(screen);
}

TEST_F(TextScreenTest, PrintingOnRow25ScrollsTheWindowAtItsLineEnd) {
    TextScreen screen(display, console);
    fillWindow(screen);
    screen.locate(25, 1);
    screen.printLine("bottom");
    EXPECT_EQ(rowText(screen, 25), padded("bottom"));
    EXPECT_EQ(rowText(screen, 23), padded("row 24"));
    EXPECT_EQ(rowText(screen, 24), padded(""));
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    expectDisplayMirrors(screen);
}

TEST_F(TextScreenTest, WrappingOffRow24ScrollsAndLeavesRow25Alone) {
    TextScreen screen(display, console);
    fillWindow(screen);
    screen.locate(24, 1);
    screen.print(std::string(85, 'w'));
    EXPECT_EQ(rowText(screen, 23), std::string(80, 'w'));
    EXPECT_EQ(rowText(screen, 24), padded("wwwww"));
    EXPECT_EQ(rowText(screen, 25), padded(""));
    expectDisplayMirrors(screen);
}

TEST_F(TextScreenTest, ControlBytesMoveTheCursor) {
    struct Case {
        const char* name;
        int row;
        int column;
        std::string text;
        int endRow;
        int endColumn;
    };
    const std::vector<Case> cases = {
        {"13 is a line end", 3, 1, "ab\rcd", 4, 3},
        {"10 is a line end", 3, 1, "ab\ncd", 4, 3},
        {"9 stops at column 9", 3, 1, "a\t", 3, 9},
        {"9 at column 9 writes eight blanks", 3, 9, "\t", 3, 17},
        {"9 at column 73 ends pending", 3, 73, "\t", 3, 81},
        {"11 goes home", 5, 10, "\x0b", 1, 1},
        {"28 moves right", 3, 5, "\x1c", 3, 6},
        {"28 at column 80 goes to the next row", 3, 80, "\x1c", 4, 1},
        {"28 at column 80 of row 24 stays", 24, 80, "\x1c", 24, 80},
        {"29 moves left", 3, 5, "\x1d", 3, 4},
        {"29 at column 1 goes to the row above", 3, 1, "\x1d", 2, 80},
        {"29 at row 1, column 1 stays", 1, 1, "\x1d", 1, 1},
        {"30 moves up", 3, 5, "\x1e", 2, 5},
        {"30 on row 1 stays", 1, 5, "\x1e", 1, 5},
        {"31 moves down", 3, 5, "\x1f", 4, 5},
        {"31 on row 24 stays", 24, 5, "\x1f", 24, 5},
        {"7 rings without moving", 3, 5, "\a", 3, 5},
        {"8 is a glyph", 3, 5, "\b", 3, 6},
    };
    for (const auto& c : cases) {
        TextScreen screen(display, console);
        screen.clear();
        screen.locate(c.row, c.column);
        screen.print(c.text);
        EXPECT_EQ(screen.cursorRow(), c.endRow) << c.name;
        EXPECT_EQ(screen.cursorColumn(), c.endColumn) << c.name;
        expectDisplayMirrors(screen);
    }
}

// Shown bytes go to the display a run at a time, and a run ends at any control byte:
// every byte between two letters does what it does printed alone.
TEST_F(TextScreenTest, EveryByteBetweenShownBytesActsAsItDoesAlone) {
    platform::FakeDisplay aloneDisplay;
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        TextScreen together(display, console);
        TextScreen alone(aloneDisplay, console);
        for (TextScreen* screen : {&together, &alone}) {
            screen->clear();
            screen->locate(3, 5);
        }
        together.print("A" + byte + "B");
        for (const std::string& piece : {std::string("A"), byte, std::string("B")}) alone.print(piece);
        ASSERT_EQ(together.cursorRow(), alone.cursorRow()) << value;
        ASSERT_EQ(together.cursorColumn(), alone.cursorColumn()) << value;
        for (int row = 1; row <= TextScreen::rowCount; ++row) {
            for (int column = 1; column <= TextScreen::columnCount; ++column) {
                ASSERT_EQ(together.cell(row, column), alone.cell(row, column)) << value << " at " << row << "," << column;
            }
        }
        expectDisplayMirrors(together);
    }
}

TEST_F(TextScreenTest, ControlBytesDrawWhatTheyShould) {
    TextScreen screen(display, console);
    screen.clear();
    screen.setColour(2, 0);
    screen.print("ab\rcd\bx\ty");
    EXPECT_EQ(rowText(screen, 1), padded("ab"));
    EXPECT_EQ(rowText(screen, 2), padded("cd\bx    y"));
    EXPECT_EQ(screen.cell(2, 5), (Cell{' ', 0x02}));  // tab blanks take the current colour
    EXPECT_EQ(console.output, "");

    screen.print("\a");
    EXPECT_EQ(console.output, "\a");
    EXPECT_EQ(rowText(screen, 2), padded("cd\bx    y"));

    screen.setColour(14, 4);
    screen.locate(7, 7);
    screen.print("z\x0c" "q");
    EXPECT_EQ(screen.cell(25, 80), (Cell{' ', yellowOnRed}));
    EXPECT_EQ(screen.cell(1, 1), (Cell{'q', yellowOnRed}));
    EXPECT_EQ(rowText(screen, 7), padded(""));
    expectDisplayMirrors(screen);
}

TEST_F(TextScreenTest, BellGoesToTheConsoleOutputAndDrawsNothing) {
    TextScreen screen(display, console);
    screen.clear();
    screen.locate(4, 9);
    const int flushesBefore = display.flushes;
    screen.bell();
    EXPECT_EQ(console.output, "\a");
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(screen.cursorColumn(), 9);
    EXPECT_GT(display.flushes, flushesBefore);
    expectDisplayMirrors(screen);
}

TEST_F(TextScreenTest, EveryOperationFlushesTheDisplay) {
    TextScreen screen(display, console);
    const std::vector<void (*)(TextScreen&)> operations = {
        [](TextScreen& s) { s.clear(); },
        [](TextScreen& s) { s.setColour(14, 4); },
        [](TextScreen& s) { s.locate(2, 2); },
        [](TextScreen& s) { s.print("x"); },
        [](TextScreen& s) { s.printLine("y"); },
        [](TextScreen& s) { s.writeConsole("z"); },
    };
    for (const auto& operation : operations) {
        const int before = display.flushes;
        operation(screen);
        EXPECT_GT(display.flushes, before);
    }
}

TEST_F(TextScreenTest, RedirectedPrintingWritesTheByteStream) {
    console.outputConsole = false;
    TextScreen screen(display, console);
    EXPECT_TRUE(screen.redirected());
    screen.clear();
    screen.setColour(14, 4);
    screen.print("ab");
    screen.printLine(std::string("c\rd\ne\0f", 8));
    screen.print("\a\t\x0b\x0c\x1c\x1d\x1e\x1f\b");
    screen.printLine("");
    EXPECT_EQ(console.output, std::string("abc\r\nd\r\nef\r\n\a\t\x0b\x0c\x1c\x1d\x1e\x1f\b\r\n"));

    // Nothing printed reaches the model.
    for (int row = 1; row <= TextScreen::rowCount; ++row) {
        ASSERT_EQ(rowText(screen, row), padded("")) << row;
    }
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    // A clear still blanks every cell in the current colour.
    screen.clear();
    EXPECT_EQ(screen.cell(1, 1), (Cell{' ', 0x4e}));
    EXPECT_EQ(screen.cell(25, 80), (Cell{' ', 0x4e}));
}

TEST_F(TextScreenTest, RedirectedFitRuleCountsColumnsAlongTheOutput) {
    struct Case {
        const char* name;
        std::vector<std::string> prints;
        std::string output;
    };
    const std::string seventy(70, 'x');
    const std::string seventyFour(74, 'x');
    const std::string ten(10, 'y');
    const std::vector<Case> cases = {
        {"10 bytes at column 71 fit", {seventy, ten}, seventy + ten},
        {"10 bytes at column 75 start a new line", {seventyFour, ten}, seventyFour + "\r\n" + ten},
        {"after 80 bytes the next byte starts a new line", {seventy + ten, "z"}, seventy + ten + "\r\nz"},
        {"no wrapping at column 80", {std::string(100, 'w')}, std::string(100, 'w')},
        {"past column 81 any text starts a new line", {std::string(100, 'w'), "z"}, std::string(100, 'w') + "\r\nz"},
        {"an empty text never starts a new line", {seventy + ten, ""}, seventy + ten},
        {"a byte 13 restarts the count", {seventy + "\r" + seventy, ten}, seventy + "\r\n" + seventy + ten},
        {"a byte 0 takes no column", {std::string(70, '\0') + seventy, ten}, seventy + ten},
    };
    for (const auto& c : cases) {
        platform::FakeConsole redirectedConsole;
        redirectedConsole.outputConsole = false;
        TextScreen screen(display, redirectedConsole);
        for (const auto& text : c.prints) {
            screen.print(text);
        }
        EXPECT_EQ(redirectedConsole.output, c.output) << c.name;
    }
}

TEST_F(TextScreenTest, RedirectedScreenStillClearsLocatesAndColours) {
    console.outputConsole = false;
    TextScreen screen(display, console);
    screen.setColour(14, 4);
    screen.clear();
    screen.locate(18, 1);
    EXPECT_EQ(screen.cell(25, 80), (Cell{' ', yellowOnRed}));
    EXPECT_EQ(screen.cursorRow(), 18);
    EXPECT_EQ(console.output, "");
    EXPECT_THROW(screen.locate(0, 1), RunError);
}

TEST_F(TextScreenTest, WriteConsoleKeepsEachCellsColourAndWrapsAtColumn80) {
    TextScreen screen(display, console);
    screen.setColour(14, 4);
    screen.clear();
    screen.locate(3, 1);
    screen.setColour(7, 0);
    screen.print("label");  // cells 1-5 of row 3 now white on black
    screen.setColour(2, 0);
    screen.locate(3, 3);
    screen.writeConsole("ABCD\r\nEF");
    EXPECT_EQ(screen.cell(3, 3), (Cell{'A', 0x07}));
    EXPECT_EQ(screen.cell(3, 6), (Cell{'D', yellowOnRed}));
    EXPECT_EQ(screen.cell(4, 1), (Cell{'E', yellowOnRed}));
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(screen.cursorColumn(), 3);
    EXPECT_EQ(screen.attribute(), 0x02);  // the current colour is not touched

    screen.locate(6, 79);
    screen.writeConsole("xy");
    EXPECT_EQ(screen.cell(6, 80).byte, 'y');
    EXPECT_EQ(screen.cursorRow(), 7);
    EXPECT_EQ(screen.cursorColumn(), 1);

    screen.locate(8, 5);
    screen.writeConsole("\n");  // a line feed keeps the column
    EXPECT_EQ(screen.cursorRow(), 9);
    EXPECT_EQ(screen.cursorColumn(), 5);

    screen.writeConsole("\a");
    EXPECT_EQ(console.output, "\a");
    EXPECT_EQ(screen.cursorColumn(), 5);
    expectDisplayMirrors(screen);
}

TEST_F(TextScreenTest, WriteConsoleFromThePendingColumnStartsTheNextRow) {
    TextScreen screen(display, console);
    screen.clear();
    screen.locate(2, 1);
    screen.print(std::string(80, 'p'));
    screen.writeConsole("q");
    EXPECT_EQ(screen.cell(3, 1).byte, 'q');
    EXPECT_EQ(rowText(screen, 2), std::string(80, 'p'));
    expectDisplayMirrors(screen);
}

TEST_F(TextScreenTest, WriteConsoleScrollsAtRow24WithTheColourUnderTheCursor) {
    TextScreen screen(display, console);
    fillWindow(screen);
    screen.setColour(14, 4);
    screen.locate(25, 1);
    screen.print("status");
    screen.locate(24, 1);
    screen.setColour(2, 0);
    screen.print("x");  // the cell under the cursor becomes 2 on 0, unlike the colour in force
    screen.setColour(14, 0);
    screen.locate(24, 1);
    screen.writeConsole("\r\nmessage");
    EXPECT_EQ(rowText(screen, 23), padded("xow 24"));
    EXPECT_EQ(rowText(screen, 24), padded("message"));
    EXPECT_EQ(screen.cell(24, 1).attribute, 0x02);
    EXPECT_EQ(screen.cell(24, 80).attribute, 0x02);
    EXPECT_EQ(rowText(screen, 25), padded("status"));
    EXPECT_EQ(screen.cell(25, 1).attribute, yellowOnRed);
    expectDisplayMirrors(screen);
}

TEST_F(TextScreenTest, RedirectedWriteConsolePassesBytesUnchanged) {
    console.outputConsole = false;
    TextScreen screen(display, console);
    const std::string bytes("\r\nFile not found\0\a\n\x1b", 19);
    screen.writeConsole(bytes);
    EXPECT_EQ(console.output, bytes);
    EXPECT_EQ(rowText(screen, 1), padded(""));
}

}  // namespace
}  // namespace glypher

// TextScreen over arbitrary sequences of its operations, on the console and with
// standard output redirected. After every operation the cursor is on the screen, the
// display shows exactly the model's cells and cursor, only out-of-range arguments are
// refused (and then change nothing), row 25 changes only by a clear or by printing
// from row 25, and redirected text carries no zero byte and only CR LF line ends.
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"
#include "fake_platform.h"
#include "run_error.h"
#include "text_screen.h"

using glypher::fuzz::check;
using glypher::TextScreen;

namespace {

// The fuzzer draws a number and casts it to this type, so the values must run from 0 without a
// gap.
enum class Operation { clear, setColour, locate, print, printLine, bell, writeConsole };
// Has to equal the number of enumerators above. With 7 the draw covers 0 to 6; an operation added
// without raising it would not be drawn.
constexpr int operationCount = 7;

// Two and a half rows of 80 columns, so that a single print can run past the end of a row more
// than once.
constexpr std::size_t longestText = 200;

bool isIllegalFunctionCall(const glypher::RunError& error) {
    return error.number == static_cast<int>(glypher::RunErrorCode::illegalFunctionCall);
}

// The bottom row as 160 bytes, character and attribute in turn for each of the 80 columns, so a
// change of colour alone also shows up as a difference.
std::string row25(const TextScreen& screen) {
    std::string cells;
    for (int column = 1; column <= TextScreen::columnCount; ++column) {
        const auto cell = screen.cell(TextScreen::rowCount, column);
        cells += static_cast<char>(cell.byte);
        cells += static_cast<char>(cell.attribute);
    }
    return cells;
}

void checkDisplayMirrorsModel(const TextScreen& screen, const glypher::platform::FakeDisplay& display) {
    for (int row = 1; row <= TextScreen::rowCount; ++row) {
        for (int column = 1; column <= TextScreen::columnCount; ++column) {
            check(display.cell(row, column) == screen.cell(row, column), "the display shows the model's cells");
        }
    }
    check(display.cursorRow == screen.cursorRow() && display.cursorColumn == screen.cursorColumn(),
          "the display shows the model's cursor");
}

// Takes the output of one operation. A CR LF pair must be whole within it: a CR as the last byte
// fails even if the next operation would begin with LF.
void checkRedirectedText(const std::string& written) {
    check(written.find('\0') == std::string::npos, "redirected text leaves zero bytes out");
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\r') check(i + 1 < written.size() && written[i + 1] == '\n', "a CR is followed by LF");
        if (written[i] == '\n') check(i > 0 && written[i - 1] == '\r', "an LF follows a CR");
    }
}

}  // namespace

// The screen and its fakes are built anew for each input, so a failure depends on that input's
// bytes alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    glypher::platform::FakePlatform fake;
    fake.console.outputConsole = input.ConsumeBool();
    TextScreen screen(fake.display, fake.console);

    // Each round takes at least the byte that picks the operation, so the loop ends. Arguments
    // drawn after the bytes run out come out as the lowest of their range, for instance -2 for
    // both colours, which must be refused.
    while (input.remaining_bytes() > 0) {
        const auto operation = static_cast<Operation>(input.ConsumeIntegralInRange(0, operationCount - 1));
        const int rowBefore = screen.cursorRow();
        const int columnBefore = screen.cursorColumn();
        const std::uint8_t attributeBefore = screen.attribute();
        const std::string row25Before = row25(screen);
        const std::size_t outputBefore = fake.console.output.size();
        // Goes by where the cursor stood before the operation. A long print that starts on row 24
        // and wraps must therefore still leave row 25 alone.
        bool mayChangeRow25 = rowBefore == TextScreen::rowCount;
        bool printed = false;

        switch (operation) {
            case Operation::clear:
                screen.clear();
                mayChangeRow25 = true;
                check(screen.cursorRow() == 1 && screen.cursorColumn() == 1, "clear homes the cursor");
                break;
            case Operation::setColour: {
                const int foreground = input.ConsumeIntegralInRange(-2, 34);
                const int background = input.ConsumeIntegralInRange(-2, 18);
                // The draws reach beyond both ends of each range: 31 with 15 must be accepted, 32
                // or -1 as the foreground refused.
                const bool inRange = foreground >= 0 && foreground <= 31 && background >= 0 && background <= 15;
                try {
                    screen.setColour(foreground, background);
                    // Reached only when nothing was thrown. A failed check aborts instead of
                    // throwing, so the handler below cannot swallow it.
                    check(inRange, "setColour refuses colours out of range");
                } catch (const glypher::RunError& error) {
                    check(!inRange && isIllegalFunctionCall(error), "setColour accepts colours in range");
                    check(screen.attribute() == attributeBefore, "a refused colour changes nothing");
                }
                break;
            }
            case Operation::locate: {
                const int row = input.ConsumeIntegralInRange(-1, 27);
                const int column = input.ConsumeIntegralInRange(-1, 82);
                // Column 81 is refused here although printing can leave the cursor there; that
                // pending position cannot be asked for.
                const bool inRange = row >= 1 && row <= 25 && column >= 1 && column <= 80;
                try {
                    screen.locate(row, column);
                    check(inRange, "locate refuses positions off the screen");
                    check(screen.cursorRow() == row && screen.cursorColumn() == column, "locate moves the cursor");
                } catch (const glypher::RunError& error) {
                    check(!inRange && isIllegalFunctionCall(error), "locate accepts positions on the screen");
                    check(screen.cursorRow() == rowBefore && screen.cursorColumn() == columnBefore,
                          "a refused position leaves the cursor");
                }
                break;
            }
            case Operation::print:
            case Operation::printLine: {
                const std::string text = input.ConsumeRandomLengthString(longestText);
                // A form feed in the text counts as a clear, so it may change row 25 from any
                // cursor row.
                mayChangeRow25 = mayChangeRow25 || text.find('\x0c') != std::string::npos;
                // Limits the line end rules to print and printLine; the text given to writeConsole
                // is not held to them.
                printed = true;
                if (operation == Operation::print) {
                    screen.print(text);
                } else {
                    screen.printLine(text);
                }
                break;
            }
            case Operation::bell:
                screen.bell();
                // Taking the output from its earlier length on leaves out what previous operations
                // wrote. The same single byte is expected on the console and when redirected.
                check(fake.console.output.substr(outputBefore) == "\a", "the bell is byte 7 and nothing else");
                break;
            case Operation::writeConsole:
                screen.writeConsole(input.ConsumeRandomLengthString(longestText));
                break;
        }

        check(screen.cursorRow() >= 1 && screen.cursorRow() <= TextScreen::rowCount, "the cursor row is on the screen");
        // After a character in column 80 the cursor may stand at 81 until the next operation,
        // hence the one extra column.
        check(screen.cursorColumn() >= 1 && screen.cursorColumn() <= TextScreen::columnCount + 1,
              "the cursor column is on the screen or pending after column 80");
        check(mayChangeRow25 || row25(screen) == row25Before, "row 25 changes only by a clear or from row 25");
        checkDisplayMirrorsModel(screen, fake.display);
        if (printed && screen.redirected()) checkRedirectedText(fake.console.output.substr(outputBefore));
    }
    return 0;
}

/*
 * Drives whole runs of the program against a fake platform held in memory and inspects what each
 * leaves behind: file contents, open handles, console text, display cells, flushes and key waits.
 * The fixture sets up a RemoteAccess board with a list of three characters in cycle mode; a test
 * alters that set-up, lets the run end in whichever way it does, and then reads the fakes. A
 * parameterized suite throws memory and string-length exceptions from chosen points of a run and
 * expects the ordinary error report from each.
 */
#include "run_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "command_tail.h"
#include "run_ended.h"

namespace glypher {
namespace {

using platform::DosError;
using platform::HostOperation;

// A CONFIG.RA with a name, sysop and location and the prompt byte at record 2696.
std::string configRa(char prompt) {
    // The size lies beyond the prompt byte, so the write-back replaces a byte in place and the
    // tests can compare whole files.
    std::string bytes(3000, '\0');
    auto put = [&bytes](std::size_t lengthOffset, const std::string& text) {
        // A length byte comes first and the text follows it: "The Board" puts 9 at 1258 and fills
        // 1259 to 1267. The replacement covers as many bytes as it inserts, so the offsets of
        // later fields do not move.
        bytes[lengthOffset] = static_cast<char>(text.size());
        bytes.replace(lengthOffset + 1, text.size(), text);
    };
    put(1258, "The Board");
    put(1374, "A Sysop");
    put(2503, "A Town");
    // Records count from one and string offsets from zero, so record 2696 is index 2695.
    bytes[2695] = prompt;
    return bytes;
}

class RunProgramTest : public ::testing::Test {
protected:
    platform::FakePlatform fake;

    RunProgramTest() {
        // With neither side a console, an error report does not stop for a key. Tests of the key
        // wait switch these on.
        fake.console.inputConsole = false;
        fake.console.outputConsole = false;
        fake.fileSystem.addDirectory("C:\\BBS");
        // In cycle mode the next character follows from the old one and not from the clock, so the
        // tests can expect B after A.
        fake.fileSystem.addFile("C:\\BBS\\glypher.ctl", "CHARACTERS ABC\r\nCYCLE Y\r\n");
        fake.fileSystem.addFile("C:\\RA\\CONFIG.RA", configRa('A'));
        fake.environment.entries = {"RA=C:\\RA", "GLYPHER=C:\\BBS"};
    }

    // A run either goes through all its steps and returns, or ends early (a screen
    // that ends the run, the error report) by throwing RunEnded.
    enum class End { afterAllSteps, early };
    // Catches RunEnded alone; another exception that leaves runProgram goes on to the test
    // framework and fails the test.
    End run() {
        auto bundle = fake.platform();
        try {
            runProgram(bundle);
            return End::afterAllSteps;
        } catch (const RunEnded&) {
            return End::early;
        }
    }
};

// The expected file differs from the starting one in the prompt byte alone, so the comparison also
// shows that no other byte was touched.
TEST_F(RunProgramTest, NormalRunWritesTheNextCharacterAndClosesEverything) {
    EXPECT_EQ(run(), End::afterAllSteps);
    EXPECT_EQ(fake.fileSystem.contents("C:\\RA\\CONFIG.RA"), configRa('B'));
    EXPECT_EQ(fake.fileSystem.openHandleCount(), 0);
    const std::string& out = fake.console.output;
    EXPECT_NE(out.find(" Running on  : The Board\r\n Sysop       : A Sysop\r\n Location    : A Town\r\n"),
              std::string::npos);
    EXPECT_NE(out.find(" Old character - A\r\n New character - B\r\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    EXPECT_EQ(fake.console.flushedUpTo, out.size());
}

// Output may be held back until a flush; it must all have gone out before anything
// else can write to the same place or a person is asked for a key, and at the end.
TEST_F(RunProgramTest, OutputGoesOutBeforeAChildProgramBeforeTheKeyWaitAndAtTheEnd) {
    fake.environment.entries = {"RA=C:\\RA"};  // no control file in place: the drive is searched
    fake.fileSystem.addFile("C:\\glypher.ctl", "");
    // One entry for each child start. The check that it is not empty keeps the comparison below
    // from passing when no child was started.
    std::vector<bool> sentBeforeChild;
    fake.childPrograms.handler = [&](const std::string&, const std::string&) {
        sentBeforeChild.push_back(fake.console.flushedUpTo == fake.console.output.size());
        return platform::Result<platform::ChildPrograms::Outcome>{};
    };
    run();
    ASSERT_FALSE(sentBeforeChild.empty());
    EXPECT_EQ(sentBeforeChild, std::vector<bool>(sentBeforeChild.size(), true));
    EXPECT_EQ(fake.console.flushedUpTo, fake.console.output.size());

    // A run that starts no child and ends in the error report with its key wait.
    platform::FakePlatform waiting;
    waiting.fileSystem.addFile("C:\\glypher.ctl", "CHARACTERS AB\r\n");
    waiting.fileSystem.addFile("C:\\RA\\CONFIG.RA", configRa('A'));
    // The control file is found at once and the run gets as far as opening CONFIG.RA for writing,
    // which then fails.
    waiting.fileSystem.setReadOnly("C:\\RA\\CONFIG.RA");
    waiting.environment.entries = {"RA=C:\\RA"};
    // Stays at -1 if the key wait never comes, which no count of flushes can equal.
    int flushesBeforeKeyWait = -1;
    waiting.console.duringKeyWait = [&] { flushesBeforeKeyWait = waiting.console.flushes; };
    auto bundle = waiting.platform();
    EXPECT_THROW(runProgram(bundle), RunEnded);
    EXPECT_TRUE(waiting.childPrograms.calls.empty());
    EXPECT_EQ(waiting.console.keyWaits, 1);
    // The first flush is the report's own, made just before it waits. The second comes from the
    // guard in runProgram as RunEnded unwinds through it, which makes two in all.
    EXPECT_EQ(flushesBeforeKeyWait, 1);
    EXPECT_EQ(waiting.console.flushes, 2);
}

// The blanks before the switch are part of the test. An empty file system log shows that the run
// ended before it looked for a control file.
TEST_F(RunProgramTest, VersionScreenLooksAtNothingElse) {
    fake.commandLine.tail = "  /v";
    EXPECT_EQ(run(), End::early);
    EXPECT_TRUE(fake.fileSystem.log.empty());
    EXPECT_TRUE(fake.childPrograms.calls.empty());
    EXPECT_NE(fake.console.output.find("Version 1.10\r\n"), std::string::npos);
}

TEST_F(RunProgramTest, UsageTextTouchesNoFileAndDrawsNothing) {
    fake.commandLine.tail = " --help";
    // A newly made display serves as the reference, so the test need not know what the cells hold
    // at the start.
    const platform::FakeDisplay untouched;
    EXPECT_EQ(run(), End::early);
    EXPECT_EQ(fake.console.output, usageText());
    EXPECT_TRUE(fake.fileSystem.log.empty());
    EXPECT_TRUE(fake.childPrograms.calls.empty());
    EXPECT_EQ(fake.display.cells, untouched.cells);
    // The usage path flushes and the guard in runProgram flushes again, so the test asks for at
    // least one and does not fix the number.
    EXPECT_GE(fake.console.flushes, 1);
}

TEST_F(RunProgramTest, RedirectedErrorReportIsTheMessageLineAndNoKeyWait) {
    fake.fileSystem.setReadOnly("C:\\RA\\CONFIG.RA");
    EXPECT_EQ(run(), End::early);
    // The address is matched by its form alone: it is computed from the source file's name and
    // line, and so changes when the code moves.
    const std::regex report("\r\nPath/File access error in module GLYFX    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
    EXPECT_TRUE(std::regex_search(fake.console.output, report)) << fake.console.output;
    EXPECT_EQ(fake.console.keyWaits, 0);
    EXPECT_EQ(fake.fileSystem.openHandleCount(), 0);
    EXPECT_EQ(fake.fileSystem.contents("C:\\RA\\CONFIG.RA"), configRa('A'));
}

TEST_F(RunProgramTest, KeyWaitOnlyWhenInputAndOutputAreBothTheConsole) {
    const struct {
        bool input, output;
        int keyWaits;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}, {false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.input << " output " << c.output);
        fake.console.inputConsole = c.input;
        fake.console.outputConsole = c.output;
        // One fake serves all four runs, so the count and the text of the previous run have to be
        // cleared first.
        fake.console.keyWaits = 0;
        fake.console.output.clear();
        // GLYPHER= names a directory that does not exist, which ends the run in an error report
        // before a BBS is looked for.
        fake.environment.entries = {"GLYPHER=C:\\NOWHERE"};
        run();
        EXPECT_EQ(fake.console.keyWaits, c.keyWaits);
        const bool promptShown = fake.console.output.find("Hit any key to return to system") != std::string::npos;
        // When the output is the console, the prompt goes to the display and not into this text.
        // The expected value is therefore false in all four cases: the prompt must not show up in
        // redirected output.
        EXPECT_EQ(promptShown, c.keyWaits == 1 && !c.output);
    }
}

TEST_F(RunProgramTest, ErrorReportAtTheWriteBackStandsBelowTheInformationBlock) {
    fake.console.inputConsole = true;
    fake.console.outputConsole = true;
    fake.environment.entries = {"PROBOARD=C:\\PB", "GLYPHER=C:\\BBS"};
    std::string pro(2000, '\0');
    // Unlike the names in configRa, this one has no length byte before it; the zero bytes that
    // follow mark its end.
    pro.replace(81, 5, "Sysop");
    pro[1390] = 'A';
    fake.fileSystem.addFile("C:\\PB\\CONFIG.PRO", pro);
    fake.fileSystem.setReadOnly("C:\\PB\\CONFIG.PRO");
    run();
    EXPECT_EQ(fake.display.rowText(10).substr(0, 20), " Sysop       : Sysop");
    // The whole row has to match: 22 characters of message, 31 of module text and 9 of address
    // make 62, which leaves 18 blanks of the 80.
    EXPECT_TRUE(std::regex_match(fake.display.rowText(14),
                                 std::regex("Path/File access error in module GLYFX    at address "
                                            "[0-9A-F]{4}:[0-9A-F]{4} {18}")))
        << fake.display.rowText(14);
    // The report ends with a line end and the key prompt begins with another, which leaves this
    // row blank between them.
    EXPECT_EQ(fake.display.rowText(15), std::string(80, ' '));
    EXPECT_EQ(fake.display.rowText(16).substr(0, 31), "Hit any key to return to system");
    EXPECT_EQ(fake.console.keyWaits, 1);
    // The report keeps the colours the cells already had.
    EXPECT_EQ(fake.display.cell(14, 1).attribute, 0x07);
    EXPECT_EQ(fake.fileSystem.contents("C:\\PB\\CONFIG.PRO"), pro);
}

// Memory or string space running out anywhere in the run ends it with the error
// report, like any run error: the channel closed, CONFIG.RA as it was.
struct ShortageCase {
    // Also becomes part of the test's name, so it may hold letters and digits but no blanks.
    const char* name;
    std::function<void(platform::FakePlatform&)> arrange;
    // Goes into a regular expression unescaped, so a message with special characters would need
    // escaping.
    std::string message;
};

// A failing case is named by its name.
void PrintTo(const ShortageCase& c, std::ostream* out) { *out << c.name; }

// Deriving from the fixture gives each case the same board and the same run().
class RunShortOfMemoryTest : public RunProgramTest, public ::testing::WithParamInterface<ShortageCase> {};

TEST_P(RunShortOfMemoryTest, EndsWithTheErrorReport) {
    GetParam().arrange(fake);
    run();
    const std::regex report("\r\n" + GetParam().message +
                            " in module GLYFX    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
    EXPECT_TRUE(std::regex_search(fake.console.output, report)) << fake.console.output;
    EXPECT_EQ(fake.fileSystem.openHandleCount(), 0);
    EXPECT_EQ(fake.fileSystem.contents("C:\\RA\\CONFIG.RA"), configRa('A'));
}

// The exception's type is a template parameter because make_exception_ptr copies by static type;
// through a base class reference, bad_alloc would be sliced. The lambda captures by value since it
// outlives the arguments of this call.
template <typename Exception>
std::function<void(platform::FakePlatform&)> throwsAt(std::string path, HostOperation operation, Exception exception) {
    return [=](platform::FakePlatform& fake) {
        fake.fileSystem.injectException(path, operation, std::make_exception_ptr(exception));
    };
}

INSTANTIATE_TEST_SUITE_P(
    Points, RunShortOfMemoryTest,
    ::testing::Values(
        ShortageCase{"ReadingTheControlFile", throwsAt("C:\\BBS\\glypher.ctl", HostOperation::read, std::bad_alloc{}),
                     "Out of memory"},
        ShortageCase{"ReadingConfigRa", throwsAt("C:\\RA\\CONFIG.RA", HostOperation::read, std::bad_alloc{}),
                     "Out of memory"},
        ShortageCase{"WritingThePromptBack", throwsAt("C:\\RA\\CONFIG.RA", HostOperation::write, std::bad_alloc{}),
                     "Out of memory"},
        ShortageCase{"StartingTheDriveSearch",
                     [](platform::FakePlatform& fake) {
                         // Without GLYPHER= no control file is found in place, so the run has to
                         // start child programs for the search.
                         fake.environment.entries = {"RA=C:\\RA"};
                         // The return type has to be written out: a body that does nothing but
                         // throw would be deduced as returning void.
                         fake.childPrograms.handler = [](const std::string&, const std::string&)
                             -> platform::Result<platform::ChildPrograms::Outcome> { throw std::bad_alloc{}; };
                     },
                     "Out of memory"},
        // A string longer than the library can hold.
        ShortageCase{"AStringBeyondTheLongest",
                     throwsAt("C:\\BBS\\glypher.ctl", HostOperation::read, std::length_error{"string too long"}),
                     "Out of string space"}),
    [](const ::testing::TestParamInfo<ShortageCase>& point) { return std::string(point.param.name); });

// Here the shortage comes back as an error value from the child start instead of an exception, and
// has to end in the same message.
TEST_F(RunProgramTest, FailedChildStartIsAReportedRunError) {
    fake.environment.entries = {"RA=C:\\RA"};
    fake.childPrograms.handler = [](const std::string&, const std::string&) {
        return platform::Result<platform::ChildPrograms::Outcome>{{}, DosError::insufficientMemory};
    };
    run();
    EXPECT_NE(fake.console.output.find("\r\nOut of memory in module GLYFX"), std::string::npos);
}

}  // namespace
}  // namespace glypher

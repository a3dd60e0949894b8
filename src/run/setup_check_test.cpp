#include "setup_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "fake_platform.h"
#include "run_program.h"

namespace glypher {
namespace {

using platform::FakePlatform;

std::string configRa(char prompt, std::size_t size = 3000) {
    std::string bytes(size, '\0');
    if (size > 2695) bytes[2695] = prompt;
    return bytes;
}

struct CheckCase {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    int status;
    std::string ending;  // the last line's text after "A run would end "
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

std::map<std::string, std::string> contentsOf(const platform::FakeFileSystem& files) {
    std::map<std::string, std::string> contents;
    for (const std::string& path : files.files()) contents[path] = files.contents(path);
    return contents;
}

class SetupCheckTest : public ::testing::TestWithParam<CheckCase> {};

// The check is the run with its changes held back: whatever the run creates, writes or
// deletes, no file changes, and no child program sends its output to a file.
TEST_P(SetupCheckTest, TellsHowARunWouldEndAndChangesNothing) {
    FakePlatform fake;
    fake.console.outputConsole = false;
    fake.commandLine.tail = "--check";
    fake.environment.entries = {"RA=C:\\RA"};
    fake.childPrograms.handler = [](const std::string&, const std::string& tail) {
        platform::Result<platform::ChildPrograms::Outcome> outcome;
        if (tail.starts_with("/C cd ")) outcome.value.consoleOutput = "C:\\\r\n";
        if (tail.starts_with("/C attrib C:\\glypher*.ctl/s ")) {
            outcome.value.consoleOutput = "  A          C:\\EMPTY\\GLYPHER.CTL\r\n  A          C:\\BBS\\GLYPHER.CTL\r\n";
        }
        return outcome;
    };
    GetParam().arrange(fake);
    const auto before = contentsOf(fake.fileSystem);
    auto bundle = fake.platform();
    EXPECT_EQ(runProgram(bundle), GetParam().status);

    EXPECT_EQ(contentsOf(fake.fileSystem), before);
    for (const std::string& entry : fake.fileSystem.log) {
        EXPECT_TRUE(entry.starts_with("open ")) << entry;
    }
    for (const auto& call : fake.childPrograms.calls) {
        EXPECT_TRUE(call.captureConsole);
        EXPECT_EQ(call.tail.find('>'), std::string::npos) << call.tail;
    }
    const std::string& output = fake.console.output;
    EXPECT_TRUE(output.ends_with("A run would end " + GetParam().ending + "\n")) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Setups, SetupCheckTest,
    ::testing::Values(
        CheckCase{"Good",
                  [](FakePlatform& f) {
                      f.fileSystem.addFile("glypher.ctl", "CHARACTERS AB\r\nCYCLE Y\r\n");
                      f.fileSystem.addFile("C:\\RA\\CONFIG.RA", configRa('A'));
                  },
                  0, "normally. Exit status 0."},
        CheckCase{"SearchPassesAnEmptyMatch",
                  [](FakePlatform& f) {
                      f.fileSystem.addFile("C:\\EMPTY\\GLYPHER.CTL", "");
                      f.fileSystem.addFile("C:\\BBS\\GLYPHER.CTL", "CHARACTERS AB\r\nCYCLE Y\r\n");
                      f.fileSystem.addFile("C:\\RA\\CONFIG.RA", configRa('A'));
                  },
                  0, "normally. Exit status 0."},
        CheckCase{"SearchFindsNothing",
                  [](FakePlatform& f) {
                      f.fileSystem.addFile("C:\\RA\\CONFIG.RA", configRa('A'));
                      f.childPrograms.handler = [](const std::string&, const std::string& tail) {
                          platform::Result<platform::ChildPrograms::Outcome> outcome;
                          outcome.value.consoleOutput =
                              tail.starts_with("/C cd ") ? "C:\\\r\n" : "File not found - C:\\glypher*.ctl\r\n";
                          return outcome;
                      };
                  },
                  1,
                  "with the screen \"GLYPHER.CTL FILE MISSING\". Exit status 1."},
        CheckCase{"ConfigRaMissing",
                  [](FakePlatform& f) {
                      f.fileSystem.addFile("glypher.ctl", "CHARACTERS AB\r\nCYCLE Y\r\n");
                      f.fileSystem.addDirectory("C:\\RA");
                  },
                  1,
                  "with the screen \" CONFIG.RA file missing!!!\". Exit status 1."},
        CheckCase{"ConfigRaReadOnly",
                  [](FakePlatform& f) {
                      f.fileSystem.addFile("glypher.ctl", "CHARACTERS AB\r\nCYCLE Y\r\n");
                      f.fileSystem.addFile("C:\\RA\\CONFIG.RA", configRa('A'));
                      f.fileSystem.setReadOnly("C:\\RA\\CONFIG.RA");
                  },
                  1, "with the error report \"Path/File access error\". Exit status 1."},
        CheckCase{"ConfigTooShortForItsFields",
                  [](FakePlatform& f) {
                      f.fileSystem.addFile("glypher.ctl", "CHARACTERS AB\r\nCYCLE Y\r\n");
                      f.fileSystem.addFile("C:\\RA\\CONFIG.RA", configRa('A', 10));
                  },
                  1, "with the error report \"Bad record number\". Exit status 1."}),
    [](const ::testing::TestParamInfo<CheckCase>& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace glypher

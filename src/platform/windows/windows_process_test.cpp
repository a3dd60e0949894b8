#include "windows_process.h"

#include <gtest/gtest.h>

#include <string>

namespace glypher::platform {
namespace {

TEST(WindowsCommandLine, TheTailIsWhatFollowsTheProgramsName) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> lines[] = {
        {"glypher", ""},
        {"glypher /V", " /V"},
        {"glypher   /v  ", "   /v  "},
        {"C:\\BBS\\GLYPHER.EXE /V", " /V"},
        {"\"C:\\Program Files\\glypher.exe\" /V x", " /V x"},
        {"\"C:\\Program Files\\glypher.exe\"", ""},
        {"  glypher\t a  \"b c\"", "\t a  \"b c\""},
        {"glypher\t/V", "\t/V"},
        {"glypher /V\rjunk", " /V"},
        {"glypher /V\0junk"s, " /V"},
    };
    for (const auto& [line, tail] : lines) {
        EXPECT_EQ(WindowsCommandLine(line).commandTail(), tail) << line;
    }
}

TEST(WindowsEnvironment, EntriesInBlockOrderAndCase) {
    using namespace std::string_literals;
    const WindowsEnvironment environment("ComSpec=C:\\cmd.exe\0RA=C:\\RA\0=C:=C:\\\0\0"s);
    EXPECT_EQ(environment.entry(1), "ComSpec=C:\\cmd.exe");
    EXPECT_EQ(environment.entry(2), "RA=C:\\RA");
    EXPECT_EQ(environment.entry(3), "=C:=C:\\");
    EXPECT_EQ(environment.entry(4), "");
    EXPECT_EQ(environment.entry(0), "");
    EXPECT_EQ(WindowsEnvironment("\0\0"s).entry(1), "");
}

TEST(WindowsEnvironment, TheProcessBlockIsRead) {
    const WindowsEnvironment environment;
    EXPECT_FALSE(environment.entry(1).empty());
}

}  // namespace
}  // namespace glypher::platform

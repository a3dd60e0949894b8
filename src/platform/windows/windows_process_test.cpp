#include "windows_process.h"

#include <gtest/gtest.h>

#include <string>

#include "windows_api.h"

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

TEST(WindowsEnvironment, TheProcessBlockIsReadInTheCodePageOfTheFileCalls) {
    // The value as the sysop set it, in Unicode: its letters come out in the OEM code
    // page (code page 437 here, e acute 130, u diaeresis 129), which the file calls take.
    if (::GetOEMCP() != 437) GTEST_SKIP() << "the OEM code page is " << ::GetOEMCP() << ", not 437";
    ASSERT_NE(::SetEnvironmentVariableW(L"GLYPHER_TEST_PATH", L"K:\\Caf\u00e9 \u00fcber"), 0);
    const WindowsEnvironment environment;
    ::SetEnvironmentVariableW(L"GLYPHER_TEST_PATH", nullptr);
    bool found = false;
    for (std::size_t n = 1; !environment.entry(n).empty(); ++n) {
        if (environment.entry(n).starts_with("GLYPHER_TEST_PATH=")) {
            EXPECT_EQ(environment.entry(n), "GLYPHER_TEST_PATH=K:\\Caf\x82 \x81" "ber");
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace glypher::platform

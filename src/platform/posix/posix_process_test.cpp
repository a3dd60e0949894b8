#include "posix_process.h"

#include <gtest/gtest.h>

#include "posix_test_support.h"

namespace glypher::platform {
namespace {

TEST(PosixProcessTest, EnvironmentEntriesStandInTheirOrderFromOne) {
    testing::EnvironmentBlock block({"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "RA=D:\\RA"});
    const PosixEnvironment environment = block.environment();
    EXPECT_EQ(environment.entry(1), "COMSPEC=C:\\COMMAND.COM");
    EXPECT_EQ(environment.entry(3), "RA=D:\\RA");
    EXPECT_EQ(environment.entry(4), "");
    EXPECT_EQ(environment.entry(0), "");
}

TEST(PosixProcessTest, TheCommandTailJoinsTheArgumentsWithSingleBlanks) {
    std::string program = "glypher";
    std::string first = "/v";
    std::string second = "two words";
    char* argv[] = {program.data(), first.data(), second.data(), nullptr};
    EXPECT_EQ(PosixCommandLine(3, argv).commandTail(), "/v two words");
    EXPECT_EQ(PosixCommandLine(1, argv).commandTail(), "");
}

TEST(PosixProcessTest, TheCommandTailEndsAtACarriageReturnOrAZeroByte) {
    std::string program = "glypher";
    std::string first = "/V\rjunk";
    std::string second = "more";
    char* argv[] = {program.data(), first.data(), second.data(), nullptr};
    EXPECT_EQ(PosixCommandLine(3, argv).commandTail(), "/V");
}

}  // namespace
}  // namespace glypher::platform

// The command tail, the environment and the clock as each system hands them to the
// run: the same cases on the in-memory fake and on the host (POSIX, or Windows under
// wine), so that the fake the other tests rely on tells the same story as the host.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment_lookup.h"
#include "fake_platform.h"
#ifdef _WIN32
#include "windows_process.h"
#else
#include "posix_process.h"
#include "posix_test_support.h"
#endif
#include "command_tail.h"

namespace glypher::platform {
namespace {

using Arguments = std::vector<std::string>;

#ifdef _WIN32
// Windows hands a program its command line whole, as the shell wrote it: the words
// after the program's name, each after a blank.
std::string hostTail(const Arguments& arguments) {
    std::string line = "glypher.exe";
    for (const std::string& argument : arguments) line += " " + argument;
    return WindowsCommandLine(line).commandTail();
}

WindowsEnvironment hostEnvironment(const std::vector<std::string>& entries) {
    std::string block;
    for (const std::string& entry : entries) block += entry + '\0';
    block += '\0';
    return WindowsEnvironment(block);
}
#else
std::string hostTail(const Arguments& arguments) {
    std::string program = "glypher";
    Arguments copies = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& copy : copies) argv.push_back(copy.data());
    argv.push_back(nullptr);
    return PosixCommandLine(static_cast<int>(copies.size() + 1), argv.data()).commandTail();
}

PosixEnvironment hostEnvironment(const std::vector<std::string>& entries) {
    return testing::EnvironmentBlock(entries).environment();
}
#endif

// The blanks before the first word are the systems' own (DOS and Windows keep the one
// after the program's name); the run removes them before it judges a tail.
std::string_view fromFirstWord(std::string_view tail) {
    const std::size_t first = tail.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : tail.substr(first);
}

TEST(PlatformContract, TheCommandTailEndsAndIsJudgedAlikeOnTheFakeAndOnTheHost) {
    using namespace std::string_literals;
    struct Case {
        Arguments arguments;
        std::string tail;  // from its first word on
        TailRequest request;
    };
    const Case cases[] = {
        {{}, "", TailRequest::normalRun},
        {{"/V"}, "/V", TailRequest::versionScreen},
        {{"/v"}, "/v", TailRequest::versionScreen},
        {{"  /v"}, "/v", TailRequest::versionScreen},
        {{"/V "}, "/V ", TailRequest::normalRun},
        {{"\t/V"}, "\t/V", TailRequest::normalRun},
        {{"/V", "x"}, "/V x", TailRequest::normalRun},
        {{"-V"}, "-V", TailRequest::normalRun},
        {{"/V\rjunk"}, "/V", TailRequest::versionScreen},
        {{"/V\r", "junk"}, "/V", TailRequest::versionScreen},
        {{"/V", "\r/V"}, "/V ", TailRequest::normalRun},
        {{"\r/V"}, "", TailRequest::normalRun},
        {{"/V\0junk"s}, "/V", TailRequest::versionScreen},
        {{"--help"}, "--help", TailRequest::usage},
    };
    for (const Case& c : cases) {
        const std::string onFake = FakeCommandLine::startedWith(c.arguments).commandTail();
        const std::string onHost = hostTail(c.arguments);
        const std::string what = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(fromFirstWord(onFake), c.tail) << what << " on the fake";
        EXPECT_EQ(fromFirstWord(onHost), c.tail) << what << " on the host";
        EXPECT_EQ(requestOf(onFake), c.request) << what << " on the fake";
        EXPECT_EQ(requestOf(onHost), c.request) << what << " on the host";
    }
}

TEST(PlatformContract, EnvironmentEntriesStandAsStoredInTheirOrderOnTheFakeAndOnTheHost) {
    const std::vector<std::vector<std::string>> environments = {
        {},
        {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "RA=D:\\RA"},
        {"RA= D:\\RA\\ ", "=C:=C:\\", "GLYPHER=", "PROBOARD=C:\\PB", "PROBOARD=D:\\PB", "RAD=X", "\x81\xb0=\xdb"},
        {"ra=lower", "ComSpec=C:\\WINDOWS\\system32\\cmd.exe", "RA=upper", "Glypher=mixed", "COMSPEC=upper"},
    };
    // Windows takes a name in any case, as DOS and POSIX do not.
#ifdef _WIN32
    constexpr bool hostAnyCase = true;
#else
    constexpr bool hostAnyCase = false;
#endif
    const char* const names[] = {"RA=", "GLYPHER=", "PROBOARD=", "COMSPEC=", "=C:=", "\x81\xb0=", "ra="};
    for (const auto& entries : environments) {
        FakeEnvironment fake(entries);
        fake.anyCase = hostAnyCase;
        const auto host = hostEnvironment(entries);
        EXPECT_EQ(host.namesInAnyCase(), hostAnyCase);
        const std::string what = ::testing::PrintToString(entries);
        for (std::size_t n = 0; n <= entries.size() + 1; ++n) {
            const std::string expected = n >= 1 && n <= entries.size() ? entries[n - 1] : std::string();
            EXPECT_EQ(fake.entry(n), expected) << what << " entry " << n << " on the fake";
            EXPECT_EQ(host.entry(n), expected) << what << " entry " << n << " on the host";
        }
        for (const char* name : names) {
            EXPECT_EQ(firstEntryValue(fake, name), firstEntryValue(host, name)) << what << " " << name;
        }
    }
    const auto mixed = hostEnvironment(environments.back());
    EXPECT_EQ(firstEntryValue(mixed, "RA="), hostAnyCase ? "lower" : "upper");
    EXPECT_EQ(firstEntryValue(mixed, "GLYPHER="), hostAnyCase ? std::optional<std::string>("mixed") : std::nullopt);
}

// Only the host's clock runs by itself; the fake's readings are set by each test.
TEST(PlatformContract, TheHostClockReachesTheNextHundredthWhenWaitedFor) {
#ifdef _WIN32
    WindowsClock clock;
#else
    PosixClock clock;
#endif
    const auto hundredthsOfTheDay = [](const TimeOfDay& t) {
        EXPECT_TRUE(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
                    t.second <= 59 && t.hundredths >= 0 && t.hundredths <= 99)
            << t.hour << ":" << t.minute << ":" << t.second << "." << t.hundredths;
        return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    };
    for (int i = 0; i < 5; ++i) {
        const int before = hundredthsOfTheDay(clock.timeOfDay());
        clock.waitForNextHundredth();
        const int after = hundredthsOfTheDay(clock.timeOfDay());
        // A reading past midnight starts the day again.
        EXPECT_TRUE(after > before || after < 100) << before << " then " << after;
    }
}

}  // namespace
}  // namespace glypher::platform

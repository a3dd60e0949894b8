/*
 * Holds the command tail's rules as a table of tails with their requests, then walks the usage
 * text line by line to see that it suits a plain text screen. New options belong in the table
 * together with their near misses.
 */
#include "command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system_help.h"

namespace glypher {
namespace {

TEST(CommandTailTest, EachTailAsksForItsRequest) {
    struct Case {
        std::string tail;
        TailRequest request;
    };
    // Near misses matter as much as hits: a tab is not skipped as a blank is, "/V" takes no blank
    // after it, and longer words such as "--helpful" must not match by their beginning.
    const std::vector<Case> cases = {
        {"/V", TailRequest::versionScreen},
        {"  /v", TailRequest::versionScreen},
        {"/V ", TailRequest::normalRun},
        {"\t/V", TailRequest::normalRun},
        {"/V x", TailRequest::normalRun},
        {"-V", TailRequest::normalRun},
        {"", TailRequest::normalRun},
        {"--version", TailRequest::versionScreen},
        {" --VERSION  ", TailRequest::versionScreen},
        {"--help", TailRequest::usage},
        {"  --Help ", TailRequest::usage},
        {"/?", TailRequest::usage},
        {" /? ", TailRequest::usage},
        {"-h", TailRequest::usage},
        {"-H", TailRequest::usage},
        {"--check", TailRequest::check},
        {" /Check ", TailRequest::check},
        {"/CHECK", TailRequest::check},
        {"--check x", TailRequest::normalRun},
        {"/checkup", TailRequest::normalRun},
        {"--help x", TailRequest::normalRun},
        {"-help", TailRequest::normalRun},
        {"/??", TailRequest::normalRun},
        {"--helpful", TailRequest::normalRun},
        {"\t--help", TailRequest::normalRun},
    };
    for (const auto& c : cases) {
        // The quotes make leading and trailing blanks visible in a failure message.
        EXPECT_EQ(requestOf(c.tail), c.request) << '"' << c.tail << '"';
    }
}

TEST(CommandTailTest, UsageIsPlainLinesThatFitTheScreen) {
    const std::string_view text = usageText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find(platform::helpDocuments), std::string_view::npos);
    for (const std::string_view entry : {"RA=", "PROBOARD=", "GLYPHER=", "COMSPEC=", "glypher.ctl"}) {
        EXPECT_NE(text.find(entry), std::string_view::npos) << entry;
    }
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t lineEnd = text.find('\n', lineStart);
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        EXPECT_LE(line.size(), 80u) << line;
        for (const char c : line) {
            // Bytes above 127 fail whether char is signed or not: they are either negative or too
            // large.
            EXPECT_TRUE(c >= 32 && c < 127) << "byte " << int{static_cast<unsigned char>(c)} << " in: " << line;
        }
        // After the final line feed lineStart equals the text's size, which ends the loop.
        lineStart = lineEnd + 1;
    }
}

}  // namespace
}  // namespace glypher

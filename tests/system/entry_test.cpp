/*
 * Checks how a command line is cut at its blanks into a null-ended argument list that starts with
 * a fixed first entry.
 */
#include "system/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> split(const std::string& line)
{
    // The splitter gets a writable copy, and the entries are copied out before that copy goes.
    std::string text = line;
    char* vector[kMaxArguments + 1];
    int32_t count = SYS_SplitCommandLine(text.data(), vector);
    std::vector<std::string> args(vector, vector + count);
    EXPECT_EQ(vector[count], nullptr);
    return args;
}
} // namespace

TEST(CommandLine, SplitsAtEveryBlank)
{
    struct Case {
        std::string line;
        std::vector<std::string> args;
    };
    // After the first entry, n blanks give n + 1 entries, so neighbouring or trailing blanks make
    // empty ones.
    const Case cases[] = {
        {"", {"WinCalled", ""}},
        {"a  b", {"WinCalled", "a", "", "b"}},
        {"/noabout -window", {"WinCalled", "/noabout", "-window"}},
        {"x ", {"WinCalled", "x", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(c.line), c.args) << "line: \"" << c.line << '"';
}

TEST(CommandLine, StopsAfterTwentyNineEntries)
{
    std::string line(30, ' ');
    std::vector<std::string> args = split(line);
    ASSERT_EQ(args.size(), 29u);
    EXPECT_EQ(args[28], std::string(3, ' ')); // 27 blanks cut, the rest stays in the last entry
}

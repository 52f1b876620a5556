/*
 * Tests the engine's own printf-like formatter, which differs from the C one in several cases. A
 * format and a source of values go in; the source is either a plain run of cells or a script
 * array, and the text lands in a buffer of fixed size. The tests compare whole results for flags,
 * widths, precisions and unknown conversions, then the errors for bad handles and missing array
 * values, and the cut made when a text is too long. The last test writes single numbers through
 * the sink.
 */
#include "script/text_formatter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/script_values.h"
#include "script/story_base.h"
#include "tests/script/script_fixture.h"

namespace {
class FormatterTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // String and array handles belong to a loaded program, so a minimal one is loaded before
        // any test makes them.
        load(".func F()\n    return 0\n.endf\n");
        gScriptError = 0;
    }

    // Each call also checks that the returned length matches the terminated text, so a missing
    // terminator or a zero inside the text fails in every test that uses it.
    std::string format(const char* text, const std::vector<int32_t>& values, bool strings = true)
    {
        SEFormatValues source {
            SEValueSource::Cells, values.data(), static_cast<int32_t>(values.size()), 0, strings};
        int32_t length = SE_FormatText(buffer_, text, source);
        EXPECT_EQ(length, static_cast<int32_t>(std::strlen(buffer_))) << text;
        return std::string(buffer_, static_cast<size_t>(length));
    }

    // SE_FormatText is not told the size of its buffer, so the buffer must have the full
    // kFormatBufferSize.
    char buffer_[kFormatBufferSize];
};
} // namespace

TEST_F(FormatterTest, ConvertsNumbersCharactersAndStrings)
{
    int32_t five = SE_MakeString("abcde");
    // A precision of 0 counts as none: "%.0d" still writes 0 and "%.0s" the whole string. A
    // negative width from '*' means left-aligned, so -4 gives "1   ", and a negative precision is
    // ignored. The prefix of '#' counts towards the width, so "%#06x" with 255 gives 0x00ff. A
    // plus wins over a blank, and a minus over a zero.
    struct Case {
        const char* format;
        std::vector<int32_t> values;
        std::string text;
    };
    // With 'h' only the low 16 bits count, so 0x18000 is -32768 signed and 32768 unsigned. A
    // character takes the low byte: 0x142 gives 0x42, a B. Unknown conversions are copied without
    // their width and take no value, so in "%f %d" the 1 goes to the %d. A format that ends inside
    // a conversion leaves just the percent sign.
    const Case cases[] = {
        {"plain text", {}, "plain text"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%05d", {42}, "00042"},
        {"%+d %+d", {7, -7}, "+7 -7"},
        {"% d", {7}, " 7"},
        {"%+ d", {7}, "+7"},
        {"%+05d", {7}, "+0007"},
        {"%-05d|", {7}, "7    |"},
        {"%x %X", {255, 255}, "ff FF"},
        {"%#x %#X", {255, 255}, "0xff 0xFF"},
        {"%#o", {8}, "010"},
        {"%#x", {0}, "0x0"},
        {"%#6x|%-#6x|%#06x", {255, 255, 255}, "  0xff|0xff  |0x00ff"},
        {"%o", {-1}, "37777777777"},
        {"%u", {-1}, "4294967295"},
        {"%d %i", {INT32_MIN, -5}, "-2147483648 -5"},
        {"%hd %hu %hx", {0x18000, 0x18000, -1}, "-32768 32768 ffff"},
        {"%ld %Lu", {-3, 3}, "-3 3"},
        {"%.3d", {7}, "007"},
        {"%.0d", {0}, "0"},
        {"%.d", {0}, "0"},
        {"%6.3d|", {-7}, "  -007|"},
        {"%.1d", {12345}, "12345"},
        {"%*d|%*d|", {4, 1, -4, 1}, "   1|1   |"},
        {"%.*d", {3, 5}, "005"},
        {"%.*d", {-3, 5}, "5"},
        {"%c%c", {'a', 0x142}, "aB"},
        {"%3c|%-3c|", {'x', 'y'}, "  x|y  |"},
        {"%s|", {five}, "abcde|"},
        {"%.2s|%.0s|", {five, five}, "ab|abcde|"},
        {"%7s|%-7s|", {five, five}, "  abcde|abcde  |"},
        {"%3s", {five}, "abcde"},
        {"%%|%5%|", {}, "%|%|"},
        {"%f %d", {1}, "%f 1"},
        {"%n%p%5.2q", {}, "%n%p%q"},
        {"%d %d", {1}, "1 0"},
        {"end %", {}, "end %"},
        {"end %-5", {}, "end %"},
        {"end %ld", {3}, "end 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.format, c.values), c.text) << c.format;
    // Unknown conversions and too few cells are no script errors; a missing cell simply reads as
    // 0.
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(FormatterTest, ABadStringHandleGivesABlankAndAScriptError)
{
    // The number is no string handle. One blank takes its place and the rest of the format is
    // still written.
    EXPECT_EQ(format("[%s]", {12345}), "[ ]");
    EXPECT_EQ(gScriptError, 1);
}

TEST_F(FormatterTest, WithoutStringsTheStringConversionIsCopiedThrough)
{
    // Both string conversions are copied without taking a value, so %d gets the first one, 1. The
    // width 5 is lost on the way.
    EXPECT_EQ(format("%s %5s %d%n", {1, 2}, false), "%s %s 1%n");
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(FormatterTest, ANullFormatGivesAnEmptyText)
{
    EXPECT_EQ(SE_FormatText(buffer_, nullptr, {SEValueSource::Cells, nullptr, 0, 0, true}), 0);
    EXPECT_STREQ(buffer_, "");
}

TEST_F(FormatterTest, TakesValuesFromAnArray)
{
    const int32_t cells[] = {3, 4};
    int32_t array = SE_MakeArrayFromCells(2, cells);
    SEFormatValues source {SEValueSource::Array, nullptr, 0, array, true};
    SE_FormatText(buffer_, "%d+%d", source);
    EXPECT_STREQ(buffer_, "3+4");
    EXPECT_EQ(gScriptError, 0);
    // The array has two cells, so the third conversion reads past it. The text is the same as with
    // too few plain cells, but here the error flag is raised.
    SE_FormatText(buffer_, "%d+%d=%d", source);
    EXPECT_STREQ(buffer_, "3+4=0");
    EXPECT_EQ(gScriptError, 1) << "a value past the array is a script error";
}

TEST_F(FormatterTest, LimitsTheTextToTheBuffer)
{
    const std::string mark = kTruncatedMark;
    // The cut leaves 4984 characters of text. The mark adds 15, which makes 4999 and leaves the
    // last of the 5000 bytes for the terminator.
    const uint32_t kept = kFormatBufferSize - 16;
    struct Case {
        const char* format;
        std::vector<int32_t> values;
        std::string text;
    };
    // 4999 characters just fit; 5000 are one too many. Widths and precisions too large for the
    // buffer, even ones too large for an int, must be cut without wrapping round to a small or
    // negative number. INT32_MIN has no positive counterpart, yet it still has to act as a huge
    // left-aligned width.
    const Case cases[] = {
        {"%4999d", {1}, std::string(4998, ' ') + "1"},
        {"%5000d", {1}, std::string(kept, ' ') + mark},
        {"%6000d", {1}, std::string(kept, ' ') + mark},
        {"%-6000d", {1}, "1" + std::string(kept - 1, ' ') + mark},
        {"%.6000d", {1}, std::string(kept, '0') + mark},
        {"%*d", {0x7fffffff, 1}, std::string(kept, ' ') + mark},
        {"%*d", {INT32_MIN, 1}, "1" + std::string(kept - 1, ' ') + mark},
        {"%99999999999999999999d", {1}, std::string(kept, ' ') + mark},
        {"%.*d", {0x7fffffff, 1}, std::string(kept, '0') + mark},
    };
    for (const Case& c : cases) {
        std::string text = format(c.format, c.values);
        // The sizes come first, because a difference in length is hard to see in two texts of
        // thousands of characters.
        EXPECT_EQ(text.size(), c.text.size()) << c.format;
        EXPECT_EQ(text, c.text) << c.format;
    }
}

TEST_F(FormatterTest, ALongFormatIsCutToo)
{
    // Plain characters need the same limit as padding, with no conversion involved.
    std::string text(6000, 'x');
    std::string result = format(text.c_str(), {});
    EXPECT_EQ(result.size(), 4999u);
    EXPECT_EQ(result.substr(0, 4984), std::string(4984, 'x'));
    EXPECT_EQ(result.substr(4984), kTruncatedMark);
}

TEST_F(FormatterTest, FormatsOneNumberAtAnOutputPosition)
{
    char buffer[kFormatBufferSize];
    SEFormatSink out {buffer, 0};
    // A precision of -1 means none. The prefix takes two of the six places, which leaves two
    // blanks before 0xFF.
    SE_FormatNumber(&out, 255, 16, 6, -1, FMTF_SPECIAL | FMTF_UPPER);
    // The second number is appended where the first one ended. The precision of 4 counts digits
    // only, so the minus sign comes on top.
    SE_FormatNumber(&out, -12, 10, -1, 4, FMTF_SIGNED);
    EXPECT_EQ(std::string(buffer, out.length), "  0xFF-0012");
}

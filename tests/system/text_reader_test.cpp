/*
 * Checks the readers of semicolon-separated text: integers, shorts, bit masks, text tokens, and
 * the skipping of blanks and comments. A reader takes a pointer into the text and gives back one
 * just past the semicolon it consumed, so a line is read by passing each result on to the next
 * call. The integer and mask readers give null for an invalid field, which the caller must test
 * before going on. The tests run tables of inputs and compare the stored value and the text that
 * remains.
 */
#include "system/text_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Reads "INT;INT;INT;TEXT;" the way the intro tables do; the numbers, the text and the rest.
struct Line {
    std::vector<int32_t> numbers;
    std::string text;
    std::string rest;
};

// An invalid number ends the reading early: the numbers read so far are kept, and the text and the
// rest stay empty.
Line read_line(const char* text, int numberCount)
{
    Line line;
    for (int i = 0; i < numberCount; ++i) {
        int32_t value = 0;
        text = SYS_ReadInt(SYS_SkipBlanks(text), &value);
        if (!text)
            return line;
        line.numbers.push_back(value);
    }
    // The size passed on includes the terminator, so at most 99 characters of a text are kept.
    char buffer[100];
    text = SYS_ReadToken(SYS_SkipBlanks(text), buffer, sizeof buffer);
    line.text = buffer;
    line.rest = text;
    return line;
}
} // namespace

TEST(TextReader, ReadsAWholeLine)
{
    struct Case {
        const char* text;
        std::vector<int32_t> numbers;
        std::string token;
        std::string rest;
    };
    // A slash starts a comment that runs to the line end, even inside a text: "text/comment\nmore"
    // gives "textmore". Tabs and line ends are dropped from a token but spaces stay, and digits
    // parted by a space join, so "1 2" is 12.
    const Case cases[] = {
        {"12; -7 ;0;Hello world;", {12, -7, 0}, "Hello world", ""},
        {"5;/ any text up to the line end\n6;7;abc;\r\nnext", {5, 6, 7}, "abc", "\r\nnext"},
        {"1;2;3;  blanks kept inside ;", {1, 2, 3}, "blanks kept inside ", ""},
        {"1\t;\r\n2;3;\ttab\r\nskipped;", {1, 2, 3}, "tabskipped", ""},
        {"1;2;3;text/comment\nmore;", {1, 2, 3}, "textmore", ""},
        {"1;2;3;no end", {1, 2, 3}, "no end", ""},
        {"1 2; 3 4 ;5;x;", {12, 34, 5}, "x", ""},
    };
    for (const Case& c : cases) {
        Line line = read_line(c.text, 3);
        EXPECT_EQ(line.numbers, c.numbers) << c.text;
        EXPECT_EQ(line.text, c.token) << c.text;
        EXPECT_EQ(line.rest, c.rest) << c.text;
    }
}

TEST(TextReader, ReadsNumericFields)
{
    struct Case {
        const char* text;
        bool valid;
        int32_t value; // also what an invalid field leaves
        std::string rest;
    };
    // Repeated minus signs do not cancel out, so "--4" is -4, while a minus after a digit makes
    // the field invalid. Too large values wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1.
    const Case cases[] = {
        {"42;", true, 42, ""},
        {"42", true, 42, ""},
        {"-42;x", true, -42, "x"},
        {"--4;", true, -4, ""},
        {"- -4;", true, -4, ""},
        {" 4 / comment\n 2 ;", true, 42, ""},
        {"4/ comment at the very end", true, 4, ""},
        {"3-4;", false, 3, ""},
        {";", false, 0, ""},
        {"", false, 0, ""},
        {"-;", false, 0, ""},
        {"12x;", false, 12, ""},
        {"+5;", false, 0, ""},
        {"2147483647;", true, INT32_MAX, ""},
        {"-2147483648;", true, INT32_MIN, ""},
        {"2147483648;", true, INT32_MIN, ""},
        {"4294967297;", true, 1, ""},
    };
    for (const Case& c : cases) {
        // The start value differs from every expected one, so a field that stored nothing would
        // show as 99.
        int32_t value = 99;
        const char* next = SYS_ReadInt(c.text, &value);
        EXPECT_EQ(next != nullptr, c.valid) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        if (next) {
            EXPECT_EQ(std::string(next), c.rest) << c.text;
        }
    }
}

// Unlike the integer reader, which leaves 12 behind for "12x;", the short reader keeps the old
// value 7. Valid values are cut to 16 bits: 65537 is 65536 + 1 and gives 1.
TEST(TextReader, StoresAShortOnlyWhenTheFieldIsValid)
{
    struct Case {
        const char* text;
        int16_t value;
    };
    const Case cases[] = {
        {"123;", 123},
        {"-32768;", -32768},
        {"65535;", -1},
        {"65537;", 1},
        {"12x;", 7},
        {";", 7},
        {"3-4", 7},
    };
    for (const Case& c : cases) {
        int16_t value = 7;
        SYS_ReadShort(c.text, &value);
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Each digit doubles the current value and adds itself, so "101" from 1 goes 3, 6, 13. A caller
// that wants a fresh mask must therefore start from 0. Bits pushed past bit 31 are lost, as the
// last case shows.
TEST(TextReader, ShiftsBitMasksIntoTheCurrentValue)
{
    struct Case {
        const char* text;
        uint32_t start;
        bool valid;
        uint32_t mask;
    };
    const Case cases[] = {
        {"101;", 0, true, 5},
        {"101;", 1, true, 13},
        {"1 0/c\n1;", 0, true, 5},
        {"0000;", 3, true, 48},
        {"12;", 0, false, 1},
        {"-1;", 0, false, 0},
        {";", 6, false, 6},
        {"11111111111111111111111111111111;", 0, true, 0xffffffff},
        {"1000000000000000000000000000000001;", 0, true, 1},
    };
    for (const Case& c : cases) {
        uint32_t mask = c.start;
        EXPECT_EQ(SYS_ReadBitMask(c.text, &mask) != nullptr, c.valid) << c.text;
        EXPECT_EQ(mask, c.mask) << c.text;
    }
}

TEST(TextReader, KeepsTheStartOfALongText)
{
    struct Case {
        int32_t size;
        std::string text;
    };
    const Case cases[] = {{4, "abc"}, {1, ""}, {7, "abcdef"}, {50, "abcdefgh"}};
    for (const Case& c : cases) {
        char buffer[64];
        // The filler makes a write past the given size visible. The largest size, 50, keeps the
        // checked index inside the 64 bytes.
        std::memset(buffer, '#', sizeof buffer);
        const char* next = SYS_ReadToken("abcdefgh;rest", buffer, c.size);
        EXPECT_EQ(std::string(buffer), c.text) << c.size;
        EXPECT_EQ(std::string(next), "rest") << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote beyond the buffer, size " << c.size;
    }
    // With size 0 not even a terminator is written, yet the field is still skipped.
    char untouched = '#';
    EXPECT_EQ(std::string(SYS_ReadToken("abc;d", &untouched, 0)), "d");
    EXPECT_EQ(untouched, '#');
}

TEST(TextReader, ReadsAnEmptyText)
{
    char buffer[8] = "old";
    EXPECT_EQ(std::string(SYS_ReadToken(";x", buffer, sizeof buffer)), "x");
    EXPECT_STREQ(buffer, "");
    // At the end of the text the result is a pointer to an empty string, not null.
    EXPECT_EQ(std::string(SYS_ReadToken("", buffer, sizeof buffer)), "");
}

TEST(TextReader, SkipsBlanksAndComments)
{
    struct Case {
        const char* text;
        std::string rest;
    };
    // Skipping goes on after a comment's line end, so several comments in a row are passed in one
    // call.
    const Case cases[] = {
        {"  \t\r\nx", "x"},
        {"/ comment\r\n  x", "x"},
        {"/ one\n/ two\nx", "x"},
        {"/ to the end", ""},
        {"x y", "x y"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(SYS_SkipBlanks(c.text)), c.rest) << c.text;
}

/*
 * Checks the readers that take one field from a text, store its value and return the text after
 * the field, or null if the field cannot be read. Blanks and comments from a slash to the end of
 * the line are skipped, even between digits. Tables of cases run through read(), which folds
 * value, rest and failure into one string to compare.
 */
#include "engine3d/text_fields.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {
// The value read and the text left after the field, or "<null>" for an unreadable field.
template<typename T, typename Reader> std::string read(Reader reader, const char* text, T initial = 0)
{
    // Tests start from 77, which shows whether a failed read stored 0 or left the value alone.
    T value = initial;
    const char* next = reader(text, &value);
    if (!next)
        return "<null> " + std::to_string(value);
    return std::to_string(value) + " |" + next;
}
} // namespace

TEST(TextFields, ReadsDecimalsAs16Point16Numbers)
{
    struct Case {
        const char* text;
        std::string read;
    };
    // The value is the number times 65536, cut off toward zero: " 1 2 . 2 5 ;" reads as 12.25 and
    // gives 802816. A repeated minus does not cancel itself. The whole part must stay below 32768
    // on both sides, so -32768 is refused although 32 bits could hold it.
    const Case cases[] = {
        {"1;", "65536 |"},
        {"0.5;x", "32768 |x"},
        {".5;", "32768 |"},
        {"-1.5;", "-98304 |"},
        {"--2;", "-131072 |"},
        {" 1 2 . 2 5 ;", "802816 |"},
        {"0.25/ a comment\n;", "16384 |"},
        {"\t1\r\n;", "65536 |"},
        {"2", "131072 |"}, // the end of the text ends the field and stays
        {"0.00001;", "0 |"}, // truncated toward zero
        {"-0.00001;", "0 |"},
        {"1.00001;", "65536 |"},
        {"-1.00002;", "-65537 |"},
        {"32767.99998;", "2147483646 |"},
        {"-32767.99998;", "-2147483646 |"},
        {"32767.9999999;", "2147483647 |"},
        {"32768;", "<null> 0"},
        {"-32768;", "<null> 0"},
        {"32768.0000001;", "<null> 0"},
        {"100000000000000000000000000000000000000000;", "<null> 0"},
        {"1.2.3;", "<null> 0"},
        {"1-;", "<null> 0"},
        {"1e3;", "<null> 0"},
        {";", "<null> 0"},
        {".;", "<null> 0"},
        {"-;", "<null> 0"},
        {"", "<null> 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read<int32_t>(B3D_ReadDecimal, c.text, 77), c.read) << '"' << c.text << '"';
}

TEST(TextFields, RefusesIntegersThat32BitsCannotHold)
{
    struct Case {
        const char* text;
        std::string read;
    };
    // The range is checked on the value, not on the number of digits: leading zeros do no harm,
    // and -2147483648 is still accepted.
    const Case cases[] = {
        {"2147483647;", "2147483647 |"},
        {"2147483648;", "<null> 0"},
        {"-2147483648;", "-2147483648 |"},
        {"-2147483649;", "<null> 0"},
        {"4294967296;", "<null> 0"}, // the plain reader wraps this to 0
        {"99999999999999999999999;", "<null> 0"},
        {"000000000000000000000012;", "12 |"},
        {"1 2;", "12 |"},
        {"--4;x", "-4 |x"},
        {"-1/ a comment\n;", "-1 |"},
        {"7", "7 |"},
        {"3-4;", "<null> 0"},
        {"1.5;", "<null> 0"},
        {";", "<null> 0"},
        {"", "<null> 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read<int32_t>(B3D_ReadCheckedInt, c.text, 77), c.read) << '"' << c.text << '"';
}

TEST(TextFields, KeepsTheLow16BitsOfShortFields)
{
    struct Case {
        const char* text;
        std::string read;
    };
    // The field must first fit 32 bits, then its low 16 are kept: 65535 becomes -1, and 2147483648
    // is refused.
    const Case cases[] = {
        {"32767;", "32767 |"},
        {"32768;", "-32768 |"},
        {"65535;", "-1 |"},
        {"65536;", "0 |"},
        {"-32768;", "-32768 |"},
        {"-32769;", "32767 |"},
        {"2147483647;", "-1 |"},
        {"2147483648;", "<null> 77"}, // stored only on success
        {"x;", "<null> 77"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read<int16_t>(B3D_ReadCheckedShort, c.text, 77), c.read) << '"' << c.text << '"';
}

TEST(TextFields, TakesAnOptionalCharacterAfterBlanksAndComments)
{
    struct Case {
        const char* text;
        char c;
        int32_t found;
        std::string rest;
    };
    // If the character is not there, blanks and comments are still consumed, but the other
    // character stays for the next reader. Case matters.
    const Case cases[] = {
        {"P 0;", 'P', 1, " 0;"},
        {" \t\r\n/ a comment\nP", 'P', 1, ""},
        {"  Q", 'P', 0, "Q"},
        {"p", 'P', 0, "p"},
        {"", 'P', 0, ""},
        {"/ only a comment", 'P', 0, ""},
    };
    for (const Case& c : cases) {
        // Neither 0 nor 1, so both answers must really have been written.
        int32_t found = 77;
        const char* rest = B3D_ReadOptionalChar(c.text, c.c, &found);
        EXPECT_EQ(found, c.found) << '"' << c.text << '"';
        EXPECT_EQ(std::string(rest), c.rest) << '"' << c.text << '"';
    }
}

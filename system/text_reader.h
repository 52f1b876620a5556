#pragma once
// Field readers of the text data files (intro tables, bodies, cuts). A field ends with ';' or with the
// end of the text; '/' starts a comment that runs to the line end; tab, line feed and carriage return
// are skipped everywhere, blanks everywhere but inside a text field. Each reader answers the position
// after its field.

#include <cstdint>

// A decimal digit, whatever the locale.
inline bool SYS_IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A tab, line feed, carriage return or blank.
inline bool SYS_IsBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The line end after a '/' comment (the text after the '/'), or the ending zero.
const char* SYS_SkipComment(const char* text);
// The first character that is neither a tab, line feed, carriage return or blank nor inside a comment.
const char* SYS_SkipBlanks(const char* text);
// Copies a text field into the buffer, at most size - 1 characters and always terminated when size > 0;
// answers the position after the ';', or that of the ending zero.
const char* SYS_ReadToken(const char* text, char* buffer, int32_t size);
// A numeric field: any number of '-' before the first digit, then decimal digits, blanks and comments
// anywhere. Null for an invalid or empty field. The result is written as the digits come, so an
// invalid field leaves the digits read so far; the value wraps at 32 bits.
const char* SYS_ReadInt(const char* text, int32_t* result);
// As SYS_ReadInt with a 16-bit result, stored only when the field is valid.
const char* SYS_ReadShort(const char* text, int16_t* result);
// A field of '0' and '1', the highest bit first: each digit shifts the mask left and adds itself,
// starting from the mask's value on entry.
const char* SYS_ReadBitMask(const char* text, uint32_t* mask);

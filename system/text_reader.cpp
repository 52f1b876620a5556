/*
 * Reads text one ';' field at a time; each reader answers the start of the next field, so calls
 * can be chained. The numeric readers share one loop and differ in base, sign rule and in what
 * their store callback does with unfinished values. At the ending zero the numeric readers answer
 * null, while the text reader yields an empty string.
 */
#include "system/text_reader.h"

namespace {
// Reads one numeric field. `digit` answers the value of a digit character or -1; `sign` allows '-'
// before the first digit; `store` receives the value as it grows. Null for an invalid or empty field.
template<typename Digit, typename Store>
const char* read_number(const char* text, uint32_t value, bool sign, Digit digit, Store store, uint32_t base)
{
    bool negative = false;
    bool digits = false;
    for (;; ++text) {
        char c = *text;
        if (c == '\0' || c == ';') {
            if (!digits)
                return nullptr;
            // The sign is applied once, at the field's end, in unsigned arithmetic so that
            // wrapping is well defined: "-12" stores 1, then 12, then -12.
            if (negative)
                store(0u - value);
            return c == ';' ? text + 1 : text;
        }
        if (SYS_IsBlank(c))
            continue;
        if (c == '/') {
            // One step back cancels the loop's ++text; without it a comment ending at the text's
            // zero would carry the scan past the end.
            text = SYS_SkipComment(text) - 1;
            continue;
        }
        if (c == '-' && sign && !digits) {
            negative = true;
            continue;
        }
        int d = digit(c);
        if (d < 0)
            return nullptr;
        // Blanks between digits were skipped above, so "1 2" reads as 12.
        value = value * base + static_cast<uint32_t>(d);
        digits = true;
        store(value);
    }
}

int decimal_digit(char c)
{
    return SYS_IsDigit(c) ? c - '0' : -1;
}
int binary_digit(char c)
{
    return (c == '0' || c == '1') ? c - '0' : -1;
}
} // namespace

const char* SYS_SkipBlanks(const char* text)
{
    for (;;) {
        if (*text == '/')
            text = SYS_SkipComment(text);
        else if (SYS_IsBlank(*text))
            ++text;
        else
            return text;
    }
}

const char* SYS_ReadToken(const char* text, char* buffer, int32_t size)
{
    int32_t length = 0;
    for (;; ++text) {
        char c = *text;
        if (c == '\0' || c == ';') {
            if (size > 0)
                buffer[length] = '\0';
            return c == ';' ? text + 1 : text;
        }
        if (c != ' ' && SYS_IsBlank(c)) // a blank stays inside a text field
            continue;
        if (c == '/') {
            text = SYS_SkipComment(text) - 1;
            continue;
        }
        // Characters that do not fit are dropped but the scan runs on to the ';', so the next
        // field still starts in the right place: size 4 turns "abcdef;" into "abc".
        if (length < size - 1)
            buffer[length++] = c;
    }
}

const char* SYS_ReadInt(const char* text, int32_t* result)
{
    *result = 0;
    return read_number(
        text, 0, true, decimal_digit, [&](uint32_t v) { *result = static_cast<int32_t>(v); }, 10);
}

const char* SYS_ReadShort(const char* text, int16_t* result)
{
    uint32_t value = 0;
    const char* next = read_number(
        text, 0, true, decimal_digit, [&](uint32_t v) { value = v; }, 10);
    // Only the low 16 bits are kept: 70000 stores 4464.
    if (next)
        *result = static_cast<int16_t>(value);
    return next;
}

const char* SYS_ReadBitMask(const char* text, uint32_t* mask)
{
    // The old mask is the starting value: a mask of 1 and the field "01" give 2, then 5.
    return read_number(
        text, *mask, false, binary_digit, [&](uint32_t v) { *mask = v; }, 2);
}

const char* SYS_SkipComment(const char* text)
{
    while (*text && *text != '\n' && *text != '\r')
        ++text;
    return text;
}

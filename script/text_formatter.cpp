/*
 * Turns a format text and a list of script cells into terminated text in the caller's fixed
 * buffer. SE_FormatText walks the format once: plain characters go straight to the sink, while a
 * conversion has its flags, width, precision and qualifier parsed in that order before a helper
 * writes the result. Values come from one ValueReader, so each '*' and each conversion that takes
 * a value moves the same position forward. Until finish cuts and terminates the text, output goes
 * through put, put_repeated and put_text, which keep the sink's length within the buffer.
 */
#include "script/text_formatter.h"

#include <cstring>

#include "script/script_values.h"
#include "system/services.h"

// Widths and precisions from the format or from values may be as large as a cell; the sink drops what
// does not fit, so padding costs at most the buffer's size.

namespace {
// Widths written as digits stop growing here; the buffer is far smaller.
constexpr int64_t kLargestWidth = 0x7fffffff;

void put(SEFormatSink* out, char c)
{
    // The last byte may be filled here too: finish takes a length equal to the buffer size as
    // overflow and overwrites the tail.
    if (out->length < kFormatBufferSize)
        out->buffer[out->length++] = c;
}

void put_repeated(SEFormatSink* out, char c, int64_t count)
{
    // Signed 64-bit arithmetic lets callers pass a plain difference such as width minus length; a
    // negative one means no padding and returns below.
    int64_t room = kFormatBufferSize - out->length;
    int64_t n = count < room ? count : room;
    if (n <= 0)
        return;
    std::memset(out->buffer + out->length, c, static_cast<size_t>(n));
    out->length += static_cast<uint32_t>(n);
}

void put_text(SEFormatSink* out, const char* text, int64_t length)
{
    int64_t room = kFormatBufferSize - out->length;
    int64_t n = length < room ? length : room;
    if (n <= 0)
        return;
    std::memcpy(out->buffer + out->length, text, static_cast<size_t>(n));
    out->length += static_cast<uint32_t>(n);
}

// The values in the order the conversions consume them.
struct ValueReader {
    const SEFormatValues& values;
    int32_t next;

    int32_t next_arg()
    {
        int32_t i = next;
        if (next < INT32_MAX)
            ++next;
        if (values.kind == SEValueSource::Array)
            return SE_ArrayRead(values.array, i);
        return values.cells && i < values.cellCount ? values.cells[i] : 0;
    }
};

int64_t read_decimal(const char** p)
{
    int64_t value = 0;
    while (SYS_IsDigit(**p)) {
        value = value * 10 + (**p - '0');
        // Clamping after each digit keeps the next multiplication far inside 64 bits however long
        // the run is, and the remaining digits are still consumed.
        if (value > kLargestWidth)
            value = kLargestWidth;
        ++*p;
    }
    return value;
}

uint32_t read_flags(const char** p)
{
    uint32_t flags = 0;
    // A leading 0 is taken here as a flag, before the width is read: "%05d" gives zero padding and
    // the width 5.
    for (;; ++*p) {
        switch (**p) {
        case '-':
            flags |= FMTF_LEFT;
            break;
        case '+':
            flags |= FMTF_PLUS;
            break;
        case ' ':
            flags |= FMTF_SPACE;
            break;
        case '#':
            flags |= FMTF_SPECIAL;
            break;
        case '0':
            flags |= FMTF_ZEROPAD;
            break;
        default:
            return flags;
        }
    }
}

// The base of a number conversion, with the flags it sets; 0 for any other character.
int32_t number_base(char conversion, uint32_t* flags)
{
    switch (conversion) {
    case 'd':
    case 'i':
        *flags |= FMTF_SIGNED;
        return 10;
    case 'u':
        return 10;
    case 'o':
        return 8;
    case 'X':
        *flags |= FMTF_UPPER;
        return 16;
    case 'x':
        return 16;
    default:
        return 0;
    }
}

void format_char(SEFormatSink* out, int32_t value, int64_t width, uint32_t flags)
{
    if (!(flags & FMTF_LEFT))
        put_repeated(out, ' ', width - 1);
    put(out, static_cast<char>(value & 0xff));
    if (flags & FMTF_LEFT)
        put_repeated(out, ' ', width - 1);
}

void format_string(SEFormatSink* out, int32_t handle, int64_t width, int64_t precision, uint32_t flags)
{
    const char* text = SE_GetStringText(handle);
    int64_t length = 0;
    // Only a positive precision limits the text; 0 and the -1 for none both take all of it. With
    // precision 3 and width 5, "hello" has length 3 and comes out as two blanks and "hel".
    if (precision > 0)
        while (length < precision && text[length])
            ++length;
    else
        length = static_cast<int64_t>(std::strlen(text));
    if (!(flags & FMTF_LEFT))
        put_repeated(out, ' ', width - length);
    put_text(out, text, length);
    if (flags & FMTF_LEFT)
        put_repeated(out, ' ', width - length);
}

// Cuts a text that did not fit and terminates it; answers its length.
int32_t finish(SEFormatSink* out)
{
    // A text of exactly the buffer size counts as cut, since its terminator has no room. The mark
    // is 15 characters and a terminator, so bytes 4984 to 4999 are overwritten and the length
    // becomes 4999.
    if (out->length >= kFormatBufferSize) {
        constexpr uint32_t kKept = kFormatBufferSize - sizeof(kTruncatedMark);
        std::memcpy(out->buffer + kKept, kTruncatedMark, sizeof(kTruncatedMark));
        out->length = kKept + sizeof(kTruncatedMark) - 1;
    }
    out->buffer[out->length] = 0;
    return static_cast<int32_t>(out->length);
}
} // namespace

// Each part of the field is subtracted from the width, and what remains is padding. For -42 with
// width 8 and zero padding, the sign leaves 7 and the two digits leave 5, giving -0000042.
void SE_FormatNumber(
    SEFormatSink* out, int32_t value, int32_t base, int64_t width, int64_t precision, uint32_t flags)
{
    if (flags & FMTF_LEFT)
        flags &= ~FMTF_ZEROPAD;
    char pad = (flags & FMTF_ZEROPAD) ? '0' : ' ';
    auto magnitude = static_cast<uint32_t>(value);
    char sign = 0;
    if (flags & FMTF_SIGNED) {
        if (value < 0) {
            sign = '-';
            // Negating as unsigned also covers the lowest cell value: -2147483648 becomes
            // 2147483648, which a signed cell cannot hold.
            magnitude = 0u - magnitude;
        } else if (flags & FMTF_PLUS) {
            sign = '+';
        } else if (flags & FMTF_SPACE) {
            sign = ' ';
        }
        if (sign)
            --width;
    }
    if (flags & FMTF_SPECIAL)
        width -= base == 16 ? 2 : (base == 8 ? 1 : 0);
    const char* digitSet = (flags & FMTF_UPPER) ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[32];
    int64_t count = 0;
    // Digits are produced lowest first and written backwards later. The body runs once even for
    // zero, which gives "0"; base 8 needs the most room, 11 digits.
    do {
        digits[count++] = digitSet[magnitude % static_cast<uint32_t>(base)];
        magnitude /= static_cast<uint32_t>(base);
    } while (magnitude != 0);
    // Raising the precision to the digit count turns -1 into no extra zeros and ensures that a
    // number is never shortened.
    if (precision < count)
        precision = count;
    width -= precision;
    if (!(flags & (FMTF_LEFT | FMTF_ZEROPAD))) {
        put_repeated(out, ' ', width);
        // A spent width is set to 0 so that the padding steps further down write nothing.
        width = 0;
    }
    if (sign)
        put(out, sign);
    if (flags & FMTF_SPECIAL) {
        if (base == 8) {
            put(out, '0');
        } else if (base == 16) {
            put(out, '0');
            put(out, 'x');
        }
    }
    if (!(flags & FMTF_LEFT)) {
        put_repeated(out, pad, width);
        width = 0;
    }
    put_repeated(out, '0', precision - count);
    while (count > 0)
        put(out, digits[--count]);
    put_repeated(out, ' ', width);
}

int32_t SE_FormatText(char* buffer, const char* format, const SEFormatValues& values)
{
    SEFormatSink out {buffer, 0};
    if (!format)
        return finish(&out);
    // Values are consumed in format order: "%*.*d" with the cells 6, 3, 42 takes 6 as width, 3 as
    // precision and prints 042 after three blanks.
    ValueReader reader {values, 0};
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            put(&out, *p++);
            continue;
        }
        ++p;
        uint32_t flags = read_flags(&p);
        int64_t width = -1;
        if (SYS_IsDigit(*p)) {
            width = read_decimal(&p);
        } else if (*p == '*') {
            ++p;
            width = reader.next_arg();
            // A negative width from a value means left alignment, so -6 acts like "-6" in the
            // format. A negative precision has no such meaning and becomes 0.
            if (width < 0) {
                width = -width;
                flags |= FMTF_LEFT;
            }
        }
        int64_t precision = -1;
        if (*p == '.') {
            ++p;
            if (SYS_IsDigit(*p)) {
                precision = read_decimal(&p);
            } else if (*p == '*') {
                ++p;
                precision = reader.next_arg();
            } else {
                precision = 0;
            }
            if (precision < 0)
                precision = 0;
        }
        char qualifier = 0;
        if (*p == 'h' || *p == 'l' || *p == 'L')
            qualifier = *p++;
        // Must be tested before the conversion character is taken, or the position would step past
        // the terminator.
        if (*p == 0) {
            put(&out, '%'); // the format ends inside the conversion
            break;
        }
        char conversion = *p++;
        if (conversion == '%') {
            put(&out, '%');
        } else if (conversion == 'c') {
            format_char(&out, reader.next_arg(), width, flags);
        } else if (conversion == 's' && values.strings) {
            format_string(&out, reader.next_arg(), width, precision, flags);
        } else if (int32_t base = number_base(conversion, &flags)) {
            int32_t value = reader.next_arg();
            // Only 'h' changes the value, keeping its low 16 bits: 40000 prints as -25536 with 'd'
            // and as 40000 with 'u'.
            if (qualifier == 'h')
                value = (flags & FMTF_SIGNED) ? static_cast<int16_t>(value) : static_cast<uint16_t>(value);
            SE_FormatNumber(&out, value, base, width, precision, flags);
        } else {
            // Flags, width, precision and qualifier are dropped here and the conversion itself
            // takes no value: "%5q" comes out as "%q".
            put(&out, '%');
            put(&out, conversion);
        }
    }
    return finish(&out);
}

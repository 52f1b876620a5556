#pragma once
// The script text formatter: printf-like conversions over script cells. Numbers are 32-bit cells,
// strings are script string handles; the conversions are % c s d i u o x X with the flags - + blank #
// 0, a width, a precision and the qualifiers h l L. Anything else is copied through after its '%', so
// no format text from a script ever reaches the C library's printf.

#include <cstdint>

// Formatted texts are limited to this buffer, terminator included.
constexpr uint32_t kFormatBufferSize = 5000;
// A text that does not fit keeps its first kFormatBufferSize - 16 bytes, followed by this.
inline constexpr char kTruncatedMark[] = "***truncated***";

// Where the values that the conversions consume come from.
enum class SEValueSource {
    Cells, // value i is cells[i] for i < cellCount, 0 beyond
    Array, // value i is element i of the script array, read as SE_ArrayRead does
};

struct SEFormatValues {
    SEValueSource kind;
    const int32_t* cells;
    int32_t cellCount;
    int32_t array;
    bool strings; // false: "%s" is no conversion and is copied through (file output takes numbers only)
};

// Flags of one conversion.
constexpr uint32_t FMTF_LEFT = 0x01; // '-': pad after the text
constexpr uint32_t FMTF_PLUS = 0x02; // '+': '+' before a positive signed number
constexpr uint32_t FMTF_SPACE = 0x04; // ' ': a blank before a positive signed number
constexpr uint32_t FMTF_SPECIAL = 0x08; // '#': "0" before octal, "0x" before hexadecimal digits
constexpr uint32_t FMTF_ZEROPAD = 0x10; // '0': pad numbers with zeros
constexpr uint32_t FMTF_SIGNED = 0x20; // set by 'd' and 'i'
constexpr uint32_t FMTF_UPPER = 0x40; // set by 'X'

// The output of one formatting: writes past the buffer's last byte are dropped, and `length` stops
// at kFormatBufferSize, which marks a text that did not fit.
struct SEFormatSink {
    char* buffer; // kFormatBufferSize bytes
    uint32_t length;
};

// Formats the text with the values into the buffer of kFormatBufferSize bytes, limits it (see
// kTruncatedMark) and terminates it; answers its length. A null format gives an empty text.
int32_t SE_FormatText(char* buffer, const char* format, const SEFormatValues& values);
// One number conversion in base 8, 10 or 16; width and precision are -1 when none was given.
void SE_FormatNumber(
    SEFormatSink* out, int32_t value, int32_t base, int64_t width, int64_t precision, uint32_t flags);

/*
 * Converts text between single-byte Windows-1252 and UTF-8, one character at a time through a code
 * point. Both directions share one table for the bytes 0x80..0x9F; the other bytes equal their
 * code points. Nothing fails: what cannot be converted becomes '?'.
 */
#include "platform/os/cp1252.h"

#include <cstdint>

namespace {
// Code points of the bytes 0x80..0x9F; 0 marks the five bytes Windows-1252 leaves undefined.
constexpr uint16_t kHighControls[32] = {
    0x20AC,
    0,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0,
    0x017D,
    0,
    0,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0,
    0x017E,
    0x0178,
};

uint32_t code_point_of(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kHighControls[byte - 0x80] ? kHighControls[byte - 0x80] : '?';
    return byte;
}

// Three bytes are enough here: the largest code point in the table is 0x2122. For example 0xE9
// becomes C3 A9.
void append_utf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char byte_of(uint32_t cp)
{
    // ASCII, zero included, returns here, so a code point of 0 never matches an empty slot of the
    // table.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == cp)
            return static_cast<char>(0x80 + i);
    return '?';
}
} // namespace

std::string PLAT_Cp1252ToUtf8(const std::string& text)
{
    std::string out;
    for (unsigned char byte : text)
        append_utf8(out, code_point_of(byte));
    return out;
}

std::string PLAT_Utf8ToCp1252(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80 ? 0
            : (lead >> 5) == 6  ? 1
            : (lead >> 4) == 14 ? 2
            : (lead >> 3) == 30 ? 3
                                : -1;
        // A stray continuation byte or a sequence cut off by the end costs one byte, so E2 82 at
        // the end gives two '?'.
        if (extra < 0 || i + extra >= text.size()) {
            out += '?';
            ++i;
            continue;
        }
        // The mask keeps the lead's payload bits: E2 82 AC has extra 2, mask 0x0F, and builds
        // 0x20AC, byte 0x80. ASCII skips it, since 0x3F would cut 'A' (0x41) to 1.
        uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            cp = (cp << 6) | (next & 0x3F);
        }
        out += valid ? byte_of(cp) : '?';
        // After a bad sequence only the lead is skipped, so a good character right behind it is
        // still read.
        i += valid ? extra + 1 : 1;
    }
    return out;
}

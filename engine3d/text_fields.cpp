/*
 * Reads fields from a text one character at a time, answering where reading goes on or, for an
 * unreadable number, null. The two integer readers share read_checked, which gathers digits in 64
 * bits and tests the range before narrowing; the decimal reader runs its own loop with the same
 * handling of blanks, comments and signs. A number reader's answer must be tested for null before
 * it is passed to the next call.
 */
#include "engine3d/text_fields.h"

#include "system/services.h"

namespace {
constexpr uint64_t kLargestPositive = 0x7fffffffu;
constexpr uint64_t kLargestNegative = 0x80000000u;

// Reads an integer field into a 32-bit value, written only at a valid end; null for an unreadable field.
const char* read_checked(const char* text, int32_t* result)
{
    uint64_t magnitude = 0;
    bool negative = false;
    bool digits = false;
    for (;; ++text) {
        const char c = *text;
        if (c == '\0' || c == ';') {
            if (!digits)
                return nullptr;
            // The loop lets 2147483648 through for either sign; without a '-' it is refused here.
            if (magnitude > (negative ? kLargestNegative : kLargestPositive))
                return nullptr;
            // Negating as unsigned yields -2147483648 without a signed overflow.
            const uint32_t bits = static_cast<uint32_t>(magnitude);
            *result = static_cast<int32_t>(negative ? 0u - bits : bits);
            return c == ';' ? text + 1 : text;
        }
        if (SYS_IsBlank(c))
            continue;
        if (c == '/') {
            // One less, because the loop's ++text then lands on the position SYS_SkipComment
            // answered, so a ';' or closing zero there is still seen.
            text = SYS_SkipComment(text) - 1;
            continue;
        }
        if (c == '-' && !digits) {
            negative = true;
            continue;
        }
        if (!SYS_IsDigit(c))
            return nullptr;
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
        // Past this the field is refused anyway; stopping here keeps the sum from wrapping.
        if (magnitude > kLargestNegative)
            return nullptr;
        digits = true;
    }
}
} // namespace

const char* B3D_ReadDecimal(const char* text, int32_t* destination)
{
    *destination = 0;
    double value = 0.0;
    double place = 1.0;
    bool negative = false;
    bool digits = false;
    bool point = false;
    for (;; ++text) {
        const char c = *text;
        if (c == '\0' || c == ';') {
            // Tested before scaling: below 32768 the product stays under 2^31, so the cast cannot
            // overflow.
            if (!digits || value >= kMaxDecimalMagnitude)
                return nullptr;
            const double scaled = value * 65536.0;
            const int32_t magnitude = static_cast<int32_t>(scaled); // truncates toward zero
            *destination = negative ? -magnitude : magnitude;
            return c == ';' ? text + 1 : text;
        }
        if (SYS_IsBlank(c))
            continue;
        if (c == '/') {
            text = SYS_SkipComment(text) - 1;
            continue;
        }
        if (c == '-' && !digits) {
            negative = true;
            continue;
        }
        if (c == '.') {
            if (point)
                return nullptr;
            point = true;
            continue;
        }
        if (!SYS_IsDigit(c))
            return nullptr;
        const int d = c - '0';
        if (point) {
            // For "1.5" place becomes 0.1 and value 1 + 5 * 0.1 = 1.5, stored as 98304.
            place *= 0.1;
            value += d * place;
        } else {
            value = value * 10.0 + d;
        }
        digits = true;
    }
}

const char* B3D_ReadOptionalChar(const char* text, char c, int32_t* found)
{
    text = SYS_SkipBlanks(text);
    // Matching a '\0' would step past the end of the text.
    if (*text == c && c != '\0') {
        *found = 1;
        return text + 1;
    }
    *found = 0;
    return text;
}

const char* B3D_ReadCheckedInt(const char* text, int32_t* result)
{
    *result = 0;
    int32_t value = 0;
    const char* next = read_checked(text, &value);
    if (next)
        *result = value;
    return next;
}

const char* B3D_ReadCheckedShort(const char* text, int16_t* result)
{
    int32_t value = 0;
    const char* next = read_checked(text, &value);
    // 65535 is stored as -1. On failure the old result stays, whereas B3D_ReadCheckedInt leaves 0.
    if (next)
        *result = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
    return next;
}

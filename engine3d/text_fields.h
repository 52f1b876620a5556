#pragma once
// The fields that the body and cut files add to the system's text readers: decimals, single marker
// characters, and integers that refuse digits a 32-bit number cannot hold. They keep the field syntax of
// the system's readers: a field ends with ';' (consumed) or the end of the text (not consumed), blanks
// (tab, line feed, carriage return, space) are skipped anywhere in it, and '/' starts a comment that
// runs to the line end.

#include <cstdint>

// The largest magnitude a decimal may have: its 16.16 value must fit in 32 bits.
constexpr int32_t kMaxDecimalMagnitude = 32768;

// A decimal: '-' signs before the first digit make it negative, digits with at most one '.' (also before
// the first digit, so ".5" is a half). The destination is 0 first and receives the 16.16 value,
// truncated toward zero. Null for an unreadable field: no digit, a second '.', a '-' after a digit,
// another character, or a magnitude of 32768 or more.
const char* B3D_ReadDecimal(const char* text, int32_t* destination);
// Skips blanks and comments; when the next character is c, consumes it and sets *found to 1, otherwise
// consumes nothing and sets it to 0. Answers the position after what was consumed.
const char* B3D_ReadOptionalChar(const char* text, char c, int32_t* found);
// As SYS_ReadInt, but the result is 0 first and receives the value only on success, and a field whose
// digits pass the range of a signed 32-bit number (above 2147483647, or 2147483648 with a '-') is
// unreadable instead of wrapping.
const char* B3D_ReadCheckedInt(const char* text, int32_t* result);
// As B3D_ReadCheckedInt with a 16-bit result: the low 16 bits of the 32-bit value as a signed number,
// stored only on success.
const char* B3D_ReadCheckedShort(const char* text, int16_t* result);

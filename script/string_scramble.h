#pragma once
// The scramble of a program's string area. The assembler applies it when it writes a program file and
// the loader undoes it in place; byte i of the area is stored as plain ^ (0x5A + 0x1D * i) mod 256, so
// applying the rule twice gives the plain bytes back.

#include <cstddef>
#include <cstdint>

constexpr uint8_t SE_StringScrambleKey(size_t index)
{
    return static_cast<uint8_t>(0x5Au + 0x1Du * static_cast<uint32_t>(index & 0xffu));
}

inline void SE_ScrambleStrings(uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes[i] ^= SE_StringScrambleKey(i);
}

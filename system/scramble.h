#pragma once
// The scramble rules of the data files, shared by the readers and the tools that write the files.
// Each rule is an XOR with one constant byte: the same call scrambles and unscrambles, and it needs no
// position, so seeks and block reads can unscramble any stretch of a file on its own.

#include <cstddef>
#include <cstdint>

constexpr uint8_t kIndexScrambleKey = 0x5A; // the whole text of a catalogue index file
constexpr uint8_t kMemberScrambleKey = 0xA5; // every byte of a catalogue data file
constexpr uint8_t kPackedScrambleKey = 0xC3; // every byte of a packed data file (.pdb, .pbd)

inline void SYS_ScrambleBytes(void* bytes, size_t count, uint8_t key)
{
    auto* p = static_cast<uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
        p[i] ^= key;
}

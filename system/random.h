#pragma once
// The game's one random sequence: a 32-bit linear congruential generator whose bits 16-30 give numbers
// 0..32767. Every draw of the game comes from here, so a seeded run repeats itself exactly.

#include <cstdint>

constexpr int32_t kRandMax = 32767;

// Starts the sequence again from the seed.
void SYS_SeedRandom(uint32_t seed);
// The next number of the sequence, 0..32767.
int32_t SYS_Rand();
// A number 0..n-1 without the bias of a plain modulo: draws at or above the largest multiple of n are
// drawn again, at most 20 more times, and 0 is answered when every draw failed. n of 0 or less gives 1.
int32_t SYS_RandomBelow(int16_t n);

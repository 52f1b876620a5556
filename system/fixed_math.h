#pragma once
// Integer geometry: 16.16 fixed point, 16-bit angles (0x10000 a full turn) and 3 by 3 rotation matrices of
// 16.16 numbers in storage order M0..M8 (three rows of three). Sines and arcsines come from tables that
// SYS_BuildTrigTables fills once at start-up; nothing per frame uses floating point.

#include <cstdint>

#include "system/types.h"

constexpr int kSineTableSize = 0x4001; // a quarter wave, both ends included
constexpr int kInverseTableSize = 0x10001; // indices 0..1.0 in 16.16

// sin(k / 0x4000 of a quarter turn), 16.16; entry 0x4000 is 1.0.
extern int32_t SineTable[kSineTableSize];
// asin(j / 0x10000) as an angle; entry 0x10000 is a quarter turn (0x4000).
extern uint16_t ArcSineTable[kInverseTableSize];
// atan(j / 0x10000) as an angle; entry 0x10000 is an eighth turn (0x2000).
extern uint16_t ArcTangentTable[kInverseTableSize];
// sqrt(1 - (j / 0x10000)^2), 16.16; entry 0, which would be 1.0, holds 0xFFFF.
extern uint16_t CosFromSineTable[kInverseTableSize];

// Fills the four tables; later calls do nothing.
void SYS_BuildTrigTables();

// The low 32 bits of a wider value: 16.16 sums and products wrap on overflow, as 32-bit arithmetic does.
constexpr Fixed SYS_Wrap32(int64_t value)
{
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// a + b on 32 bits, wrapping on overflow.
constexpr Fixed SYS_WrapAdd(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// (a * b + 0x8000) >> 16 on the 64-bit product: the rounded 16.16 product, low 32 bits. Inline, since
// every per-frame geometry step is made of these.
inline Fixed SYS_FixMul(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>((static_cast<int64_t>(a) * b + 0x8000) >> 16));
}
// (a * 0x10000) / b, truncated toward zero, low 32 bits. A zero divisor answers the largest number of
// the dividend's sign (0 for 0 / 0) instead of trapping.
Fixed SYS_FixDiv(Fixed a, Fixed b);

// Sine and cosine of the low 16 bits of the angle, 16.16.
Fixed SYS_FixSin(int32_t angle);
Fixed SYS_FixCos(int32_t angle);

// The row vector v times the matrix m; `out` may be `v`.
void SYS_FixVecMulMat(const Fixed v[3], const Fixed m[9], Fixed out[3]);
// The rotation of the angles a, b, c (low 16 bits each); three zero angles give the identity.
void SYS_FixMatrixFromAngles(Fixed m[9], int32_t a, int32_t b, int32_t c);
// The angles a, b, c of a rotation matrix, as 32-bit values whose low 16 bits are the angles.
void SYS_FixAnglesFromMatrix(const Fixed m[9], int32_t* a, int32_t* b, int32_t* c);
// The angle 0..0xFFFF whose cosine and sine (16.16, clamped to -1.0..1.0) are given.
int32_t SYS_FixAngleFromCosSin(Fixed cosine, Fixed sine);

// a * b / divisor with the product in 64 bits, truncated toward zero and saturated to 32 bits; a zero
// divisor answers 0.
int32_t SYS_MulDiv(int32_t a, int32_t b, int32_t divisor);

// The integer square root of n, rounded down.
uint32_t SYS_ISqrt(uint32_t n);

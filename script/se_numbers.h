#pragma once
// The numeric functions of the SE_ library: interpolation, polynomials, divisors, roots and 16.16
// fixed-point products, on 32-bit cells. Results that do not fit in 32 bits wrap, except where noted.

#include <cstdint>

// y0 + (y1 - y0) * ln(t / t0) / ln(t1 / t0) with t clamped to t0 .. t1, in double precision, truncated;
// INT32_MIN when the value is not a number or beyond 32 bits.
int32_t SE_LogFunc(int32_t t, int32_t t0, int32_t t1, int32_t y0, int32_t y1);
// The line from (t0, y0) to (t1, y1) at t, clamped to y0 before t0 and to y1 after t1; the mean of y0
// and y1 when t0 = t1.
int32_t SE_LinFunc(int32_t t0, int32_t t1, int32_t y0, int32_t y1, int32_t t);
// (tb - ta + 1) * (f(ta) + f(tb)) / 2 with f the line of SE_LinFunc, the product in 32 bits, rounded down.
int32_t SE_LinFuncSum(int32_t t0, int32_t t1, int32_t y0, int32_t y1, int32_t ta, int32_t tb);
// a2 + (a6 / a5) d + ((a4 - a3 a6 / a5) / a3^3) d^3 with d = a7 - a1 clamped to -a1 .. a1, in double
// precision, truncated as SE_LogFunc. a[0] is a1.
int32_t SE_CubicPoly(const int32_t (&a)[7]);
// The greatest common divisor of the two magnitudes (Euclid); 0 only for two zeros.
uint32_t SE_GGT(uint32_t a, uint32_t b);
// The largest r with r * r <= n; 0 for n < 0.
int32_t SE_Sqrt(int32_t n);
// The length of the vector (a, b, c): components of 0x6000 or more are scaled down by 4 until the
// squares fit, and the root is scaled back.
int32_t SE_Distance3(int32_t a, int32_t b, int32_t c);
// The 16.16 product, rounded: (a * b + 0x8000) >> 16 with a 64-bit product.
int32_t SE_MulFix(int32_t a, int32_t b);
// The 16.16 quotient (a << 16) / b, truncated. A zero divisor or a quotient beyond 32 bits is a script
// error and gives 0.
int32_t SE_DivFix(int32_t a, int32_t b);
// a * b / c with a 64-bit product, truncated; a zero divisor or a quotient beyond 32 bits is a script
// error and gives 0.
int32_t SE_MulDivFix(int32_t a, int32_t b, int32_t c);

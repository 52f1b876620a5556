#pragma once
// Pixel format conversions: between bitmaps of one size, from the file layout into the display layout,
// and halving into the next mip level.

#include <cstdint>

struct RBM;

// Copies the pixels of one bitmap into another of the same size: the same format row by row, 24-bit into
// 16-bit (5-6-5) or into 32-bit. 1, or 0 for sizes or formats that do not fit.
int32_t RBM_ConvertPixels(RBM* source, RBM* target);

// Brings 16-, 24- and 32-bit pixels from the file layout (5-6-5; blue, green, red bytes) into the
// display's channel layout. Direction 0 is the only one.
void RBM_Convert565(RBM* bitmap, int32_t direction);

// Fill a bitmap of half the width and height from one of the same format. Source columns and rows past
// an odd edge repeat the last one.
void RBM_HalveBitmap32(const RBM* source, RBM* target);
void RBM_HalveBitmap24(const RBM* source, RBM* target);
void RBM_HalveBitmap16(const RBM* source, RBM* target);
void RBM_HalveBitmap8(const RBM* source, RBM* target);
// The halving of the pair's blit kind (8, 16, 24 or 32 bits into the same); other pairs are left alone.
void RBM_HalveBitmapByKind(const RBM* source, RBM* target);

// The 16-bit mask-and-shift steps of the 5-6-5 conversion.
inline uint16_t RBM_ShiftLeftMask(uint32_t value, int32_t n, uint32_t mask)
{
    return static_cast<uint16_t>((value << n) & mask);
}
inline uint16_t RBM_ShiftRightMask(uint32_t value, int32_t n, uint32_t mask)
{
    return static_cast<uint16_t>((value >> n) & mask);
}

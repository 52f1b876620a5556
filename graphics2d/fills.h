#pragma once
// One colour or a keyed image onto a bitmap: the rectangle fill, the keyed copy that leaves out source
// pixels of value 0, and the template copy that paints the set bits of a 1-bit mask in one pen. Each
// locks what needs locking, cuts its rectangles to the bitmaps, and marks the destination dirty.

#include <cstdint>

struct RBM;

// Fills (x, y, width, height) with the pen's pixel value: the pen itself in 8-bit bitmaps, its 16-bit
// or 24-bit value in deeper ones; the fourth byte of a 32-bit pixel is left alone and planar bitmaps are
// not filled. A surface bitmap is filled by the device; a lost surface is restored and filled again a
// bounded number of times, and every failure raises the script error flag.
void RBM_RectFill(RBM* bitmap, int16_t x, int16_t y, int16_t width, int16_t height, int16_t pen);

// Copies (sx, sy, width, height) of the source to (dx, dy) of the destination, leaving out source pixels
// whose value is 0 (pen 0, the word 0, or the first three bytes all 0). Pairs 8 to 8, 16, 24 (the pens
// through the source's pen table), 16 to 16, 24 to 24 and 32 to 32 copy; the others copy nothing.
void RBM_BlitKeyed(RBM* source, RBM* destination, int16_t sx, int16_t sy, int16_t dx, int16_t dy,
    int16_t width, int16_t height);
// The keyed loops of three pairs, on locked bitmaps: 24 to 24 (3 bytes), 32 to 32 (the first three
// bytes; the destination's fourth byte stays), 8 to 24 (the 3-byte pen-table entries).
void RBM_BlitKeyed24(const RBM* source, RBM* destination, int16_t sx, int16_t sy, int16_t dx, int16_t dy,
    int16_t width, int16_t height);
void RBM_BlitKeyed32(const RBM* source, RBM* destination, int16_t sx, int16_t sy, int16_t dx, int16_t dy,
    int16_t width, int16_t height);
void RBM_BlitKeyedPens8To24(const RBM* source, RBM* destination, int16_t sx, int16_t sy, int16_t dx,
    int16_t dy, int16_t width, int16_t height);

// Paints the set bits of the template's rectangle (tx, ty, width, height) at (dx, dy) in the pen: the
// template's pixels are rows of bits, rowStep bytes apart, bit 7 of a byte its leftmost pixel. Clear bits
// leave the destination as it is. A destination that is already locked stays locked (text locks once
// per string); an unlocked surface is locked for the call.
void RBM_BltTemplate(const RBM* templ, RBM* destination, int16_t tx, int16_t ty, int16_t dx, int16_t dy,
    int16_t width, int16_t height, int16_t pen);
// The template loops by destination format, on a locked destination: 16-bit, 24-bit, 32-bit (the first
// three bytes) and planar (each plane below the depth takes its bit of the pen).
void RBM_BltTemplate16(const RBM* templ, RBM* destination, int16_t tx, int16_t ty, int16_t dx, int16_t dy,
    int16_t width, int16_t height, int16_t pen);
void RBM_BltTemplate24(const RBM* templ, RBM* destination, int16_t tx, int16_t ty, int16_t dx, int16_t dy,
    int16_t width, int16_t height, int16_t pen);
void RBM_BltTemplate32(const RBM* templ, RBM* destination, int16_t tx, int16_t ty, int16_t dx, int16_t dy,
    int16_t width, int16_t height, int16_t pen);
void RBM_BltTemplatePlanar(const RBM* templ, RBM* destination, int16_t tx, int16_t ty, int16_t dx, int16_t dy,
    int16_t width, int16_t height, int16_t pen);

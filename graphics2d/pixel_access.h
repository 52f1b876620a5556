#pragma once
// Pixel access: locking the surfaces of bitmaps, pens to 16- and 24-bit pixel values, single pixels and
// one-pen lines clipped pixel by pixel, and coordinates on the primary surface of a window.

#include <cstdint>

#include "platform/ddraw/ddraw.h"

struct RBM;

// The lock flags every surface lock passes.
extern uint32_t gLockFlags;

// A busy surface is asked again up to this many times, and a lost one restored at most this many times.
constexpr int32_t kStillDrawingRetries = 1000;
constexpr int32_t kMaxRestores = 3;

// Locks the surfaces of the given bitmaps (destination first). 2: a lock failed (nothing stays locked);
// 1: every given bitmap has a surface; 0: at least one is a memory bitmap.
int32_t RBM_LockBitmaps(RBM* source, RBM* destination);
void RBM_UnlockBitmaps(RBM* source, RBM* destination);
// One lock of a surface with the bounded retries; the pixel address or null.
uint8_t* RBM_LockSurfaceRetry(DDSurface* surface, DDSurfaceDesc* desc);
// In a window: the client area of the primary surface (right and bottom exclusive). 1 and the
// rectangle, or 0 in full screen.
int32_t RBM_GetWindowRect(DDRect* rect);
// Moves the coordinates of whichever side is the primary surface of a window onto that surface.
void RBM_AdjustToWindow(const DDSurface* source, const DDSurface* destination, int32_t* sx, int32_t* sy,
    int32_t* dx, int32_t* dy, int32_t* width, int32_t* height);

uint16_t RBM_PenToPixel16(const RBM* bitmap, int32_t pen);
// The low three bytes hold the 24-bit pixel; the fourth is 0.
uint32_t RBM_PenToPixel24(const RBM* bitmap, int32_t pen);
void RBM_WritePixel24(RBM* bitmap, int16_t x, int16_t y, int32_t pen);
// One-pixel lines between two points, both included; points outside the bitmap are skipped. The caller
// locks before and marks the bitmap dirty after.
void RBM_DrawLine8(RBM* bitmap, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t pen);
void RBM_DrawLine16(RBM* bitmap, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t pen);
void RBM_DrawLine24(RBM* bitmap, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t pen);
// 4-byte pixels: bytes 0..2 take the 24-bit pixel, the fourth is not written.
void RBM_DrawLine32(RBM* bitmap, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t pen);

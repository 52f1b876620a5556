#pragma once
// The pixel store of bitmaps: a surface or a memory block, a surface bound to a bitmap record through its
// surface record (bitmap.h), and the mip levels of texture surfaces.

#include <cstdint>

struct RBM;
struct DDSurface;

// Bytes held in system-memory surfaces (width * height * depth / 8 each).
extern uint32_t gSystemMemorySurfaceBytes;
// The entry of the chosen 3-D device's texture format list that texture surfaces are made in; -1 none.
extern int32_t gTextureSurfaceFormat;

// Binds a surface to a bitmap record and fills its layout from the surface's description; the pixel
// address stays null until the bitmap is locked. 1 or 0.
int32_t RBM_AttachSurface(RBM* bitmap, DDSurface* surface);
// Gives the bitmap its pixels: a surface with RBMF_SURFACE, else a cleared memory block (kept when the
// bitmap already has pixels). 1 or 0.
int32_t RBM_CreatePixels(RBM* bitmap);
// Gives the pixel store back (a memory block, not a file block); 1, or 0 when it cannot.
int32_t RBM_ReleasePixels(RBM* bitmap);
// Fills every mip level of a texture bitmap's surface from the level above it, by the halving of the
// pair's blit kind, top level first. Nothing for a bitmap without a mip chain.
void RBM_FillMipLevels(RBM* bitmap);
// Gives the pixel store back, frees the surface record and clears `pixels` and `surface`.
void RBM_FreeSurfaceRecord(RBM* bitmap);

#pragma once
// The surface side of bitmaps: the surface record, and the pixel store that is a surface or a memory
// block.

#include <cstdint>

struct RBM;

// The surface record of a bitmap, cleared at creation.
struct RBMSurface {
    void* surface; // the surface of the pixels
    void* texture; // its texture interface (texture bitmaps)
    void* secondSurface; // a video-memory texture surface while it is being made
    void* systemTexture; // the system-memory texture while the video-memory copy is made
    void* palette; // the palette attached to a palette-indexed surface
    uint8_t* paletteEntries; // 256 entries of red, green, blue, flags
};

// Bytes held in system-memory surfaces (width * height * depth / 8 each).
extern uint32_t gSystemMemorySurfaceBytes;
// The entry of the chosen 3-D device's texture format list that texture surfaces are made in; -1 none.
extern int32_t gTextureSurfaceFormat;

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

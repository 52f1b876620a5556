#pragma once
// Making and freeing bitmaps: a new bitmap with the pixel store, palette and side buffers (mask, pen
// table, row tables, surface record) its flags ask for, the side buffers built again or given back, a
// bitmap freed with its chain, and a palette lent to another bitmap. The record itself is bitmap.h's.

#include <cstdint>

struct RBM;

// A new bitmap with pixels, palette and side buffers as the flags ask; null on failure.
RBM* RBM_AllocBitmap(int16_t width, int16_t height, int16_t depth, uint32_t flags);
// Frees a bitmap with everything it owns.
void RBM_FreeBitmap(RBM* bitmap);
// Builds the mask, pen table, row tables and surface record of a bitmap whose pixels exist; 1 or 0.
int32_t RBM_InitBuffers(RBM* bitmap);
void RBM_FreeBuffers(RBM* bitmap);
void RBM_FreeRowTables(RBM* bitmap);
// The target uses the source's palette and pen table from now on, without owning them.
void RBM_SharePalette(RBM* source, RBM* target);

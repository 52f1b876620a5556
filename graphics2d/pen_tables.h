#pragma once
// Pens to display pixels, and the remapping of 8-bit pictures to another palette.

#include <cstdint>

#include "graphics2d/bitmap.h"

// How many remapping tables have been computed (a repeated remap with the same palettes reuses its table).
extern uint32_t gPenRemapComputed;

// Fills the bitmap's own 2-byte or 3-byte pen table from its palette (pens below min(count, 256)); a
// borrowed table is left to the bitmap that owns it.
void RBM_FillPenTable16(RBM* bitmap);
void RBM_FillPenTable24(RBM* bitmap);
// Fills the bitmap's own pen table again from its palette, as RBMF_PENS24 or RBMF_PENS16 names it.
// Nothing for a null bitmap, a view, or a bitmap without a palette or a pen table.
void RBM_RebuildPenTables(RBM* bitmap);

// With a true-colour palette block (kind bit 2 or 4 in word 0), rebuilds the bitmap's pen tables from
// its own palette. With an ordinary palette, remaps the pixels of the bitmap and of its chain to that
// palette, then rebuilds their pen tables.
void RBM_BuildPenTable(RBM* bitmap, RBMPalette* palette);

// The entry of `palette` among pens [first, end) nearest to the 8-bit colour (red, green, blue): the
// smallest sum of squared differences of the top bytes; the first smallest wins, an exact match stops.
// Answers `first` when the range is empty.
uint32_t RBM_NearestPen(
    const RBMPalette* palette, uint32_t first, uint32_t end, int32_t red, int32_t green, int32_t blue);

/*
 * Creates and frees bitmaps together with what hangs on them: pixels, palette, mask, pen table,
 * row tables and surface record. RBM_AllocBitmap fixes flags and layout first, then makes the
 * palette, the pixels and last the side buffers, because the mask is scanned from the pixels and
 * the tables take their sizes from the layout. Ownership is kept in the size fields: a block is
 * freed only when its size is not 0, which lets RBM_SharePalette lend a palette and pen table.
 * RBM_FreeBitmap undoes everything, including the attached chain.
 */
#include "graphics2d/bitmap_alloc.h"

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_mask.h"
#include "graphics2d/bitmap_surface.h"
#include "graphics2d/pen_tables.h"
#include "system/services.h"

namespace {

// Must give the size the record was allocated with, so RBMF_VIEW may not change during a bitmap's
// life.
uint32_t record_size(const RBM* bitmap)
{
    return RBM_IsView(bitmap) ? kViewRecordSize : kFullRecordSize;
}

// Depth flags override the depth argument (the last of 16, 24, 32 present wins); a depth of 16, 24 or
// 32 then sets its flag.
int16_t depth_from_flags(uint32_t* flags, int16_t depth)
{
    if (*flags & RBMF_16BIT)
        depth = 16;
    if (*flags & RBMF_24BIT)
        depth = 24;
    if (*flags & RBMF_32BIT)
        depth = 32;
    // Flags and depth agree from here on: depth 24 without flags gains RBMF_24BIT, while depth 8
    // with RBMF_16BIT becomes 16.
    if (depth == 16)
        *flags |= RBMF_16BIT;
    else if (depth == 24)
        *flags |= RBMF_24BIT;
    else if (depth == 32)
        *flags |= RBMF_32BIT;
    return depth;
}

void free_palette(RBM* bitmap)
{
    // A view's record ends before the palette fields, so reading them would go past its memory.
    if (RBM_IsView(bitmap))
        return;
    // A borrowed palette has size 0 and is only forgotten; its owner frees it.
    if (bitmap->paletteSize != 0)
        SYS_FreeMem(bitmap->palette, static_cast<uint32_t>(bitmap->paletteSize));
    bitmap->palette = nullptr;
    bitmap->paletteSize = 0;
}

void free_pen_table(RBM* bitmap)
{
    if (RBM_IsView(bitmap))
        return;
    if (bitmap->penTableSize != 0)
        SYS_FreeMem(bitmap->penTable, static_cast<uint32_t>(bitmap->penTableSize));
    bitmap->penTable = nullptr;
    bitmap->penTableSize = 0;
}

void free_mask(RBM* bitmap)
{
    // A one-plane bitmap uses its pixels as the mask, and those are released elsewhere. The block
    // is freed by planeSize, so the layout must not change while a separate mask exists.
    if (bitmap->mask && bitmap->mask != bitmap->pixels)
        SYS_FreeMem(bitmap->mask, static_cast<uint32_t>(bitmap->planeSize));
    bitmap->mask = nullptr;
}

// Success does not promise a mask: it stays null with RBMF_NOMASK or without pixels. Only a failed
// allocation answers false.
bool build_mask(RBM* bitmap)
{
    bitmap->mask = nullptr;
    // A surface bitmap that is not locked has no pixels to scan.
    if ((bitmap->flags & RBMF_NOMASK) || !bitmap->pixels)
        return true;
    if (!RBM_IsChunky(bitmap) && bitmap->depth == 1) {
        bitmap->mask = bitmap->pixels;
        return true;
    }
    bitmap->mask = static_cast<uint8_t*>(SYS_AllocMem(static_cast<uint32_t>(bitmap->planeSize), MEMF_CLEAR));
    if (!bitmap->mask)
        return false;
    RBM_BuildMask(bitmap);
    return true;
}

bool build_pen_table(RBM* bitmap)
{
    if (bitmap->flags & RBMF_PENS16) {
        bitmap->penTable = static_cast<PenTable*>(SYS_AllocMem(kPenTable16Size, MEMF_CLEAR));
        if (!bitmap->penTable)
            return false;
        // The size is set only after the allocation succeeded, so a cleanup after a failure finds
        // 0 and frees nothing.
        bitmap->penTableSize = kPenTable16Size;
        RBM_FillPenTable16(bitmap);
    } else if (bitmap->flags & RBMF_PENS24) {
        bitmap->penTable = static_cast<PenTable*>(SYS_AllocMem(kPenTable24Size, MEMF_CLEAR));
        if (!bitmap->penTable)
            return false;
        bitmap->penTableSize = kPenTable24Size;
        RBM_FillPenTable24(bitmap);
    }
    return true;
}

// The memory is not cleared because the caller fills every entry. The size field stays untouched
// on failure, which keeps the later release correct.
template<typename T> T* alloc_table(int32_t entries, int32_t* sizeField)
{
    const uint32_t bytes = static_cast<uint32_t>(entries) * sizeof(T);
    T* table = static_cast<T*>(SYS_AllocMem(bytes, 0));
    if (table)
        *sizeField = static_cast<int32_t>(bytes);
    return table;
}

// Chunky bitmaps with RBMF_ROWTABLES get all three tables, planar ones with the flag only
// rowOffsets, and the others none. For width 3, columnsLeft holds 3, 2, 1.
bool build_row_tables(RBM* bitmap)
{
    if (RBM_IsChunky(bitmap) && (bitmap->flags & RBMF_ROWTABLES)) {
        bitmap->columnsLeft = alloc_table<int16_t>(bitmap->width, &bitmap->columnsLeftSize);
        if (!bitmap->columnsLeft)
            return false;
        for (int32_t c = 0; c < bitmap->width; ++c)
            bitmap->columnsLeft[c] = static_cast<int16_t>(bitmap->width - c);
        bitmap->rowsLeft = alloc_table<int16_t>(bitmap->height, &bitmap->rowsLeftSize);
        if (!bitmap->rowsLeft)
            return false;
        for (int32_t r = 0; r < bitmap->height; ++r)
            bitmap->rowsLeft[r] = static_cast<int16_t>(bitmap->height - r);
    } else {
        bitmap->columnsLeft = nullptr;
        bitmap->columnsLeftSize = 0;
        bitmap->rowsLeft = nullptr;
        bitmap->rowsLeftSize = 0;
        bitmap->rowOffsets = nullptr;
        bitmap->rowOffsetsSize = 0;
        if (!(bitmap->flags & RBMF_ROWTABLES))
            return true;
    }
    // Row offsets repeat the rowStep of this moment, so a later change of rowStep needs the tables
    // built again.
    bitmap->rowOffsets = alloc_table<int32_t>(bitmap->height, &bitmap->rowOffsetsSize);
    if (!bitmap->rowOffsets)
        return false;
    for (int32_t r = 0; r < bitmap->height; ++r)
        bitmap->rowOffsets[r] = r * bitmap->rowStep;
    return true;
}

} // namespace

// Answers null on any failure, after releasing what had been made up to that point. The caller
// owns the result and gives it back through RBM_FreeBitmap.
RBM* RBM_AllocBitmap(int16_t width, int16_t height, int16_t depth, uint32_t flags)
{
    // Views get the short record, so every later step that touches palette or table fields has to
    // leave them out.
    const uint32_t size = (flags & RBMF_VIEW) ? kViewRecordSize : kFullRecordSize;
    auto* bitmap = static_cast<RBM*>(SYS_AllocMem(size, MEMF_CLEAR));
    if (!bitmap)
        return nullptr;
    depth = depth_from_flags(&flags, depth);
    bitmap->flags = flags;
    if (!RBM_SetLayout(bitmap, width, height, depth)) {
        SYS_FreeMem(bitmap, size);
        return nullptr;
    }

    const bool view = flags & RBMF_VIEW;
    const bool trueColour = flags & RBMF_DEPTHFLAGS;
    // The test uses the stored depth, which the layout may have rounded up: a chunky depth of 4 is
    // stored as 8 and gets 256 pens, while four bit planes get 16.
    if (!view && !trueColour && (flags & RBMF_OWNPALETTE)) {
        // Own palettes of up to 256 pens; deeper paletted bitmaps do not exist.
        if (bitmap->depth > 8 || !RBM_AllocPalette(bitmap, 1u << bitmap->depth, 0)) {
            SYS_FreeMem(bitmap, size);
            return nullptr;
        }
        bitmap->penCount = static_cast<int16_t>(1 << bitmap->depth);
    } else if (!view && trueColour) {
        // 24- and 32-bit pixels share one kind bit.
        const uint32_t kind = RBMP_TRUECOLOUR | (bitmap->depth == 16 ? RBMP_16BIT : RBMP_24BIT);
        if (!RBM_AllocPalette(bitmap, 256, kind)) {
            SYS_FreeMem(bitmap, size);
            return nullptr;
        }
        bitmap->flags |= RBMF_OWNPALETTE;
    } else if (!view) {
        RBM_TouchPalette(bitmap);
    }

    // No side buffers exist yet at this point, so the palette and the record are all there is to
    // release.
    if (!(flags & RBMF_NOPIXELS) && !RBM_CreatePixels(bitmap)) {
        free_palette(bitmap);
        SYS_FreeMem(bitmap, size);
        return nullptr;
    }
    // RBM_InitBuffers has already dropped its own buffers when it fails; RBM_FreeBitmap releases
    // the rest.
    if (!RBM_InitBuffers(bitmap)) {
        RBM_FreeBitmap(bitmap);
        return nullptr;
    }
    return bitmap;
}

int32_t RBM_InitBuffers(RBM* bitmap)
{
    bitmap->flags &= ~RBMF_STORED40;
    // The two pen-table kinds exclude each other; the 2-byte one is kept.
    if (bitmap->flags & RBMF_PENS16)
        bitmap->flags &= ~RBMF_PENS24;
    // Built again from scratch when called a second time.
    free_mask(bitmap);
    // The old tables have to go before the builders store new pointers over them.
    if (!RBM_IsView(bitmap)) {
        free_pen_table(bitmap);
        RBM_FreeRowTables(bitmap);
    }
    bool ok = build_mask(bitmap);
    if (ok && !RBM_IsView(bitmap))
        ok = build_pen_table(bitmap) && build_row_tables(bitmap);
    // An existing surface record is kept, because creating the pixels may already have filled it.
    if (ok && !(bitmap->flags & RBMF_NOSURFACEREC) && !bitmap->surface) {
        bitmap->surface = static_cast<RBMSurface*>(SYS_AllocMem(sizeof(RBMSurface), MEMF_CLEAR));
        ok = bitmap->surface != nullptr;
    }
    // A partial build is undone as a whole, so callers see either all requested buffers or none.
    if (!ok) {
        RBM_FreeBuffers(bitmap);
        return 0;
    }
    return 1;
}

// Leaves pixels handling and the palette to RBM_FreeBitmap. Views are safe to pass, as the table
// steps skip them.
void RBM_FreeBuffers(RBM* bitmap)
{
    free_mask(bitmap);
    free_pen_table(bitmap);
    RBM_FreeRowTables(bitmap);
    if (!(bitmap->flags & RBMF_NOSURFACEREC))
        RBM_FreeSurfaceRecord(bitmap);
}

void RBM_FreeRowTables(RBM* bitmap)
{
    // With neither flag set no table was ever built, so there is nothing to free.
    if (RBM_IsView(bitmap) || !(bitmap->flags & (RBMF_CHUNKY | RBMF_ROWTABLES)))
        return;
    if (bitmap->columnsLeftSize != 0)
        SYS_FreeMem(bitmap->columnsLeft, static_cast<uint32_t>(bitmap->columnsLeftSize));
    if (bitmap->rowsLeftSize != 0)
        SYS_FreeMem(bitmap->rowsLeft, static_cast<uint32_t>(bitmap->rowsLeftSize));
    if (bitmap->rowOffsetsSize != 0)
        SYS_FreeMem(bitmap->rowOffsets, static_cast<uint32_t>(bitmap->rowOffsetsSize));
    bitmap->columnsLeft = nullptr;
    bitmap->columnsLeftSize = 0;
    bitmap->rowsLeft = nullptr;
    bitmap->rowsLeftSize = 0;
    bitmap->rowOffsets = nullptr;
    bitmap->rowOffsetsSize = 0;
}

// Accepts null. The chain goes first, then name, side buffers and palette, then the pixels, and
// the record last because its flags steer every earlier step.
void RBM_FreeBitmap(RBM* bitmap)
{
    if (!bitmap)
        return;
    // An image inside another bitmap's chain does not free the images behind it; the loop of the
    // chain's first bitmap reaches them one by one.
    if ((bitmap->flags & RBMF_CHAIN) && !(bitmap->flags & RBMF_SUBIMAGE)) {
        RBM* link = bitmap->next;
        while (link) {
            // The next link is read before the call, since the link's record is gone afterwards.
            RBM* following = link->next;
            RBM_FreeBitmap(link);
            link = following;
        }
        bitmap->next = nullptr;
    }
    RBM_SetName(bitmap, nullptr);
    // The owner of a file block has its pixels at the block's start; the buffers' release clears them.
    uint8_t* fileBlock = bitmap->pixels;
    RBM_FreeBuffers(bitmap);
    free_palette(bitmap);
    if (bitmap->flags & RBMF_FILEBLOCK) {
        // Only the first bitmap of a file chain owns the block. Its links were freed above, so no
        // image of the chain still points into it.
        if (!(bitmap->flags & RBMF_SUBIMAGE) && bitmap->blockSize != 0 && fileBlock)
            SYS_FreeMem(fileBlock, static_cast<uint32_t>(bitmap->blockSize));
    } else if (bitmap->pixels) {
        RBM_ReleasePixels(bitmap);
    }
    SYS_FreeMem(bitmap, record_size(bitmap));
}

void RBM_SharePalette(RBM* source, RBM* target)
{
    // Sharing a bitmap with itself must stop here, or the palette would be freed just before it is
    // lent.
    if (!source || !target || source == target || RBM_IsView(source) || RBM_IsView(target))
        return;
    if (target->depth <= 8 && source->depth > 8 && source->palette) {
        const uint32_t word0 = source->palette[0];
        source->palette[0] &= ~(RBMP_16BIT | RBMP_24BIT);
        RBM_BuildPenTable(target, source->palette);
        source->palette[0] = word0;
    }
    // Freeing leaves the target's sizes at 0, so it only borrows the pointers set below. The
    // source must therefore outlive the target or its use of the palette.
    free_palette(target);
    target->palette = source->palette;
    free_pen_table(target);
    target->penTable = source->penTable;
    // The target now shows other colours, so caches that compare its key must see a new one.
    RBM_TouchPalette(target);
}

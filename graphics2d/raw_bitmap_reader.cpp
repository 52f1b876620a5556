#include "graphics2d/raw_bitmap_reader.h"

#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/stored_bitmap.h"
#include "system/services.h"

namespace {

} // namespace

// The whole file is one block. Each record is parsed into a record of its own; the pixels of all records
// are moved to the front of the block one after another, so the first record's pixels start the block,
// which that record owns. Later records hang at `next` as sub-images of the same block.
RBM* RBM_ReadRawBitmapFile(const char* name, uint32_t flags)
{
    if (flags & RBMF_SUBIMAGE)
        return nullptr;
    auto* block = static_cast<uint8_t*>(SYS_LoadFile(name, 0));
    if (!block)
        return nullptr;
    const uint32_t size = gLastFileSize;

    RBM* first = nullptr;
    RBM* last = nullptr;
    uint64_t offset = 0; // of the record being read
    uint64_t compacted = 0; // bytes of pixels moved to the front so far
    auto fail = [&]() -> RBM* {
        if (first)
            RBM_FreeBitmap(first);
        else
            SYS_FreeMem(block, size);
        return nullptr;
    };
    for (;;) {
        StoredRecord record;
        if (!RBM_ParseStoredRecord(block + offset, size - offset, &record))
            return fail();
        uint32_t request = flags;
        if (!RBM_AgreeStoredFlags(record.flags, &request))
            return fail();
        // Several records share one block and so stay in memory.
        if (record.next != 0 && (request & RBMF_SURFACE))
            return fail();
        if (first)
            request |= RBMF_SUBIMAGE;
        else if (record.next != 0)
            request |= RBMF_CHAIN;
        RBM* bitmap = RBM_MakeStoredBitmap(record, request, name);
        if (!bitmap)
            return fail();

        uint64_t pixelsAt = offset + record.pixels;
        if (RBM_StoredHasPalette(record)) {
            const uint32_t paletteBytes = pixelsAt < size
                ? RBM_ReadStoredPalette(block + pixelsAt, size - pixelsAt, record, bitmap)
                : 0;
            if (paletteBytes == 0) {
                RBM_FreeBitmap(bitmap);
                return fail();
            }
            pixelsAt += paletteBytes;
        }
        const uint64_t pixelBytes = RBM_StoredPixelBytes(record);
        if (pixelsAt + pixelBytes > size) {
            RBM_FreeBitmap(bitmap);
            return fail();
        }
        std::memmove(block + compacted, block + pixelsAt, pixelBytes);
        bitmap->pixels = block + compacted;
        compacted += pixelBytes;
        if (!first) {
            bitmap->blockSize = static_cast<int32_t>(size);
            first = bitmap;
        } else {
            last->next = bitmap;
        }
        last = bitmap;

        if (!RBM_FinishStoredRecord(bitmap, flags))
            return fail();
        if (record.next == 0)
            break;
        offset = pixelsAt + pixelBytes;
        if (offset >= size)
            P_Leave(kExitBadBitmap);
    }
    if ((flags & RBMF_REMAP) && !RBM_IsView(first))
        RBM_RemapToScreen(first);
    return first;
}

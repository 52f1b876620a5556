/*
 * Turns the big-endian bitmap records of picture files into RBM records in memory. Parsing comes
 * first and checks the layout; the flags are then settled against the request, and the bitmap is
 * made from both. A stored palette is read into that bitmap, and its pixels must be in place
 * before the finishing step converts them or moves them to a surface. StoredRecord carries the
 * layout between the steps, and the later functions rely on the ranges checked at parsing without
 * testing them again.
 */
#include "graphics2d/stored_bitmap.h"

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/bitmap_surface.h"
#include "graphics2d/display.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/pixel_conversion.h"
#include "system/services.h"

int32_t gLoadedBitmapFlags = -1;

namespace {

// The record's 16-bit fields are signed.
int16_t be16(const uint8_t* p)
{
    return static_cast<int16_t>(SYS_GetBE16(p));
}

// The depth flag a chunky format carries, by bytes per pixel.
uint32_t depth_flag_of(int32_t bytesPerPixel)
{
    // The index must be 0 to 4; layout_is_sound tests bytesPerPixel before it calls this.
    static constexpr uint32_t kFlags[5] = {0, 0, RBMF_16BIT, RBMF_24BIT, RBMF_32BIT};
    return kFlags[bytesPerPixel];
}

bool layout_is_sound(const StoredRecord& r)
{
    if (r.width < 1 || r.width > kStoredMaxSide || r.height < 1 || r.height > kStoredMaxSide)
        return false;
    // Rows are padded to whole 16-pixel words: a width of 20 gives (20 + 15) / 16 = 2 words, so
    // one plane of 10 rows takes 2 * 2 * 10 = 40 bytes.
    const int32_t words = (r.width + 15) / 16;
    if (r.planeSize != words * 2 * r.height)
        return false;
    if (r.flags & RBMF_CHUNKY) {
        if (r.bytesPerPixel < 1 || r.bytesPerPixel > 4 || r.depth != 8 * r.bytesPerPixel)
            return false;
        if ((r.flags & RBMF_DEPTHFLAGS) != depth_flag_of(r.bytesPerPixel))
            return false;
        // The padding counts in chunky rows too: 2 words at 2 bytes per pixel make 64 bytes. The
        // side limit keeps this at 16384 or less, within the 16-bit rowBytes.
        const int32_t rowBytes = words * 16 * r.bytesPerPixel;
        return r.rowBytes == rowBytes && r.rowStep == rowBytes && r.planeOffset == rowBytes;
    }
    if (r.depth < 1 || r.depth > 8 || r.bytesPerPixel != 1 || (r.flags & RBMF_DEPTHFLAGS))
        return false;
    const int32_t rowBytes = words * 2;
    if (r.rowBytes != rowBytes)
        return false;
    // Interleaved planes alternate row by row: 5 planes of 4 bytes make a step of 20, with the
    // next plane 4 bytes on. Otherwise each plane is stored whole.
    if (r.flags & RBMF_INTERLEAVED)
        return r.rowStep == r.depth * rowBytes && r.planeOffset == rowBytes;
    return r.rowStep == rowBytes && r.planeOffset == r.planeSize;
}

} // namespace

bool RBM_ParseStoredRecord(const uint8_t* data, size_t available, StoredRecord* record)
{
    if (available < kStoredViewBytes)
        return false;
    // Filled locally, so that the caller's record stays untouched when a check fails.
    StoredRecord r = {};
    r.pixels = SYS_GetBE32(data + 0);
    r.width = be16(data + 4);
    r.height = be16(data + 6);
    r.depth = be16(data + 8);
    r.penCount = be16(data + 10);
    r.bytesPerPixel = be16(data + 12);
    r.flags = SYS_GetBE32(data + 16);
    r.rowBytes = be16(data + 20);
    r.rowStep = be16(data + 22);
    r.planeSize = static_cast<int32_t>(SYS_GetBE32(data + 24));
    r.planeOffset = static_cast<int32_t>(SYS_GetBE32(data + 28));
    r.next = SYS_GetBE32(data + 40);
    r.recordBytes = (r.flags & RBMF_VIEW) ? kStoredViewBytes : kStoredFullBytes;
    if (available < r.recordBytes || !layout_is_sound(r))
        return false;
    // The palette or the pixels come after the record.
    if (r.pixels < r.recordBytes)
        return false;
    *record = r;
    return true;
}

bool RBM_StoredHasPalette(const StoredRecord& record)
{
    return !(record.flags & RBMF_VIEW) && record.depth <= 8;
}

uint64_t RBM_StoredPixelBytes(const StoredRecord& record)
{
    // One formula serves both layouts, since planeSize counts one bit per padded pixel: 20 by 10
    // pixels give 40, so 5 planes take 200 bytes and 16-bit chunky pixels 640.
    const int32_t bits = (record.flags & RBMF_CHUNKY) ? 8 * record.bytesPerPixel : record.depth;
    return static_cast<uint64_t>(bits) * static_cast<uint64_t>(record.planeSize);
}

uint32_t RBM_ReadStoredPalette(const uint8_t* data, size_t available, const StoredRecord& record, RBM* bitmap)
{
    if (available < 4)
        return 0;
    // The count is the upper half of the first word; entries of three 32-bit components follow
    // from byte 4.
    const uint32_t count = SYS_GetBE32(data) >> 16;
    const uint32_t storedBytes = RBM_PaletteBytes(count);
    if (count > kStoredMaxPens || storedBytes > available)
        return 0;
    // The depth must be 8 or less here, as RBM_StoredHasPalette tests. Depth 5 with 16 stored
    // entries gets room for 32, while palette[0] and penCount still say 16.
    const uint32_t pens = 1u << record.depth;
    const uint32_t room = count > pens ? count : pens;
    if (!RBM_AllocPalette(bitmap, room, 0))
        return 0;
    bitmap->palette[0] = count << 16;
    for (uint32_t j = 0; j < count; ++j) {
        uint32_t* entry = RBM_PaletteEntry(bitmap->palette, j);
        for (uint32_t c = 0; c < 3; ++c)
            entry[c] = SYS_GetBE32(data + 4 + 12 * j + 4 * c);
    }
    bitmap->penCount = static_cast<int16_t>(count);
    return storedBytes;
}

bool RBM_AgreeStoredFlags(uint32_t stored, uint32_t* request)
{
    uint32_t f = *request;
    if (f & RBMF_KEEPLAYOUT) {
        // Without its top bit the value cannot be negative, so it never looks like the -1 set
        // before a load. It is reported even if the test below then refuses the file.
        gLoadedBitmapFlags = static_cast<int32_t>(stored & 0x7fffffff);
        f = (f & ~(RBMF_DEPTHFLAGS | RBMF_SURFACE)) | (stored & RBMF_DEPTHFLAGS);
    } else if ((stored & RBMF_DEPTHFLAGS) != (f & RBMF_DEPTHFLAGS)) {
        return false;
    }
    constexpr uint32_t kMustAgree = RBMF_CHUNKY | RBMF_INTERLEAVED | RBMF_OWNPALETTE | RBMF_VIEW;
    if ((stored & kMustAgree) != (f & kMustAgree))
        return false;
    *request = f;
    return true;
}

// Leaves pixels and blockSize unset; the caller has to supply the pixels before
// RBM_FinishStoredRecord.
RBM* RBM_MakeStoredBitmap(const StoredRecord& record, uint32_t flags, const char* name)
{
    const bool view = flags & RBMF_VIEW;
    auto* bitmap = static_cast<RBM*>(SYS_AllocMem(view ? kViewRecordSize : kFullRecordSize, MEMF_CLEAR));
    if (!bitmap)
        return nullptr;
    bitmap->width = record.width;
    bitmap->height = record.height;
    bitmap->depth = record.depth;
    bitmap->bytesPerPixel = record.bytesPerPixel;
    bitmap->flags = flags | RBMF_FILEBLOCK;
    bitmap->rowBytes = record.rowBytes;
    bitmap->rowStep = record.rowStep;
    bitmap->planeSize = record.planeSize;
    bitmap->planeOffset = record.planeOffset;
    // A view has the smaller allocation and no name or palette, so it must not reach the steps
    // below.
    if (view)
        return bitmap;
    RBM_SetName(bitmap, name);
    RBM_TouchPalette(bitmap);
    if (record.depth > 8) {
        // Depths 24 and 32 share the 24-bit kind.
        const uint32_t kind = RBMP_TRUECOLOUR | (record.depth == 16 ? RBMP_16BIT : RBMP_24BIT);
        if (!RBM_AllocPalette(bitmap, 256, kind)) {
            RBM_SetName(bitmap, nullptr);
            SYS_FreeMem(bitmap, kFullRecordSize);
            return nullptr;
        }
    }
    return bitmap;
}

bool RBM_FinishStoredRecord(RBM* bitmap, uint32_t flags)
{
    if (!RBM_InitBuffers(bitmap))
        return false;
    if (RBM_HasDepthFlag(bitmap) && !(flags & RBMF_KEEPLAYOUT))
        RBM_Convert565(bitmap, 0);
    // Kept because RBM_CreatePixels can move the pixels to a surface, and the file block must
    // still be found to free it.
    uint8_t* store = bitmap->pixels;
    if (!RBM_CreatePixels(bitmap)) {
        bitmap->flags &= ~RBMF_SURFACE;
        return false;
    }
    if ((bitmap->flags & RBMF_SURFACE) && bitmap->blockSize != 0) {
        SYS_FreeMem(store, static_cast<uint32_t>(bitmap->blockSize));
        // The record must not go on claiming the block just freed.
        bitmap->flags &= ~RBMF_FILEBLOCK;
        bitmap->blockSize = 0;
    }
    return true;
}

void RBM_RemapToScreen(RBM* bitmap)
{
    RBM* screen = RBM_ScreenBitmap();
    if (!screen || RBM_IsView(screen) || !screen->palette)
        return;
    // The word also holds the entry count, so it is saved whole and put back after the call.
    const uint32_t word0 = screen->palette[0];
    screen->palette[0] &= ~(RBMP_16BIT | RBMP_24BIT);
    RBM_BuildPenTable(bitmap, screen->palette);
    screen->palette[0] = word0;
}

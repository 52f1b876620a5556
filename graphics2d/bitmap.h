#pragma once
// The bitmap record of every 2-D pixel store: screen bitmaps, off-screen buffers, pictures, glyph sheets,
// texture bitmaps and their mip levels. Five pixel formats (8, 16, 24, 32 bits and bit planes), three
// pixel stores (a memory block, a surface, a block read whole from a file). Here are the record with its
// surface record, the reading of its layout, palette and pen table, and the operations on the record
// alone: its layout, its name, its palette block and the palette's key. Making and freeing a bitmap with
// its pixels and side buffers is bitmap_alloc.h's.

#include <cstddef>
#include <cstdint>
#include <cstring>

struct DDSurface;

// The surface record of a bitmap, cleared at creation.
struct RBMSurface {
    void* surface; // the surface of the pixels
    void* texture; // its texture interface (texture bitmaps)
    void* secondSurface; // a video-memory texture surface while it is being made
    void* systemTexture; // the system-memory texture while the video-memory copy is made
    void* palette; // the palette attached to a palette-indexed surface
    uint8_t* paletteEntries; // 256 entries of red, green, blue, flags
};

// The palette block: word 0 holds the entry count in its upper 16 bits and the true-colour kind bits in
// its lower 16; then three words (red, green, blue) per entry, each a left-justified fraction (a file's
// 8-bit value times 0x01010101), then a zero word. The block is count * 12 + 16 bytes.
using RBMPalette = uint32_t;

// Pen -> display pixel value, 256 entries of 2 bytes (RBMF_PENS16) or 3 bytes (RBMF_PENS24).
using PenTable = uint8_t;

// The code 0..24 of an ordered pair (source format, destination format).
using BlitKind = int16_t;

constexpr uint32_t RBMF_INTERLEAVED = 0x1; // planar: the rows of all planes follow one another
constexpr uint32_t RBMF_CHAIN = 0x2; // owns the chain of attached bitmaps at `next`
constexpr uint32_t RBMF_CHUNKY = 0x4; // whole-byte pixels; clear: bit planes
constexpr uint32_t RBMF_SURFACE = 0x8; // the pixels live in a surface
constexpr uint32_t RBMF_VIEW = 0x10; // short record: fields up to `surface` only
constexpr uint32_t RBMF_NOMASK = 0x20; // no mask plane is built
constexpr uint32_t RBMF_STORED40 = 0x40; // stored, never read; RBM_InitBuffers clears it
constexpr uint32_t RBMF_REMAP = 0x80; // request: remap an 8-bit picture to the screen's colours
constexpr uint32_t RBMF_16BIT = 0x100;
constexpr uint32_t RBMF_24BIT = 0x200;
constexpr uint32_t RBMF_NOPIXELS = 0x1000; // RBM_AllocBitmap creates no pixels
constexpr uint32_t RBMF_32BIT = 0x2000;
constexpr uint32_t RBMF_TEXTURE = 0x4000; // the surface is a texture surface
constexpr uint32_t RBMF_MIPMAP = 0x8000; // the texture surface has a mip chain
constexpr uint32_t RBMF_ROWTABLES = 0x10000; // keeps rowOffsets and, when chunky, columnsLeft and rowsLeft
constexpr uint32_t RBMF_PENS24 = 0x80000; // the pen table holds 3-byte display pixels
constexpr uint32_t RBMF_PENS16 = 0x100000; // the pen table holds 2-byte display pixels
constexpr uint32_t RBMF_FILEBLOCK = 0x200000; // the pixels lie in one block read from a picture file
constexpr uint32_t RBMF_SUBIMAGE = 0x400000; // one image of another bitmap's chain; request: a LIST image
constexpr uint32_t RBMF_OWNPALETTE = 0x800000;
constexpr uint32_t RBMF_NOSURFACEREC = 0x1000000; // no surface record is created or freed
constexpr uint32_t RBMF_SYSMEM = 0x4000000; // the surface is made in system memory
constexpr uint32_t RBMF_KEEPLAYOUT = 0x8000000; // readers leave true-colour pixels in the file layout

constexpr uint32_t RBMF_DEPTHFLAGS = RBMF_16BIT | RBMF_24BIT | RBMF_32BIT;

// Kind bits in the low half of palette word 0.
constexpr uint32_t RBMP_TRUECOLOUR = 0x1; // the 256-entry block of a true-colour bitmap
constexpr uint32_t RBMP_16BIT = 0x2;
constexpr uint32_t RBMP_24BIT = 0x4; // 24- and 32-bit pixels
constexpr uint32_t RBMP_KINDMASK = 0xffff;

constexpr int32_t kTrueColourPaletteSize = 3088; // 256 entries
constexpr int32_t kPenTable16Size = 512;
constexpr int32_t kPenTable24Size = 768;

// Every pixel store is addressed alike. Pixel (c, r) of a chunky bitmap lies at `pixels` + row offset +
// c * bytesPerPixel; the row offset is rowOffsets[r] when the bitmap has that table (never for a view),
// else r * rowStep. A planar pixel is bit 7 - (c mod 8) of the byte at `pixels` + row offset + c / 8 +
// k * planeOffset in plane k.
//
// The pixel store follows from the flags: RBMF_SURFACE - a surface, `pixels` set only while locked;
// RBMF_FILEBLOCK - the block of `blockSize` bytes read from a picture file holds the pixels of this bitmap
// and of the chain behind it; the first bitmap of the chain owns it (blockSize not 0, `pixels` at its start),
// the others carry RBMF_SUBIMAGE and blockSize 0; otherwise a memory block of RBM_PixelBytes bytes.
//
// Side blocks (palette, row tables, pen table) belong to the bitmap exactly when their size is not 0;
// a shared block keeps size 0 in the borrower.
struct RBM {
    uint8_t* pixels; // pixel (0, 0)
    int16_t width;
    int16_t height;
    int16_t depth; // chunky: bits per pixel; planar: number of planes
    int16_t penCount; // palette entries of an own palette, else 0
    int16_t bytesPerPixel; // (depth + 7) / 8
    uint8_t reserved7;
    uint8_t reserved8;
    uint32_t flags;
    int16_t rowBytes; // one row of one plane, the width rounded up to 16 pixels
    int16_t rowStep; // from one row to the next (a surface: its pitch)
    int32_t planeSize; // ((width + 15) / 16) * 2 * height
    int32_t planeOffset; // from one plane to the next
    int32_t blockSize; // RBMF_FILEBLOCK: bytes of the file block this bitmap owns, else 0
    uint8_t* mask; // 1-bit mask plane, the pixel plane itself for one plane, or null
    RBM* next; // chain: mip levels or the further images of a file
    char* name;
    RBMSurface* surface;
    // The full record goes on; a view ends here.
    RBMPalette* palette;
    int32_t paletteSize; // bytes when owned, else 0
    uint16_t paletteKey; // changes whenever the palette does; never 0
    uint8_t reserved22;
    uint8_t reserved23;
    void* reserved24;
    int32_t reserved25;
    void* layer; // readers set it to null
    int16_t* columnsLeft; // entry c = width - c
    int32_t columnsLeftSize;
    int16_t* rowsLeft; // entry r = height - r
    int32_t rowsLeftSize;
    int32_t* rowOffsets; // entry r = r * rowStep
    int32_t rowOffsetsSize;
    PenTable* penTable;
    int32_t penTableSize;
};

constexpr uint32_t kViewRecordSize = offsetof(RBM, palette);
constexpr uint32_t kFullRecordSize = sizeof(RBM);

inline bool RBM_IsView(const RBM* bitmap)
{
    return bitmap->flags & RBMF_VIEW;
}
inline bool RBM_IsChunky(const RBM* bitmap)
{
    return bitmap->flags & RBMF_CHUNKY;
}
inline bool RBM_HasDepthFlag(const RBM* bitmap)
{
    return bitmap->flags & RBMF_DEPTHFLAGS;
}

// The surface that holds the pixels of a surface bitmap; null for a null bitmap, a bitmap without
// RBMF_SURFACE or one without a surface record.
inline DDSurface* RBM_SurfaceOf(const RBM* bitmap)
{
    return bitmap && (bitmap->flags & RBMF_SURFACE) && bitmap->surface
        ? static_cast<DDSurface*>(bitmap->surface->surface)
        : nullptr;
}

// Bits per pixel: 8 * bytesPerPixel for chunky bitmaps, the plane count for planar ones.
inline int32_t RBM_BitsPerPixel(const RBM* bitmap)
{
    return RBM_IsChunky(bitmap) ? 8 * bitmap->bytesPerPixel : bitmap->depth;
}

// Bytes of pixel memory: bits per pixel * planeSize.
inline uint64_t RBM_PixelBytes(const RBM* bitmap)
{
    return static_cast<uint64_t>(RBM_BitsPerPixel(bitmap)) * static_cast<uint64_t>(bitmap->planeSize);
}

// The byte offset of row r.
inline int64_t RBM_RowOffset(const RBM* bitmap, int32_t r)
{
    if (!RBM_IsView(bitmap) && bitmap->rowOffsets)
        return bitmap->rowOffsets[r];
    return static_cast<int64_t>(r) * bitmap->rowStep;
}

inline uint8_t* RBM_Row(const RBM* bitmap, int32_t r)
{
    return bitmap->pixels + RBM_RowOffset(bitmap, r);
}

// Palette block access.
inline uint32_t RBM_PaletteCount(const RBMPalette* palette)
{
    return palette[0] >> 16;
}
inline uint32_t RBM_PaletteCount256(const RBMPalette* palette)
{
    uint32_t count = RBM_PaletteCount(palette);
    return count < 256 ? count : 256;
}
inline uint32_t* RBM_PaletteEntry(RBMPalette* palette, uint32_t pen)
{
    return palette + 1 + 3 * pen;
}
inline const uint32_t* RBM_PaletteEntry(const RBMPalette* palette, uint32_t pen)
{
    return palette + 1 + 3 * pen;
}
constexpr uint32_t RBM_PaletteBytes(uint32_t count)
{
    return count * 12 + 16;
}

// Pen table access: 2-byte entries in memory order, 3-byte entries as bytes 0..2 of a pixel.
inline uint16_t RBM_PenEntry16(const PenTable* table, uint32_t pen)
{
    uint16_t value;
    std::memcpy(&value, table + 2 * pen, 2);
    return value;
}
inline void RBM_SetPenEntry16(PenTable* table, uint32_t pen, uint16_t value)
{
    std::memcpy(table + 2 * pen, &value, 2);
}

// Pixel formats by row of the blit-kind table: 8, 16, 24, 32 bits, planar.
enum RBMFormatRow : int { RBM_FORMAT8 = 0, RBM_FORMAT16, RBM_FORMAT24, RBM_FORMAT32, RBM_FORMATPLANAR };

// Source format (rows) by destination format (columns), both in the order 8, 16, 24, 32, planar.
constexpr BlitKind kBlitKinds[5][5] = {
    {0, 1, 2, 4, 3},
    {7, 5, 6, 9, 8},
    {12, 11, 10, 14, 13},
    {22, 21, 20, 24, 23},
    {16, 17, 18, 19, 15},
};

// The format row of a bitmap; the last depth flag of 16, 24, 32 wins, as in RBM_AllocBitmap.
inline int RBM_FormatRow(const RBM* bitmap)
{
    if (!RBM_IsChunky(bitmap))
        return RBM_FORMATPLANAR;
    if (bitmap->flags & RBMF_32BIT)
        return RBM_FORMAT32;
    if (bitmap->flags & RBMF_24BIT)
        return RBM_FORMAT24;
    if (bitmap->flags & RBMF_16BIT)
        return RBM_FORMAT16;
    return RBM_FORMAT8;
}

// The kind of a pair; a missing side is replaced by the other, so one bitmap gives its format code
// (0, 5, 10, 24 or 15).
inline BlitKind RBM_GetBlitKind(const RBM* source, const RBM* destination)
{
    if (!source)
        source = destination;
    if (!destination)
        destination = source;
    return kBlitKinds[RBM_FormatRow(source)][RBM_FormatRow(destination)];
}

// Computes width, height, depth, bytesPerPixel, rowBytes, rowStep, planeSize and planeOffset as allocation
// does, from the bitmap's RBMF_CHUNKY and RBMF_INTERLEAVED flags. 0 when the layout does not fit the
// record's fields (sizes below 1, a row step above 32767, pixel memory of 2 GiB or more).
int32_t RBM_SetLayout(RBM* bitmap, int32_t width, int32_t height, int32_t depth);
// Drawing calls it after changing a bitmap, with any arguments. It does nothing on purpose: every present
// shows the whole back buffer, so nothing would read a record of the changed rectangles.
inline void RBM_MarkDirty(RBM*, int32_t, int32_t, int32_t, int32_t) { }
// Replaces the name by a heap copy of `text`; answers the copy (null when it cannot be made).
char* RBM_SetName(RBM* bitmap, const char* text);

// Gives a full record's palette a new key: the key changes with every change of the palette, and
// caches of palette-derived data compare it. Keys run from 1 and skip 0.
void RBM_TouchPalette(RBM* bitmap);
// Allocates a cleared palette block of `count` entries (or the 256-entry true-colour block when
// `kindBits` is not 0) with word 0 filled; stores it in the bitmap as owned. 1 or 0.
int32_t RBM_AllocPalette(RBM* bitmap, uint32_t count, uint32_t kindBits);

#pragma once
// Stored bitmap records, shared by raw bitmap files and packed bitmap files: the record's fields
// big-endian (52 bytes for a view, 108 for any other record), its palette block, its pixels as in memory;
// and gLoadedBitmapFlags, through which the readers tell the image loader a file's own format.

#include <cstddef>
#include <cstdint>

struct RBM;

constexpr uint32_t kStoredViewBytes = 52;
constexpr uint32_t kStoredFullBytes = 108;
constexpr int32_t kStoredMaxSide = 4096;
constexpr uint32_t kStoredMaxPens = 256;

// -1 before a load; the readers set it when the file's own format is known and a conversion is allowed
// (JPEG: the wanted flags; raw and packed files read with RBMF_KEEPLAYOUT: the stored flags).
extern int32_t gLoadedBitmapFlags;

// The fields a reader uses; the stored pointer fields other than `pixels` and `next` are not used.
struct StoredRecord {
    uint32_t pixels; // offset from the record to its palette (full record of 8 bits or less) or its pixels
    int16_t width, height, depth, penCount, bytesPerPixel;
    uint32_t flags;
    int16_t rowBytes, rowStep;
    int32_t planeSize, planeOffset;
    uint32_t next; // not 0: another record follows
    uint32_t recordBytes; // 52 or 108
};

// Parses the record at `data`; false when the bytes end first or its layout is not one the system
// makes: sizes 1..4096, planeSize ((width + 15) / 16) * 2 * height, bytes per pixel and depth of one of
// the five formats with matching depth flags, rowBytes, rowStep and planeOffset as allocation computes
// them.
bool RBM_ParseStoredRecord(const uint8_t* data, size_t available, StoredRecord* record);

// Whether the record's palette block lies in the file: a full record of 8 bits or less.
bool RBM_StoredHasPalette(const StoredRecord& record);

// Bytes of the record's pixels: bits per pixel * planeSize.
uint64_t RBM_StoredPixelBytes(const StoredRecord& record);

// Reads the palette block at `data` into a block of its own for the bitmap (at most 256 entries, and room
// for every pen the depth can make). Answers the stored block's bytes, 0 when it does not fit.
uint32_t RBM_ReadStoredPalette(
    const uint8_t* data, size_t available, const StoredRecord& record, RBM* bitmap);

// Checks the stored flags against the request: with RBMF_KEEPLAYOUT the stored flags are reported in
// gLoadedBitmapFlags and the stored depth flags taken into the request (which loses RBMF_SURFACE);
// without it the depth flags must match. Chunky, interleaved, own-palette and view must match. False on
// disagreement.
bool RBM_AgreeStoredFlags(uint32_t stored, uint32_t* request);

// A new record with the stored layout, the request flags plus RBMF_FILEBLOCK and, for a full record, the
// name and the true-colour palette block where it has no palette of its own. Null on failure.
RBM* RBM_MakeStoredBitmap(const StoredRecord& record, uint32_t flags, const char* name);

// Finishes a record whose pixels are in place: its side buffers, the 5-6-5 conversion unless the request
// keeps the file's layout, and its surface; a single record whose pixels moved into a surface gives its
// file block back. False when the buffers or the surface could not be made (the pixels then stay with
// the record, in memory).
bool RBM_FinishStoredRecord(RBM* bitmap, uint32_t flags);

// Remaps a picture's pens (and its chain's) to the visible screen's palette, the palette's true-colour
// kind bits cleared for the call.
void RBM_RemapToScreen(RBM* bitmap);

#pragma once
// Raw bitmap files and packed bitmap files: stored bitmap records (big-endian fields, 52 bytes for a
// view, 108 for any other record), palette blocks, pixels as they sit in memory, raw or LZW-packed.

#include <cstddef>
#include <cstdint>
#include <string>

struct RBM;

namespace images {

// The record of a bitmap as stored; `pixelsOffset` is the offset from the record to its palette or pixels.
std::string StoreRecord(const RBM* bitmap, uint32_t pixelsOffset, bool more);
// The palette block of a full record of 8 bits or less (count << 16, then red, green, blue words).
std::string StorePalette(const RBM* bitmap);
// The bytes of the bitmap's pixel memory.
std::string StorePixels(const RBM* bitmap);

// A raw bitmap file of the bitmap and every bitmap at its `next`.
std::string WriteRawBitmap(const RBM* bitmap);

struct LzwOptions {
    bool initialClear = true; // a clear code before the first code
    bool clearWhenFull = true; // a clear code when the table is full; else the table stays as it is
    size_t blockSize = 255; // bytes per sub-block, 1..255
};

// GIF-style LZW with code size 8 (clear 256, end 257, 9 to 12 bits, least significant bit first), as
// sub-blocks ended by a zero-length one.
std::string LzwEncode(const uint8_t* data, size_t size, const LzwOptions& options = {});
// Codes packed as given, each with its width, into sub-blocks ended by a zero-length one.
std::string PackCodes(const uint32_t* codes, const int32_t* widths, size_t count, size_t blockSize = 255);

// A packed bitmap file of the bitmap and every bitmap at its `next`; each body holds rowBytes * height
// bytes of pixels.
std::string WritePack(const RBM* bitmap, const LzwOptions& options = {});

} // namespace images

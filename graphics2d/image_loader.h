#pragma once
// Loading a picture file into a bitmap of the wanted format: JPEG pictures through the JPEG device, every
// other picture through RBM_ReadBitmapFile, with conversion and the mip levels of a mipmapped bitmap. A
// conversion needs the file's own format, which the readers report in gLoadedBitmapFlags (stored_bitmap.h).

#include <cstdint>

struct RBM;

// Loads a picture as a bitmap of the wanted format; null when it cannot be read or converted.
RBM* RBM_LoadImage(const char* name, uint32_t flags);
// Reads a JPEG picture into a 24-bit chunky bitmap: blue, green, red bytes, its width rounded up to 8
// (the added columns repeat the last one), rows of 3 * width bytes. Null on failure.
RBM* RBM_ReadJpegFile(const char* name);

#pragma once
// Loading a picture file into a bitmap of the wanted format: JPEG pictures through the JPEG device, every
// other picture through RBM_ReadBitmapFile, with conversion and the mip levels of a mipmapped bitmap.

#include <cstdint>

struct RBM;

// -1 before a load; the readers set it when the file's own format is known and a conversion is allowed
// (JPEG: the wanted flags; raw and packed files read with RBMF_KEEPLAYOUT: the stored flags).
extern int32_t gLoadedBitmapFlags;

// Loads a picture as a bitmap of the wanted format; null when it cannot be read or converted.
RBM* RBM_LoadImage(const char* name, uint32_t flags);
// Reads a JPEG picture into a 24-bit chunky bitmap: blue, green, red bytes, its width rounded up to 8
// (the added columns repeat the last one), rows of 3 * width bytes. Null on failure.
RBM* RBM_ReadJpegFile(const char* name);

#pragma once
// Raw bitmap files: stored bitmap records with their palettes and pixels, read whole into one block.

#include <cstdint>

struct RBM;

// Reads a raw bitmap file; null when it cannot be read.
RBM* RBM_ReadRawBitmapFile(const char* name, uint32_t flags);

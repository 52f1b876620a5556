#pragma once
// IFF ILBM pictures: a FORM with BMHD, CMAP, CAMG and BODY, plane rows plain or packed with ByteRun1;
// several FORMs make a LIST.

#include <string>
#include <vector>

#include "tools/images/picture.h"

namespace images {

struct IlbmOptions {
    bool compress = true; // ByteRun1
    bool camg = true;
    // 1: a mask plane row follows the planes of every row (all pixels not 0).
    int masking = 0;
};

// A paletted picture with `planes` planes (1..8), or the picture's colours as 24 planes when `planes` is 24.
std::string WriteIlbm(const Picture& picture, int32_t planes, const IlbmOptions& options = {});
// Several FORMs as one LIST file.
std::string WriteIlbmList(const std::vector<std::string>& forms);
// ByteRun1 of one plane row.
std::string PackByteRun1(const uint8_t* data, size_t size);

} // namespace images

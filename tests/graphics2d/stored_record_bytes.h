#pragma once
// Stored bitmap records written field by field, for malformed raw and packed files.

#include <cstdint>
#include <string>

#include "graphics2d/bitmap.h"
#include "tests/support/raw_bytes.h"

struct RecordSpec {
    uint32_t pixels = 108;
    int16_t width = 16, height = 2, depth = 8, penCount = 0, bytesPerPixel = 1;
    uint32_t flags = RBMF_CHUNKY | RBMF_OWNPALETTE;
    int16_t rowBytes = 16, rowStep = 16;
    int32_t planeSize = 4, planeOffset = 16;
    uint32_t next = 0;

    // A chunky record of the given size and bytes per pixel, laid out as allocation does.
    static RecordSpec Chunky(int16_t w, int16_t h, int16_t bpp)
    {
        RecordSpec r;
        static constexpr uint32_t kDepthFlags[5] = {0, 0, RBMF_16BIT, RBMF_24BIT, RBMF_32BIT};
        r.width = w;
        r.height = h;
        r.bytesPerPixel = bpp;
        r.depth = static_cast<int16_t>(8 * bpp);
        r.flags = RBMF_CHUNKY | RBMF_OWNPALETTE | kDepthFlags[bpp];
        r.rowBytes = r.rowStep = static_cast<int16_t>(((w + 15) / 16) * 16 * bpp);
        r.planeOffset = r.rowBytes;
        r.planeSize = ((w + 15) / 16) * 2 * h;
        return r;
    }

    std::string bytes() const
    {
        RawBytes out;
        out.be32(pixels).be16(static_cast<uint16_t>(width)).be16(static_cast<uint16_t>(height));
        out.be16(static_cast<uint16_t>(depth)).be16(static_cast<uint16_t>(penCount));
        out.be16(static_cast<uint16_t>(bytesPerPixel)).u8(0).u8(0).be32(flags);
        out.be16(static_cast<uint16_t>(rowBytes)).be16(static_cast<uint16_t>(rowStep));
        out.be32(static_cast<uint32_t>(planeSize)).be32(static_cast<uint32_t>(planeOffset));
        out.be32(0).be32(0).be32(next).be32(0).be32(0);
        if (!(flags & RBMF_VIEW))
            out.fill(108 - 52, 0);
        return out.str();
    }

    uint64_t pixelBytes() const
    {
        const int32_t bits = (flags & RBMF_CHUNKY) ? 8 * bytesPerPixel : depth;
        return static_cast<uint64_t>(bits) * static_cast<uint64_t>(planeSize);
    }
};

// A palette block of `count` entries whose entry i is (i, 2i, 3i) as bytes.
inline std::string palette_block(uint32_t count)
{
    RawBytes out;
    out.be32(count << 16);
    for (uint32_t i = 0; i < count; ++i)
        out.be32((i & 0xFF) * 0x01010101u)
            .be32(((2 * i) & 0xFF) * 0x01010101u)
            .be32(((3 * i) & 0xFF) * 0x01010101u);
    out.fill(12, 0);
    return out.str();
}

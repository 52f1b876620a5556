/*
 * Copies the 128 x 128 RGB logo picture into a locked bitmap and, by way of that, into the texture
 * of slot 160. The builder locks the slot, switches to the texture's channel layout, fills,
 * restores the screen's layout, refreshes the mip levels and unlocks. The fill takes its channel
 * positions from the shared display record, so it has to run between the switch and the restore.
 */
#include "dialogs/logo_texture.h"

#include <algorithm>
#include <cstring>

#include "engine3d/services.h"
#include "graphics2d/services.h"

std::vector<uint8_t> gLogoPicture;
int32_t gLogoIndex = 0;

namespace {

// Keeps the top 5, 6 and 5 bits: 255, 128, 0 becomes 31 << 11 | 32 << 5 | 0 = 0xFC00.
uint16_t pixel565(const uint8_t* rgb)
{
    return static_cast<uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | (rgb[2] >> 3));
}

// The byte of a display channel within a pixel.
int32_t byte_of(int16_t shift)
{
    // A shift of 16 means byte 2; a negative shift counts as byte 0.
    return shift < 0 ? 0 : shift / 8;
}

} // namespace

void DLG_FillLogoBitmap(const uint8_t* pixels, RBM* bitmap)
{
    if (!pixels || !bitmap || RBM_LockBitmaps(nullptr, bitmap) == 2)
        return;
    const DisplayRecord* display = gDisplay;
    const int32_t width = std::min<int32_t>(bitmap->width, kLogoSide);
    const int32_t height = std::min<int32_t>(bitmap->height, kLogoSide);
    const int32_t bytes = bitmap->bytesPerPixel;
    if (bitmap->pixels && display && (bytes == 2 || bytes == 3 || bytes == 4)) {
        const int32_t red = byte_of(display->redShift);
        const int32_t green = byte_of(display->greenShift);
        const int32_t blue = byte_of(display->blueShift);
        for (int32_t r = 0; r < height; ++r) {
            uint8_t* row = RBM_Row(bitmap, r);
            const uint8_t* from = pixels + static_cast<size_t>(r) * kLogoSide * 3;
            for (int32_t c = 0; c < width; ++c, from += 3) {
                uint8_t* to = row + static_cast<size_t>(c) * bytes;
                if (bytes == 2) {
                    const uint16_t value = pixel565(from);
                    std::memcpy(to, &value, 2);
                    continue;
                }
                // The three channel writes cover only three of the four bytes, so the pixel is
                // cleared first.
                if (bytes == 4)
                    std::memset(to, 0, 4);
                to[red] = from[0];
                to[green] = from[1];
                to[blue] = from[2];
            }
        }
        if (bytes == 2)
            RBM_Convert565(bitmap, 0);
    }
    RBM_UnlockBitmaps(nullptr, bitmap);
    RBM_MarkDirty(bitmap, 0, 0, bitmap->width, bitmap->height);
}

void RBM_BuildLogoTexture()
{
    // Any size but 49152 bytes counts as no logo, which also keeps the fill from reading past the
    // picture's end.
    if (gLogoPicture.size() != static_cast<size_t>(kLogoBytes)) {
        R3D_EnsureTextureSlot(kLogoTextureSlot);
        return;
    }
    RBM* texture = R3D_LockTexture(kLogoTextureSlot, 1);
    if (!texture)
        return;
    // The texture's channels lie where its format puts them, which need not be where the screen's do.
    R3D_UseTextureLayout(R3D_SlotTextureFormat(kLogoTextureSlot));
    DLG_FillLogoBitmap(gLogoPicture.data(), texture);
    R3D_RestoreScreenLayout();
    if (texture->flags & RBMF_MIPMAP)
        RBM_FillMipLevels(texture);
    R3D_LockTexture(kLogoTextureSlot, 0);
}

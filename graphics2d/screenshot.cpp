#include "graphics2d/screenshot.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/display.h"
#include "graphics2d/pixel_access.h"
#include "system/services.h"

int32_t gScreenshotNumber = 0;

namespace {

constexpr ChannelLayout kLayout555 = {{10, 5, 0}, {5, 5, 5}};
constexpr uint32_t kMapEntryBytes = 3;
constexpr uint32_t kMaxMapEntries = 0xffff;

// Bytes per pixel of the formats a TGA file can hold as they are; 0 for the others (bit planes, or a
// record whose pixel size disagrees with its format).
int32_t tga_pixel_bytes(const RBM* bitmap)
{
    static constexpr int32_t kBytes[] = {1, 2, 3, 4, 0}; // by format row: 8, 16, 24, 32, planar
    const int32_t bytes = kBytes[RBM_FormatRow(bitmap)];
    return bytes == bitmap->bytesPerPixel ? bytes : 0;
}

// The palette an 8-bit bitmap's pens stand for: its own, or the screen's for a view, whose short record
// has no palette field.
const RBMPalette* pen_palette(const RBM* bitmap)
{
    if (!RBM_IsView(bitmap))
        return bitmap->palette;
    const RBM* screen = RBM_ScreenBitmap();
    return screen && !RBM_IsView(screen) ? screen->palette : nullptr;
}

uint32_t map_entries(const RBM* bitmap)
{
    if (bitmap->penCount <= 0)
        return 0;
    const uint32_t pens = static_cast<uint32_t>(bitmap->penCount);
    return pens < kMaxMapEntries ? pens : kMaxMapEntries;
}

void put_header(uint8_t* out, const RBM* bitmap, int32_t pixelBytes)
{
    const bool mapped = pixelBytes == 1;
    std::memset(out, 0, kTgaHeaderSize);
    out[1] = mapped ? 1 : 0;
    out[2] = mapped ? TGA_COLOURMAPPED : TGA_TRUECOLOUR;
    SYS_PutLE16(out + 5, static_cast<uint16_t>(map_entries(bitmap)));
    out[7] = kTgaMapEntryBits;
    SYS_PutLE16(out + 12, static_cast<uint16_t>(bitmap->width));
    SYS_PutLE16(out + 14, static_cast<uint16_t>(bitmap->height));
    out[16] = static_cast<uint8_t>(8 * pixelBytes);
    out[17] = TGA_TOPDOWN;
}

// One map entry per pen: blue, green, red, the top 8 bits of each palette channel; pens the palette does
// not hold are black.
void put_colour_map(uint8_t* out, const RBM* bitmap, uint32_t entries)
{
    const RBMPalette* palette = pen_palette(bitmap);
    const uint32_t known = palette ? RBM_PaletteCount(palette) : 0;
    for (uint32_t pen = 0; pen < entries; ++pen, out += kMapEntryBytes) {
        if (pen >= known) {
            out[0] = out[1] = out[2] = 0;
            continue;
        }
        const uint32_t* entry = RBM_PaletteEntry(palette, pen);
        out[0] = static_cast<uint8_t>(entry[2] >> 24);
        out[1] = static_cast<uint8_t>(entry[1] >> 24);
        out[2] = static_cast<uint8_t>(entry[0] >> 24);
    }
}

// The top five bits of each channel of a 16-bit pixel in the given layout, as a 5-5-5 word.
uint16_t to_555(uint16_t pixel, const ChannelLayout& layout)
{
    uint32_t value = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t width = layout.width[c];
        if (width <= 0 || width > 16)
            continue;
        uint32_t v = (static_cast<uint32_t>(pixel) >> (layout.shift[c] & 15)) & ((1u << width) - 1u);
        v = width >= 5 ? v >> (width - 5) : v << (5 - width);
        value |= v << kLayout555.shift[c];
    }
    return static_cast<uint16_t>(value);
}

// The rows from the top, each the width of pixels; 16-bit pixels of any other layout become 5-5-5.
void put_rows(uint8_t* out, const RBM* bitmap, int32_t pixelBytes)
{
    const size_t rowBytes = static_cast<size_t>(bitmap->width) * static_cast<size_t>(pixelBytes);
    const ChannelLayout layout = RBM_DisplayChannels(16);
    const bool convert = pixelBytes == 2 && std::memcmp(&layout, &kLayout555, sizeof layout) != 0;
    for (int32_t y = 0; y < bitmap->height; ++y, out += rowBytes) {
        const uint8_t* row = RBM_Row(bitmap, y);
        if (!convert) {
            std::memcpy(out, row, rowBytes);
            continue;
        }
        for (int32_t x = 0; x < bitmap->width; ++x) {
            uint16_t pixel;
            std::memcpy(&pixel, row + 2 * x, 2);
            pixel = to_555(pixel, layout);
            std::memcpy(out + 2 * x, &pixel, 2);
        }
    }
}

} // namespace

int32_t D_SaveTGAScreenshot(RBM* bitmap, const char* name)
{
    if (!bitmap || !name || bitmap->width <= 0 || bitmap->height <= 0)
        return 0;
    const int32_t pixelBytes = tga_pixel_bytes(bitmap);
    if (!pixelBytes)
        return 0;
    const uint32_t entries = pixelBytes == 1 ? map_entries(bitmap) : 0;
    const uint64_t pixels = static_cast<uint64_t>(bitmap->width) * static_cast<uint64_t>(bitmap->height)
        * static_cast<uint64_t>(pixelBytes);
    const uint64_t size = kTgaHeaderSize + static_cast<uint64_t>(entries) * kMapEntryBytes + pixels;
    if (size > UINT32_MAX)
        return 0;
    auto* file = static_cast<uint8_t*>(SYS_AllocMem(static_cast<uint32_t>(size), 0));
    if (!file)
        return 0;
    put_header(file, bitmap, pixelBytes);
    put_colour_map(file + kTgaHeaderSize, bitmap, entries);

    // A bitmap the caller holds locked stays locked; one locked here is unlocked again.
    const bool wasLocked = bitmap->pixels != nullptr;
    int32_t written = 0;
    if (RBM_LockBitmaps(nullptr, bitmap) != 2 && bitmap->pixels) {
        put_rows(file + kTgaHeaderSize + entries * kMapEntryBytes, bitmap, pixelBytes);
        if (!wasLocked)
            RBM_UnlockBitmaps(nullptr, bitmap);
        written = SYS_SaveFile(file, static_cast<uint32_t>(size), name);
    }
    SYS_FreeMem(file, static_cast<uint32_t>(size));
    return written;
}

const char* SYS_CapturePattern()
{
    if (!gSystemBase || !gSystemBase->description)
        return nullptr;
    const char* pattern = gSystemBase->description->patterns[PAT_CAPTURE];
    return SYS_IsSafeCapturePattern(pattern) ? pattern : nullptr;
}

int32_t SYS_FormatScreenshotName(char* name, size_t size, int32_t number)
{
    const char* pattern = SYS_CapturePattern();
    if (!pattern || !name || size == 0)
        return 0;
    // The pattern holds exactly one decimal conversion and otherwise only "%%" (SYS_IsSafeCapturePattern).
    const int length = std::snprintf(name, size, pattern, number);
    return length >= 0 && static_cast<size_t>(length) < size ? 1 : 0;
}

int32_t SYS_SaveScreenshot(RBM* bitmap)
{
    if (!SYS_CapturePattern())
        return 1;
    SystemBase* base = gSystemBase;
    ++base->screenshotCounter;
    char name[kScreenshotNameSize];
    if (gScreenshotNumber != 0) {
        const int32_t number = gScreenshotNumber;
        base->screenshotCounter = static_cast<uint32_t>(number) + 1u;
        gScreenshotNumber = 0;
        return SYS_FormatScreenshotName(name, sizeof name, number) ? D_SaveTGAScreenshot(bitmap, name) : 0;
    }
    // The counter passes the numbers of the pictures already there (an earlier run's, or those a script
    // named), so that a screenshot never replaces another.
    for (;;) {
        const int32_t number = static_cast<int32_t>(base->screenshotCounter);
        if (!SYS_FormatScreenshotName(name, sizeof name, number))
            return 0;
        if (number <= 0 || number == INT32_MAX || SYS_GetFileSize(name) == 0)
            break;
        ++base->screenshotCounter;
    }
    return D_SaveTGAScreenshot(bitmap, name);
}

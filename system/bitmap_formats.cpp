#include "system/bitmap_formats.h"

#include "system/system_base.h"

int32_t gDisplayDoubleBuffered = 0;

namespace {
// Flag words of the bitmap code (chunky pixels with a palette block of their own, and more).
constexpr uint32_t kPictureFormat = 0x80002C;
constexpr uint32_t kFontFormat = 0x800000;
constexpr uint32_t kFourthFormat = 0x800834;
constexpr uint32_t kFifthFormat = 0x800830;
constexpr uint32_t kScreenBufferFormat = 0x81002C;
constexpr uint32_t kSeventhFormat = 0x810024;
// A stored mark of the off-screen buffers made before a double-buffered screen exists; the bitmap
// code does not interpret it.
constexpr uint32_t kSingleBufferMark = 0x40;
} // namespace

void R3D_SetDefaultFormats()
{
    uint32_t* words = gSystemBase->bitmapFlags;
    uint32_t base = words[BMW_BASE];
    words[BMW_PICTURE] = base | kPictureFormat;
    words[BMW_FONT] = kFontFormat;
    words[BMW_FOURTH] = base | kFourthFormat;
    words[BMW_FIFTH] = kFifthFormat;
    words[BMW_SCREEN_BUFFER] = base | kScreenBufferFormat | (gDisplayDoubleBuffered ? 0 : kSingleBufferMark);
    words[BMW_SEVENTH] = base | kSeventhFormat;
}

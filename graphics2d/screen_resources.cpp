#include "graphics2d/screen_resources.h"

#include <cstdio>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/blit_scaled.h"
#include "graphics2d/display.h"
#include "graphics2d/fonts.h"
#include "graphics2d/image_loader.h"
#include "graphics2d/pens.h"
#include "graphics2d/present.h"
#include "system/services.h"

RBM* gScreenBuffers[kScreenBuffers] = {nullptr, nullptr, nullptr, nullptr};
RBM* gBorderBitmap = nullptr;

namespace {

// The two pictures by the screen's depth: palette screens of 8 bits or fewer, and true-colour ones.
struct ScreenPicture {
    const char* palette;
    const char* trueColour;
};
constexpr ScreenPicture kLoadingPicture = {"h256/loading.pck", "true/load640.jpg"};
constexpr ScreenPicture kBorderPicture = {"h256/border.pck", "true/border.jpg"};

constexpr int32_t kPaletteScreenDepth = 8;
constexpr uint32_t kCountBuffers
    = 0x20; // GUI_ScreenBufferCount: count both buffers of a double-buffered screen

// 1 while the buffer entries 0 and 1 are off-screen bitmaps of our own (a single-buffered screen).
bool buffersOwned = false;

int32_t screen_depth()
{
    return gDisplay && gDisplay->visible ? gDisplay->visible->depth : 0;
}

// The pictures' load flags: the picture word of the settings with the depth bits of the screen's depth.
uint32_t picture_flags(int32_t depth)
{
    uint32_t flags = gSystemBase ? gSystemBase->bitmapFlags[BMW_PICTURE] : 0;
    flags &= ~RBMF_DEPTHFLAGS;
    if (depth < 24)
        return flags | RBMF_16BIT;
    if (depth < 32)
        return flags | RBMF_24BIT;
    return flags | RBMF_32BIT;
}

RBM* load_screen_picture(const ScreenPicture& picture, int32_t depth)
{
    const char* pattern = gSystemBase && gSystemBase->description
        ? gSystemBase->description->patterns[PAT_PICTURE]
        : gSystemDescription.patterns[PAT_PICTURE];
    char name[260];
    std::snprintf(
        name, sizeof name, pattern, depth <= kPaletteScreenDepth ? picture.palette : picture.trueColour);
    return RBM_LoadImage(name, picture_flags(depth));
}

void make_squares()
{
    if (!gDisplay || gDisplay->squares)
        return;
    // Without the table the searches square the differences themselves.
    auto* squares = static_cast<uint32_t*>(SYS_AllocMem(kSquaresEntries * sizeof(uint32_t), 0));
    if (!squares)
        return;
    for (uint32_t i = 0; i < kSquaresEntries; ++i)
        squares[i] = i * i;
    gDisplay->squares = squares;
}

// Stretched over the whole back bitmap and presented twice, so that both buffers show it; then freed.
void show_loading_picture(int32_t depth)
{
    RBM* screen = gDisplay->back ? gDisplay->back : gDisplay->visible;
    RBM* picture = load_screen_picture(kLoadingPicture, depth);
    if (!picture)
        return;
    RBM_BlitScaled(picture, screen, 0, 0, static_cast<int16_t>(picture->width - 1),
        static_cast<int16_t>(picture->height - 1), 0, 0, static_cast<int16_t>(screen->width - 1),
        static_cast<int16_t>(screen->height - 1));
    GUI_RefreshScreen();
    GUI_RefreshScreen();
    RBM_FreeBitmap(picture);
}

// Entries 0 and 1 freed when they are our own off-screen bitmaps, and cleared.
void free_buffers()
{
    if (buffersOwned) {
        RBM_FreeBitmap(gScreenBuffers[0]);
        RBM_FreeBitmap(gScreenBuffers[1]);
        buffersOwned = false;
    }
    gScreenBuffers[0] = nullptr;
    gScreenBuffers[1] = nullptr;
}

bool fill_screen_buffers()
{
    free_buffers();
    if (!gDisplay)
        return true;
    // Every double-buffered count (2 or 4) holds the back bitmap and the visible bitmap, then none.
    if (gDisplay->flags & VIDEO_DOUBLE) {
        gScreenBuffers[0] = gDisplay->back;
        gScreenBuffers[1] = gDisplay->visible;
        return true;
    }
    if (!gDisplay->visible)
        return true;
    const uint32_t flags = gSystemBase ? gSystemBase->bitmapFlags[BMW_SCREEN_BUFFER] : 0;
    const int32_t count = GUI_ScreenBufferCount(0);
    buffersOwned = true;
    for (int32_t i = 0; i < count; ++i) {
        gScreenBuffers[i] = RBM_AllocBitmap(gDisplay->width, gDisplay->height, gDisplay->depth, flags);
        if (!gScreenBuffers[i])
            return false;
    }
    return true;
}

} // namespace

int32_t GUI_ScreenBufferCount(uint32_t flags)
{
    const uint32_t display = gDisplay ? gDisplay->flags : 0;
    const bool second = display & VIDF_3;
    if ((display & VIDEO_DOUBLE) && (flags & kCountBuffers))
        return second ? 4 : 2;
    return second ? 2 : 1;
}

int32_t GUI_InitScreenResources()
{
    make_squares();
    const int32_t depth = screen_depth();
    if (depth > 0) {
        show_loading_picture(depth);
        gBorderBitmap = load_screen_picture(kBorderPicture, depth);
    }
    if (!GUI_OpenSystemFonts())
        return 0;
    if (!fill_screen_buffers())
        return 0;
    GUI_InitPens();
    return 1;
}

void GUI_FreeScreenResources()
{
    free_buffers();
    GUI_CloseSystemFonts();
    RBM_FreeBitmap(gBorderBitmap);
    gBorderBitmap = nullptr;
}

#include "graphics2d/present.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/display.h"
#include "graphics2d/fills.h"
#include "graphics2d/hooks.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/text.h"
#include "platform/d3d/d3d.h"
#include "script/services.h"
#include "system/services.h"

namespace {

constexpr uint32_t kSceneZBuffer = 0x4;
constexpr uint32_t kSceneClearTarget = 0x10;
constexpr uint32_t kSceneClearDepth = 0x20;
constexpr uint32_t kD3DZBuffer = 0x400;
constexpr int16_t kClearViewports = 2; // the viewport clear for the next frame, the only kind in use

// The statistics box: as wide as the visible bitmap less a margin at the right, two lines of text.
constexpr int16_t kStatsRightMargin = 100;
constexpr int16_t kStatsBoxHeight = 20;
constexpr int16_t kStatsLineStep = 10;
constexpr uint32_t kStatsTextStyle = 1;

uint32_t gLastStatsTime = 0;
uint32_t gLastAllocCount = 0;
// The palette last searched for the statistics' white pen, and the pen found in it.
const RBMPalette* gWhitePalette = nullptr;
int16_t gWhitePen = 0;

// The window copy: the back bitmap onto the client area, cut to the smaller size unless asked not to.
int32_t copy_into_window()
{
    // The visible bitmap's size; while it has none (the screen's opening presents once before it can
    // attach the visible bitmap), the size the screen was opened with.
    const RBM* visible = gDisplay->visible;
    const bool sized = visible && visible->width > 0;
    DDRect source
        = {0, 0, sized ? visible->width : gDisplay->width, sized ? visible->height : gDisplay->height};
    DDRect window = {0, 0, 0, 0};
    RBM_GetWindowRect(&window);
    if (!(gDisplay->flags & VIDEO_NOSIZEMATCH)) {
        int32_t w = std::min(source.right - source.left, window.right - window.left);
        int32_t h = std::min(source.bottom - source.top, window.bottom - window.top);
        source.right = source.left + w;
        source.bottom = source.top + h;
        window.right = window.left + w;
        window.bottom = window.top + h;
    }
    for (int32_t restores = 0;; ++restores) {
        DDResult r = gDDraw->blt(gPrimarySurface, &window, gBackSurface, &source);
        if (r == DD_OK)
            return 1;
        gScriptError = 1;
        // A lost surface: every surface is restored, the texture cache emptied, and the copy made again, a
        // bounded number of times.
        if (r != DDERR_SURFACELOST || restores >= kMaxRestores || !gDirectDraw
            || gDDraw->restoreAll(gDirectDraw) != DD_OK)
            return 0;
        GUI_MarkTextureCacheEmpty();
    }
}

int32_t flip_full_screen()
{
    for (int32_t tries = 0; tries < kStillDrawingRetries; ++tries) {
        DDResult r = gDDraw->flip(gPrimarySurface);
        if (r == DD_OK)
            return 1;
        if (r == DDERR_WASSTILLDRAWING)
            continue;
        if (r == DDERR_SURFACELOST && RBM_LockBitmaps(gDisplay->visible, nullptr) != 2)
            RBM_UnlockBitmaps(gDisplay->visible, nullptr); // the lock restored it; this frame is skipped
        return 0;
    }
    return 0;
}

// The pen nearest to white in the palette, found again only when the palette block changes.
int16_t white_pen(const RBM* bitmap)
{
    const RBMPalette* palette = RBM_IsView(bitmap) ? nullptr : bitmap->palette;
    if (!palette)
        return 0;
    if (palette != gWhitePalette) {
        gWhitePen
            = static_cast<int16_t>(RBM_NearestPen(palette, 0, RBM_PaletteCount256(palette), 255, 255, 255));
        gWhitePalette = palette;
    }
    return gWhitePen;
}

// The box at the top left of the visible bitmap, and both statistics lines in it in white.
void draw_overlay(const char (&lines)[2][kStatisticsLineLength])
{
    RBM* visible = gDisplay->visible;
    const GUIFont* font = gDisplay->defaultFont;
    if (!visible || !font)
        return;
    const auto right = static_cast<int16_t>(visible->width - kStatsRightMargin);
    RBM_RectFill(visible, 0, 0, right, kStatsBoxHeight, 0);
    const int16_t pen = white_pen(visible);
    GUI_DrawText(font, visible, lines[0], 0, 0, right, pen, kStatsTextStyle);
    GUI_DrawText(font, visible, lines[1], 0, kStatsLineStep, right, pen, kStatsTextStyle);
}

void clear_scene_viewport(D3DViewport* viewport, uint32_t sceneFlags, const int32_t fraction[4], bool zbuffer)
{
    GUI_ClearSceneViewport(viewport, sceneFlags, fraction, zbuffer);
}

int32_t scale_fraction(int32_t fraction, int32_t size)
{
    return static_cast<int32_t>((static_cast<int64_t>(fraction) * size + 0x8000) >> 16);
}

} // namespace

int32_t GUI_FlipScreen()
{
    if (!gDisplay || !gPrimarySurface || !gBackSurface)
        return 0;
    if ((gDisplay->flags & VIDEO_WINDOWED) && !(gDisplay->flags & VIDEO_OVERLAY))
        return copy_into_window();
    return flip_full_screen();
}

void GUI_ClearSceneViewport(
    D3DViewport* viewport, uint32_t sceneFlags, const int32_t fraction[4], bool zbuffer)
{
    if (!viewport || !gDisplay)
        return;
    uint32_t clear = (sceneFlags & kSceneClearTarget) ? D3DCLEAR_TARGET : 0;
    bool zWanted = gSystemBase && (gSystemBase->d3dFlags & kD3DZBuffer);
    if ((sceneFlags & kSceneZBuffer) && (sceneFlags & kSceneClearDepth) && zWanted && zbuffer)
        clear |= D3DCLEAR_ZBUFFER;
    if (!clear)
        return;
    int32_t w = gDisplay->width, h = gDisplay->height;
    D3DRect rect = {scale_fraction(fraction[0], w), scale_fraction(fraction[1], h),
        scale_fraction(fraction[2], w), scale_fraction(fraction[3], h)};
    // White on purpose: what no scene draws over shows as white.
    gD3D->clear2(viewport, 1, &rect, clear, 0xFFFFFFFF, 1.0f, 1);
}

void GUI_ClearBuffers(int16_t kind)
{
    if (kind == kClearViewports && gGraphicsHooks.forEachSceneViewport)
        gGraphicsHooks.forEachSceneViewport(clear_scene_viewport);
}

void GUI_DrawStatsLine()
{
    if (!gSystemBase)
        return;
    char(&lines)[2][kStatisticsLineLength] = gSystemBase->statisticsLines;
    if (gSystemBase->runFlags2 & RUN2_STATISTICS) {
        uint32_t now = SYS_GetMilliSec();
        if (now != gLastStatsTime) {
            char text[kStatisticsLineLength];
            std::snprintf(text, sizeof text, "%3.3f fps, %3.3f MB, %d Allocs ,Warp: %d",
                1000.0 / static_cast<double>(now - gLastStatsTime),
                static_cast<double>(gAllocatedBytes) / (1 << 20),
                static_cast<int>(gAllocCount - gLastAllocCount), gSystemBase->timeWarpDisplay);
            gLastAllocCount = gAllocCount;
            // Appends stop at the line's end.
            size_t used = strnlen(lines[0], kStatisticsLineLength - 1);
            std::snprintf(lines[0] + used, kStatisticsLineLength - used, "%s", text);
            if (gDisplay)
                draw_overlay(lines);
        }
        gLastStatsTime = now;
    } else if ((gSystemBase->d3dFlags & D3DF_COMPATIBILITY) && gDisplay && gDisplay->visible) {
        RBM_RectFill(gDisplay->visible, 0, 0, 1, 1, 0);
    }
    lines[0][0] = '\0';
    lines[1][0] = '\0';
}

void GUI_RefreshScreen()
{
    if (!gDisplay || (gDisplay->flags & VIDEO_NONE))
        return;
    int32_t shown = GUI_FlipScreen();
    gDisplay->flags ^= VIDEO_TOGGLE;
    if ((gDisplay->flags & VIDEO_ASKED40) && gSystemBase && (gSystemBase->d3dFlags & kD3DZBuffer))
        GUI_ClearBuffers(kClearViewports);
    GUI_DrawStatsLine();
    if (shown)
        gDDraw->show(gDirectDraw);
}

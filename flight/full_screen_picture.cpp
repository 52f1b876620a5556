// Pictures shown over the whole screen for some seconds, the requested screenshot and the effect lists.

#include <cstdio>
#include <cstring>

#include "engine3d/services.h"
#include "flight/front_end.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "system/services.h"

// Shows a named picture over the whole screen, blocking until its time is up or a mouse button is
// down, and serves a pending screenshot request. The display depth decides both the file that
// FE_PictureFileName names and the bitmap flags from FE_PictureFlags, so the two must be given the
// same depth.
int32_t gScreenshotRequest = 0;

namespace {
constexpr int32_t kPaletteDepth = 8;

// A picture name stays inside the data tree: no absolute name, no drive and no ".." step.
bool safe_picture_name(const char* name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':'))
        return false;
    // Refuses two dots in a row anywhere, so a name such as "a..b" is turned down as well.
    for (const char* p = name; *p; ++p)
        if (p[0] == '.' && p[1] == '.')
            return false;
    return true;
}

bool mouse_held()
{
    return gInputBase && (gInputBase->leftDown || gInputBase->rightDown);
}
} // namespace

uint32_t FE_PictureFlags(int32_t depth)
{
    uint32_t flags = gSystemBase ? gSystemBase->bitmapFlags[BMW_PICTURE] : 0;
    if (depth <= kPaletteDepth)
        return flags;
    // The old depth flags are cleared first so that exactly one depth is requested: 15 and 16 give
    // 16 bits, 24 gives 24, and 32 gives 32.
    flags &= ~RBMF_DEPTHFLAGS;
    return flags | (depth < 24 ? RBMF_16BIT : depth < 32 ? RBMF_24BIT : RBMF_32BIT);
}

int32_t FE_PictureFileName(const char* name, int32_t depth, char* out, size_t size)
{
    if (!safe_picture_name(name))
        return 0;
    char file[96];
    const int n
        = std::snprintf(file, sizeof file, depth <= kPaletteDepth ? "h256/%s.pck" : "true/%s.jpg", name);
    // snprintf returns the length it needed, so a cut name counts as a failure. The 96 bytes leave
    // 86 characters for the name itself.
    if (n < 0 || static_cast<size_t>(n) >= sizeof file)
        return 0;
    const char* pattern = gSystemBase && gSystemBase->description
        ? gSystemBase->description->patterns[PAT_PICTURE]
        : gSystemDescription.patterns[PAT_PICTURE];
    // The pattern is used as the format and receives one string. With "%s", the name "sun" at
    // depth 16 becomes "true/sun.jpg".
    const int m = std::snprintf(out, size, pattern ? pattern : "%s", file);
    return m >= 0 && static_cast<size_t>(m) < size ? 1 : 0;
}

// Returns 1 once the picture has been shown and 0 if the name is refused or the file does not
// load.
int32_t P_ViewRBMFullscreen(const char* name, int32_t seconds)
{
    RBM* screen = gScreenBuffers[0];
    const int32_t depth = gDisplay && gDisplay->visible ? gDisplay->visible->depth : 16;
    char file[260];
    if (!FE_PictureFileName(name, depth, file, sizeof file)) {
        std::fprintf(stderr, "The picture name \"%.49s\" leaves the data folder\n", name ? name : "");
        return 0;
    }
    RBM* picture = RBM_LoadImage(file, FE_PictureFlags(depth));
    if (!picture) {
        std::fprintf(stderr, "The picture %s does not load\n", file);
        return 0;
    }
    for (int pass = 0; pass < 2 && screen; ++pass) { // both display buffers show it
        RBM_BlitScaled(picture, screen, 0, 0, static_cast<int16_t>(picture->width - 1),
            static_cast<int16_t>(picture->height - 1), 0, 0, static_cast<int16_t>(screen->width - 1),
            static_cast<int16_t>(screen->height - 1));
        GUI_RefreshScreen();
    }
    // Brings the clock up to date before the start is taken, so loading and drawing do not shorten
    // the display time.
    SYS_ClockAdvance();
    const int32_t start = J3D_GameClock();
    // In 64 bits, as 3,000,000 seconds would already exceed 32 bits in milliseconds. With zero or
    // less there is no wait at all.
    const int64_t length = static_cast<int64_t>(seconds) * 1000;
    if (length > 0)
        while (!mouse_held()) {
            // Clock, input and messages must all be served here, or neither condition that ends
            // the loop could change.
            SYS_ClockAdvance();
            IN_Poll();
            SYS_PumpMessages();
            if (P_CmpTime(J3D_GameClock(), start) >= length)
                break;
        }
    RBM_FreeBitmap(picture);
    return 1;
}

int32_t FLY_ServeScreenshot()
{
    int32_t result = 0;
    if (gScreenshotRequest) {
        RBM* back = gDisplay && gDisplay->back ? gDisplay->back : gScreenBuffers[0];
        if (back)
            result = SYS_SaveScreenshot(back);
    }
    // Cleared even when saving failed or there was no buffer, so each request gets one attempt.
    gScreenshotRequest = 0;
    return result;
}

void FLY_FreeEffectLists()
{
    B3D_EmptyTimedLists();
}

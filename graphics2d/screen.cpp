/*
 * Turns a requested size, depth and set of video flags into a window, a device, its surfaces and
 * one or two bitmap records that wrap them. GUI_OpenScreen publishes the record in gDisplay first,
 * because the device search refuses to run without it, and then each layer calls the one below:
 * bitmaps, surfaces, device. The flags travel down by pointer and can come back changed, so the
 * record keeps the flags as they ended up. A step that fails mostly leaves its partial work in the
 * record or the device globals, and GUI_CloseScreen clears it away, skipping whatever is still
 * null.
 */
#include "graphics2d/screen.h"

#include <bit>
#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/bitmap_surface.h"
#include "graphics2d/display_devices.h"
#include "graphics2d/hooks.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/present.h"
#include "graphics2d/screen_resources.h"
#include "graphics2d/window_alignment.h"
#include "system/services.h"

// On this device layer a window's primary surface is its client area (origin 0, 0), the desktop takes the
// depth asked for (the mode is set in a window too, where it only chooses the pixel format), and there
// are no overlays or clippers.

namespace {

constexpr uint32_t kScreenBitmapFlags = RBMF_NOSURFACEREC | RBMF_OWNPALETTE | RBMF_NOMASK;

// The client area, or (0, 0, width, height) when it is larger than the screen.
void take_screen_rect(int16_t width, int16_t height)
{
    PlatRect outer, client;
    if (!gOs->getWindowRect(gMainWindow, &outer, &client))
        client = {0, 0, width, height};
    // Only the size of the client area is kept, moved to the origin: a client area from (100, 50)
    // to (740, 530) gives (0, 0, 640, 480).
    gScreenRect = {0, 0, client.right - client.left, client.bottom - client.top};
    if (gScreenRect.right > width || gScreenRect.bottom > height)
        gScreenRect = {0, 0, width, height};
}

// A window whose client area is width x height, keeping its position.
void place_window(int16_t width, int16_t height)
{
    PlatRect outer, client;
    if (!gOs->getWindowRect(gMainWindow, &outer, &client))
        return;
    // The frame's share of the window is outer size less client size. With an outer width of 648
    // and a client width of 640 the extra is 8, so a window at x = 100 asked for 800 pixels ends
    // at 908.
    int32_t extraW = (outer.right - outer.left) - (client.right - client.left);
    int32_t extraH = (outer.bottom - outer.top) - (client.bottom - client.top);
    PlatRect placed = {outer.left, outer.top, outer.left + width + extraW, outer.top + height + extraH};
    gOs->setWindowRect(gMainWindow, &placed);
}

void fill_black(DDSurface* surface, const DDRect* rect)
{
    if (surface)
        gDDraw->colorFill(surface, rect, 0);
}

// Both blocks are cleared, so a bitmap that fails at a later step holds null for whatever it has
// not been given, and free_screen_bitmap can test for that.
RBM* new_screen_bitmap()
{
    auto* bitmap = static_cast<RBM*>(SYS_AllocMem(kFullRecordSize, MEMF_CLEAR));
    if (!bitmap)
        return nullptr;
    bitmap->surface = static_cast<RBMSurface*>(SYS_AllocMem(sizeof(RBMSurface), MEMF_CLEAR));
    if (!bitmap->surface) {
        SYS_FreeMem(bitmap, kFullRecordSize);
        return nullptr;
    }
    bitmap->flags = kScreenBitmapFlags;
    return bitmap;
}

// The record goes last because every earlier step reads it. The sizes passed back must be those of
// the allocation, hence kFullRecordSize here and in new_screen_bitmap. The caller's pointer is
// cleared through the reference, so a second call does nothing.
void free_screen_bitmap(RBM*& bitmap)
{
    if (!bitmap)
        return;
    RBM_FreeBuffers(bitmap);
    if (bitmap->palette && bitmap->paletteSize)
        SYS_FreeMem(bitmap->palette, static_cast<uint32_t>(bitmap->paletteSize));
    RBM_SetName(bitmap, nullptr);
    RBM_FreeSurfaceRecord(bitmap);
    SYS_FreeMem(bitmap, kFullRecordSize);
    bitmap = nullptr;
}

// The true-colour palette block, the pen-table kind, the name and the side buffers of a screen bitmap.
bool finish_screen_bitmap(RBM* bitmap, const char* name, bool visible)
{
    // A bitmap without RBMF_16BIT gets the 24-bit kinds, so the surface must be attached before
    // this runs.
    bool sixteen = bitmap->flags & RBMF_16BIT;
    uint32_t pens = sixteen ? RBMF_PENS16 : RBMF_PENS24;
    if (!RBM_AllocPalette(bitmap, 256, RBMP_TRUECOLOUR | (sixteen ? RBMP_16BIT : RBMP_24BIT)))
        return false;
    bitmap->flags |= pens;
    // Only the visible bitmap sets the system-wide base format, so that happens once per opening
    // even with two screen bitmaps.
    if (visible && gSystemBase) {
        gSystemBase->bitmapFlags[BMW_BASE] = pens;
        R3D_SetDefaultFormats();
    }
    RBM_SetName(bitmap, name);
    bitmap->flags |= RBMF_ROWTABLES;
    return RBM_InitBuffers(bitmap) != 0;
}

bool has_gamma(DDDisplay* display)
{
    DDCaps caps;
    return gDDraw->getCaps(display, &caps, nullptr) == DD_OK && (caps.caps2 & DDCAPS2_PRIMARYGAMMA);
}

void set_up_gamma()
{
    // The flag becomes true only once gSavedGammaRamp holds the device's own ramp, since
    // GUI_ReleaseDirectDraw writes that ramp back whenever the flag is set.
    gGammaControl = false;
    if (!has_gamma(gDirectDraw) || gDDraw->getGammaRamp(gDirectDraw, &gSavedGammaRamp) != DD_OK)
        return;
    gGammaControl = true;
    DDGammaRamp wanted;
    std::memcpy(wanted.red, gGammaRamp[0], sizeof wanted.red);
    std::memcpy(wanted.green, gGammaRamp[1], sizeof wanted.green);
    std::memcpy(wanted.blue, gGammaRamp[2], sizeof wanted.blue);
    // The wanted ramp is set when its last red entry is not 0; else it becomes the device's.
    if (gGammaRamp[0][255] != 0 && gDDraw->setGammaRamp(gDirectDraw, &wanted) == DD_OK)
        return;
    // Also reached when the device refuses the wanted ramp, so gGammaRamp then holds the ramp read
    // from the device.
    std::memcpy(gGammaRamp[0], gSavedGammaRamp.red, sizeof gSavedGammaRamp.red);
    std::memcpy(gGammaRamp[1], gSavedGammaRamp.green, sizeof gSavedGammaRamp.green);
    std::memcpy(gGammaRamp[2], gSavedGammaRamp.blue, sizeof gSavedGammaRamp.blue);
}

// Needs gDirectDraw open and gScreenRect set. On false, whatever was created stays in the globals,
// and GUI_CreateScreenSurfaces releases it with the device.
bool create_surfaces(int16_t width, int16_t height, int16_t depth, uint32_t flags)
{
    bool windowed = flags & VIDEO_WINDOWED;
    bool doubled = flags & VIDEO_DOUBLE;
    uint32_t level = windowed ? DDSCL_NORMAL : DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE;
    // The cooperative level comes first because a full-screen mode change needs exclusive access.
    if (gDDraw->setCooperativeLevel(gDirectDraw, gMainWindow, level) != DD_OK
        || gDDraw->setDisplayMode(gDirectDraw, width, height, depth) != DD_OK)
        return false;
    DDSurfaceDesc d = {};
    d.caps = DDSCAPS_PRIMARYSURFACE;
    // A full-screen double-buffered primary is created as a flip chain with one back buffer, which
    // is fetched below as an attached surface. A window cannot flip, so its back buffer is a
    // separate off-screen surface of the requested size.
    if (!windowed && doubled) {
        d.caps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        d.backBufferCount = 1;
    }
    if (flags & VIDEO_DIRECT3D)
        d.caps |= DDSCAPS_3DDEVICE;
    if (gDDraw->createSurface(gDirectDraw, &d, &gPrimarySurface) != DD_OK)
        return false;
    DDRect under = {gScreenRect.left, gScreenRect.top, gScreenRect.right, gScreenRect.bottom};
    fill_black(gPrimarySurface, &under);
    set_up_gamma();
    if (!doubled)
        return true;
    if (!windowed) {
        if (gDDraw->getAttachedSurface(gPrimarySurface, DDSCAPS_BACKBUFFER, &gBackSurface) != DD_OK)
            return false;
    } else {
        DDSurfaceDesc b = {};
        b.width = width;
        b.height = height;
        b.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        if (gDDraw->createSurface(gDirectDraw, &b, &gBackSurface) != DD_OK)
            return false;
    }
    fill_black(gBackSurface, nullptr);
    return true;
}

} // namespace

int32_t GUI_AnalysePixelFormat(const RBM* bitmap, uint32_t masks[4], int16_t widths[4], int16_t shifts[4])
{
    const DDSurface* surface = bitmap->surface ? static_cast<DDSurface*>(bitmap->surface->surface) : nullptr;
    DDSurfaceDesc desc;
    if (bitmap->depth <= 8 || !surface
        || gDDraw->getSurfaceDesc(const_cast<DDSurface*>(surface), &desc) != DD_OK
        || !(desc.format.flags & DDPF_RGB))
        return 0;
    const uint32_t all[4]
        = {desc.format.redMask, desc.format.greenMask, desc.format.blueMask, desc.format.alphaMask};
    for (int c = 0; c < 4; ++c) {
        masks[c] = all[c];
        // An empty mask must not reach the shift below: countr_zero would give 32, and shifting a
        // 32-bit value by 32 is undefined.
        if (!all[c]) {
            widths[c] = shifts[c] = -1;
            continue;
        }
        // For a green mask of 0x07E0 the lowest set bit is bit 5, so the shift is 5; moved down,
        // the mask is 0x3F, whose six ones give a width of 6.
        shifts[c] = static_cast<int16_t>(std::countr_zero(all[c]));
        // The run of set bits from the lowest one up to the first clear bit.
        widths[c] = static_cast<int16_t>(std::countr_one(all[c] >> shifts[c]));
    }
    return 1;
}

int32_t GUI_OpenDirectDraw(int32_t index, uint32_t* flags, DDDisplay** out)
{
    if (!out || !gDisplay)
        return 0;
    *out = nullptr;
    // The device table is filled on first use, so the count is read only after this.
    if (gDisplay->deviceCount == 0)
        GUI_EnumDisplayDevices();
    int32_t count = gDisplay->deviceCount;
    if (count == 0)
        return 0;
    auto can_window
        = [](const DisplayDevice& d) { return d.info->driverCaps.caps2 & DDCAPS2_CANRENDERWINDOWED; };
    // A stored device index that no longer names a device is taken as no choice.
    if (index >= count)
        index = gDisplayDeviceIndex = -1;
    // Dropping the windowed flag changes the caller's flags too, which is why
    // GUI_CreateScreenSurfaces reads them again after this call.
    if ((*flags & VIDEO_WINDOWED) && gDisplayDeviceIndex >= 0 && gDisplayDeviceIndex < count
        && !can_window(gDisplay->devices[gDisplayDeviceIndex]))
        *flags &= ~VIDEO_WINDOWED;
    // An explicit index is final: if that device cannot be created, the call fails without trying
    // another.
    if (index >= 0)
        return gDDraw->create(&gDisplay->devices[index].info->guid, out) == DD_OK ? 1 : 0;
    // With several devices the search leaves out entry 0, so three devices means trying 1 and 2; a
    // lone device is tried itself.
    for (int32_t i = count > 1 ? 1 : 0; i < count; ++i) {
        const DisplayDevice& device = gDisplay->devices[i];
        // A device gives way to its direct successor when that one has more video memory. With 16
        // MB at entry 1 and 32 MB at entry 2, entry 1 is passed over; equal sizes do not skip, and
        // the last entry has no successor to lose to.
        if (i + 1 < count
            && device.info->driverCaps.vidMemTotal < gDisplay->devices[i + 1].info->driverCaps.vidMemTotal)
            continue;
        DDDisplay* candidate = nullptr;
        if (gDDraw->create(&device.info->guid, &candidate) != DD_OK)
            continue;
        if ((*flags & VIDEO_WINDOWED) && !can_window(device)) {
            gDDraw->release(candidate);
            continue;
        }
        if (!(device.info->driverCaps.caps & DDCAPS_3D)) {
            gDisplayDeviceIndex = -1;
            gDDraw->release(candidate);
            continue;
        }
        *out = candidate;
        // Stored before the hook is asked and set back to -1 if the candidate is turned down.
        gDisplayDeviceIndex = static_cast<int16_t>(device.index);
        if (!(*flags & VIDEO_DIRECT3D))
            return 1;
        int32_t chosen = -1;
        // With VIDEO_DIRECT3D a candidate is kept only if the hook picks one of its 3-D drivers
        // and that driver reports a hardware colour model. Without a hook, every candidate is
        // released and the default device below is used.
        if (gGraphicsHooks.choose3DDevice && gGraphicsHooks.choose3DDevice(0, *flags, &chosen) && chosen >= 0
            && chosen < device.d3dCount && device.d3d[chosen].record->hardware.colorModel != 0)
            return 1;
        gDDraw->release(candidate);
        *out = nullptr;
        gDisplayDeviceIndex = -1;
    }
    // A null GUID asks DirectDraw for the active display driver. The windowed and 3-D tests of the
    // search are not applied to it.
    if (gDDraw->create(nullptr, out) != DD_OK)
        return 0;
    gDisplayDeviceIndex = 0;
    return 1;
}

int32_t GUI_CreateScreenSurfaces(int16_t* width, int16_t* height, int16_t* depth, uint32_t* flags)
{
    bool windowed = *flags & VIDEO_WINDOWED;
    if (!gMainWindow) {
        const char* title
            = gSystemBase && gSystemBase->description ? gSystemBase->description->productName : "";
        gMainWindow = gOs->createWindow(title, *width, *height, !windowed && !(*flags & VIDEO_NONE));
        if (!gMainWindow)
            return 0;
    }
    // Taken here so that a VIDEO_NONE screen, which returns before any device is opened, has its
    // rectangle too. It is taken again below, once the window has been placed.
    take_screen_rect(*width, *height);
    if (!windowed)
        gOs->showCursor(false);
    if (*flags & VIDEO_NONE)
        return 1;
    // Without a chosen 3-D driver the stored display device is forgotten, which sends
    // GUI_OpenDirectDraw into its search.
    if (gD3DDriverIndex == -1)
        gDisplayDeviceIndex = -1;
    if (!GUI_OpenDirectDraw(gDisplayDeviceIndex, flags, &gDirectDraw))
        return 0;
    windowed = *flags & VIDEO_WINDOWED;
    if (windowed)
        place_window(*width, *height);
    take_screen_rect(*width, *height);
    gBlitAlignBoundary = gBlitAlignSize = 0;
    // The device has no overlays, so a window is always a plain one.
    *flags &= ~VIDEO_OVERLAY;
    if (!create_surfaces(*width, *height, *depth, *flags)) {
        GUI_ReleaseDirectDraw();
        return 0;
    }
    return 1;
}

DisplayRecord* GUI_CreateScreenBitmaps(
    DisplayRecord* display, int16_t width, int16_t height, int16_t depth, uint32_t flags)
{
    // When both class flags are set the 24-bit one wins, as it is tested last. A depth of 15 is
    // requested as 16.
    if (flags & VIDEO_CLASS16)
        depth = 15;
    if (flags & VIDEO_CLASS24)
        depth = 24;
    if (depth == 15)
        depth = 16;
    if (!GUI_CreateScreenSurfaces(&width, &height, &depth, &flags))
        return nullptr;
    // The class flags are rebuilt from the final depth: 16 gives VIDEO_CLASS16, 24 and 32 give
    // VIDEO_CLASS24, and 8 gives neither.
    flags &= ~(VIDEO_CLASS16 | VIDEO_CLASS24);
    if (depth >= 15 && depth < 24)
        flags |= VIDEO_CLASS16;
    else if (depth >= 24)
        flags |= VIDEO_CLASS24;
    display->flags = flags;
    display->width = width;
    display->height = height;
    display->depth = depth;
    if (flags & VIDEO_NONE)
        return display;

    display->visible = new_screen_bitmap();
    if (!display->visible)
        return nullptr;
    bool doubled = flags & VIDEO_DOUBLE;
    if (doubled) {
        display->back = new_screen_bitmap();
        if (!display->back || !RBM_AttachSurface(display->back, gBackSurface))
            return nullptr;
        // A primary surface that cannot be attached yet is presented once and the visible bitmap takes
        // the back buffer's layout instead; its pixels stay those of the primary surface.
        if (!RBM_AttachSurface(display->visible, gPrimarySurface)) {
            GUI_FlipScreen();
            if (!RBM_AttachSurface(display->visible, gBackSurface))
                return nullptr;
        }
        // Set on both paths: after the fallback the record still names the back buffer, and this
        // points it at the primary surface.
        display->visible->surface->surface = gPrimarySurface;
    } else if (!RBM_AttachSurface(display->visible, gPrimarySurface)) {
        return nullptr;
    }
    display->visible->width = width;
    display->visible->height = height;

    uint32_t masks[4];
    int16_t widths[4], shifts[4];
    // A palette format stops the opening here, since the channel shifts and widths below need RGB
    // masks.
    if (!GUI_AnalysePixelFormat(display->visible, masks, widths, shifts))
        return nullptr;
    display->redShift = shifts[0];
    display->redWidth = widths[0];
    display->greenShift = shifts[1];
    display->greenWidth = widths[1];
    display->blueShift = shifts[2];
    display->blueWidth = widths[2];
    display->alphaShift = shifts[3];
    display->alphaWidth = widths[3];
    gDisplayDoubleBuffered = doubled ? 1 : 0;
    // The back bitmap is finished first, so if it fails the system's base format has not yet been
    // touched.
    if (doubled && !finish_screen_bitmap(display->back, "BackBufferRBM", false))
        return nullptr;
    if (!finish_screen_bitmap(display->visible, "VideoRBM", true))
        return nullptr;
    return SYS_AlignWindow() ? display : nullptr;
}

DisplayRecord* GUI_OpenScreen(int16_t width, int16_t height, int16_t depth, uint32_t videoFlags)
{
    auto* display = static_cast<DisplayRecord*>(SYS_AllocMem(sizeof(DisplayRecord), MEMF_CLEAR));
    if (!display)
        return nullptr;
    // Must be set before the next call, and GUI_CloseScreen also needs it to undo a failed
    // opening.
    gDisplay = display;
    if (!GUI_CreateScreenBitmaps(display, width, height, depth, videoFlags)) {
        GUI_CloseScreen(0);
        return nullptr;
    }
    // A VIDEO_NONE record has no visible bitmap, so it has to leave before the code below reads
    // one.
    if (display->flags & VIDEO_NONE)
        return display;
    const RBM* visible = display->visible;
    display->penShift = (visible->flags & RBMF_CHUNKY) && (visible->flags & 0x2000000)
        ? static_cast<uint8_t>(8 - visible->depth)
        : 0;
    if (!(display->flags & VIDEO_WINDOWED))
        GUI_ClearScreen();
    return display;
}

void GUI_ClearScreen()
{
    if (!gDisplay || !gDisplay->visible)
        return;
    // Two passes because each present swaps the buffers, so the second fill reaches the other one.
    // With a single buffer the same surface is filled twice.
    for (int i = 0; i < 2; ++i) {
        // Pen 0 of the screen's palette, filled by the device over the whole back bitmap.
        RBM* back = gDisplay->back ? gDisplay->back : gDisplay->visible;
        DDSurface* surface = static_cast<DDSurface*>(back->surface->surface);
        uint32_t pixel = (back->flags & RBMF_16BIT) ? RBM_PenToPixel16(back, 0) : RBM_PenToPixel24(back, 0);
        // The work is all in the loop condition. A lost surface is restored and filled again, at
        // most kMaxRestores times; any other result, or a failed restore, ends the loop.
        for (int32_t restores = 0; gDDraw->colorFill(surface, nullptr, pixel) == DDERR_SURFACELOST
             && restores < kMaxRestores && gDDraw->restoreAll(gDirectDraw) == DD_OK;
             ++restores) { }
        GUI_RefreshScreen();
    }
}

void GUI_ReleaseDirectDraw()
{
    if (!gDirectDraw)
        return;
    // The saved ramp has to go back while the device still exists, and the window returns to the
    // normal cooperative level before the release.
    if (gPrimarySurface && gGammaControl)
        gDDraw->setGammaRamp(gDirectDraw, &gSavedGammaRamp);
    gGammaControl = false;
    gDDraw->setCooperativeLevel(gDirectDraw, gMainWindow, DDSCL_NORMAL);
    // The back buffer and every other surface go with the device.
    gDDraw->release(gDirectDraw);
    gDirectDraw = nullptr;
    gPrimarySurface = nullptr;
    gBackSurface = nullptr;
}

void GUI_FreeScreenBitmaps()
{
    // The device state is global, so it is released even when there is no display record.
    GUI_ReleaseDirectDraw();
    if (!gDisplay)
        return;
    free_screen_bitmap(gDisplay->visible);
    free_screen_bitmap(gDisplay->back);
}

void GUI_CloseScreen(int32_t freeDevices)
{
    if (!gDisplay)
        return;
    GUI_FreeScreenBitmaps();
    GUI_FreeDisplayDevices(freeDevices);
    // The table is made by GUI_InitScreenResources, and the size here must match its allocation.
    if (gDisplay->squares)
        SYS_FreeMem(gDisplay->squares, kSquaresEntries * sizeof(uint32_t));
    // gDisplay stays valid up to this point because the calls above work through it; clearing it
    // afterwards makes a second close do nothing.
    SYS_FreeMem(gDisplay, sizeof(DisplayRecord));
    gDisplay = nullptr;
}

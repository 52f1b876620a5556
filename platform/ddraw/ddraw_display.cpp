/*
 * Describes one display, its modes and its gamma ramp, and keeps the settings a caller chooses for
 * it. The answers come from constants, the desktop size and the fields of DDDisplay; no call here
 * changes a real display. set_cooperative_level and set_display_mode only record the window and
 * the mode, and create_surface reads them later, so they have to come before the primary surface
 * is made. release frees the remaining surfaces and then the display itself.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ddraw/ddraw_common.h"

// The display device is synthesised: one display with a zero GUID that renders 3-D into windows and has a
// gamma ramp, no overlays, 64 MiB of video memory, and virtual modes from 640 x 480 to 1600 x 1200 plus the
// desktop size at 16, 24 and 32 bits. A mode is set by scaling into a desktop-wide window, so every mode
// listed can be set; in a window the mode only chooses the pixel format, which is therefore always the
// one asked for.

namespace {

struct ModeSize {
    int32_t width, height;
};
constexpr ModeSize kModeSizes[] = {
    {640, 480},
    {800, 600},
    {1024, 768},
    {1152, 864},
    {1280, 960},
    {1280, 1024},
    {1600, 1200},
};
constexpr int32_t kModeDepths[] = {16, 24, 32};
constexpr uint32_t kVideoMemory = 64u << 20;

// The fixed sizes, then the desktop size when it is positive and not yet among them: a 1920 x 1080
// desktop adds an eighth entry, a 1024 x 768 one adds nothing.
std::vector<ModeSize> mode_sizes()
{
    std::vector<ModeSize> sizes(std::begin(kModeSizes), std::end(kModeSizes));
    int32_t w = 0, h = 0;
    gOs->getDesktopSize(&w, &h);
    bool listed = std::any_of(
        sizes.begin(), sizes.end(), [&](const ModeSize& m) { return m.width == w && m.height == h; });
    if (w > 0 && h > 0 && !listed)
        sizes.push_back({w, h});
    return sizes;
}

// Null counts as the zero GUID, so what enumerate hands its callback can be passed straight to
// create.
bool is_zero_guid(const DDGuid* guid)
{
    if (!guid)
        return true;
    for (uint8_t b : guid->bytes)
        if (b)
            return false;
    return true;
}

void identity_ramp(DDGammaRamp* ramp)
{
    // Multiplying by 257 repeats the byte in both halves of the word: 128 gives 0x8080 and 255
    // gives exactly 0xFFFF.
    for (int k = 0; k < 256; ++k)
        ramp->red[k] = ramp->green[k] = ramp->blue[k] = static_cast<uint16_t>(k * 257);
}

} // namespace

namespace ddraw_common {

DDPixelFormat display_format(int32_t bitCount)
{
    switch (bitCount) {
    case 16:
        return {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0};
    case 24:
        return {DDPF_RGB, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0};
    case 32:
        return {DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0};
    default:
        return {};
    }
}

DDResult enumerate(DDEnumCallback callback, void* context, uint32_t)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    callback(nullptr, "CORVANE display", "display", context);
    return DD_OK;
}

DDResult create(const DDGuid* guid, DDDisplay** display)
{
    if (!display)
        return DDERR_INVALIDPARAMS;
    *display = nullptr;
    if (!is_zero_guid(guid))
        return DDERR_INVALIDPARAMS;
    auto* d = new DDDisplay {};
    // The new display starts zeroed, which would be a black ramp while gammaChanged says identity;
    // this makes the two agree.
    identity_ramp(&d->gamma);
    *display = d;
    return DD_OK;
}

void release_all_surfaces(DDDisplay* display)
{
    // Release the roots of every chain; their attached levels go with them.
    while (!display->surfaces.empty()) {
        // The list shrinks inside release_surface, so the last entry is fetched afresh each round.
        // An attached surface freed alone would leave the one above it pointing at freed memory,
        // hence the climb to the root.
        DDSurface* s = display->surfaces.back();
        while (s->chainOwner)
            s = s->chainOwner;
        release_surface(s);
    }
}

void release(DDDisplay* display)
{
    if (!display)
        return;
    // Must come before the delete: freeing a surface edits the display's list and primary pointer.
    release_all_surfaces(display);
    delete display;
}

DDResult get_identifier(DDDisplay* display, DDIdentifier* identifier)
{
    if (!display || !identifier)
        return DDERR_INVALIDPARAMS;
    *identifier = {};
    std::snprintf(identifier->driver, sizeof identifier->driver, "%s", "corvane");
    std::snprintf(identifier->description, sizeof identifier->description, "%s", "CORVANE display");
    return DD_OK;
}

DDResult get_caps(DDDisplay* display, DDCaps* driverCaps, DDCaps* emulationCaps)
{
    if (!display)
        return DDERR_INVALIDPARAMS;
    if (driverCaps)
        *driverCaps = {DDCAPS_3D | DDCAPS_COLORKEY, DDCAPS2_CANRENDERWINDOWED | DDCAPS2_PRIMARYGAMMA,
            kVideoMemory, kVideoMemory, 0, 0};
    if (emulationCaps)
        *emulationCaps = {DDCAPS_COLORKEY, DDCAPS2_CANRENDERWINDOWED, 0, 0, 0, 0};
    return DD_OK;
}

DDResult enum_display_modes(DDDisplay* display, DDModeCallback callback, void* context)
{
    if (!display || !callback)
        return DDERR_INVALIDPARAMS;
    for (const ModeSize& size : mode_sizes()) {
        for (int32_t depth : kModeDepths) {
            DDSurfaceDesc mode = {};
            mode.width = size.width;
            mode.height = size.height;
            mode.format = display_format(depth);
            // The row distance a surface of this width would get: 1366 pixels round up to 1376,
            // which is 2752 bytes at 16 bits.
            mode.pitch = PLAT_SurfacePitch(size.width, depth / 8);
            mode.hasFormat = true;
            if (!callback(&mode, context))
                return DD_OK;
        }
    }
    return DD_OK;
}

DDResult get_display_mode(DDDisplay* display, DDSurfaceDesc* mode)
{
    if (!display || !mode)
        return DDERR_INVALIDPARAMS;
    *mode = {};
    int32_t w = display->modeWidth, h = display->modeHeight, bits = display->modeBitCount;
    // Until a mode is set the answer is the desktop's size at 16 bits, whatever depth the desktop
    // has. create_surface takes its default format from here, so it is 5-6-5 before the first
    // set_display_mode.
    if (!bits) {
        gOs->getDesktopSize(&w, &h);
        bits = 16;
    }
    mode->width = w;
    mode->height = h;
    mode->format = display_format(bits);
    mode->pitch = PLAT_SurfacePitch(w, bits / 8);
    mode->hasFormat = true;
    return DD_OK;
}

DDResult set_cooperative_level(DDDisplay* display, PlatWindow window, uint32_t flags)
{
    if (!display)
        return DDERR_INVALIDPARAMS;
    if ((flags & DDSCL_EXCLUSIVE) && !window)
        return DDERR_INVALIDPARAMS;
    display->window = window;
    display->cooperativeFlags = flags;
    return DD_OK;
}

DDResult set_display_mode(DDDisplay* display, int32_t width, int32_t height, int32_t bitCount)
{
    if (!display)
        return DDERR_INVALIDPARAMS;
    // Nothing is stored until size and depth have both passed, so a refused call leaves the
    // earlier mode in force. Existing surfaces keep their size and format.
    if (width <= 0 || height <= 0 || width > kMaxDisplayModeSize || height > kMaxDisplayModeSize)
        return DDERR_INVALIDPARAMS;
    if (!PLAT_IsDisplayModeDepth(bitCount))
        return DDERR_UNSUPPORTED;
    display->modeWidth = width;
    display->modeHeight = height;
    display->modeBitCount = bitCount;
    return DD_OK;
}

DDResult get_gamma_ramp(DDDisplay* display, DDGammaRamp* ramp)
{
    if (!display || !ramp)
        return DDERR_INVALIDPARAMS;
    *ramp = display->gamma;
    return DD_OK;
}

DDResult set_gamma_ramp(DDDisplay* display, const DDGammaRamp* ramp)
{
    if (!display || !ramp)
        return DDERR_INVALIDPARAMS;
    display->gamma = *ramp;
    DDGammaRamp identity;
    identity_ramp(&identity);
    // Worked out on each call, so setting the identity again clears the flag. The byte comparison
    // holds because three arrays of 16-bit values leave no padding.
    display->gammaChanged = std::memcmp(&identity, ramp, sizeof identity) != 0;
    return DD_OK;
}

} // namespace ddraw_common

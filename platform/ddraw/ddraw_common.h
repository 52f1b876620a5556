#pragma once
// The operations every display back end shares: the synthesised device and its modes, CPU surfaces and
// the pixel operations on them. A back end builds its table from these and replaces what it does itself.

#include <vector>

#include "platform/ddraw/ddraw.h"

struct DDDisplay {
    PlatWindow window;
    uint32_t cooperativeFlags;
    int32_t modeWidth, modeHeight, modeBitCount; // the virtual display mode; 0 until set
    DDSurface* primary;
    std::vector<DDSurface*> surfaces; // every live surface, for RestoreAll and the release
    DDGammaRamp gamma;
    bool gammaChanged; // the ramp differs from the identity
    void* backEnd; // the back end's own state (the present's GL objects)
};

namespace ddraw_common {

// The one display device, its 3-D capabilities and modes.
DDResult enumerate(DDEnumCallback callback, void* context, uint32_t flags);
DDResult create(const DDGuid* guid, DDDisplay** display);
void release(DDDisplay* display);
// Releases every surface of the display, chains with their attached levels.
void release_all_surfaces(DDDisplay* display);
DDResult get_identifier(DDDisplay* display, DDIdentifier* identifier);
DDResult get_caps(DDDisplay* display, DDCaps* driverCaps, DDCaps* emulationCaps);
DDResult enum_display_modes(DDDisplay* display, DDModeCallback callback, void* context);
DDResult get_display_mode(DDDisplay* display, DDSurfaceDesc* mode);
DDResult set_cooperative_level(DDDisplay* display, PlatWindow window, uint32_t flags);
DDResult set_display_mode(DDDisplay* display, int32_t width, int32_t height, int32_t bitCount);
// The pixel format of a display of that many bits: 5-6-5, B,G,R or X8R8G8B8.
DDPixelFormat display_format(int32_t bitCount);

DDResult create_surface(DDDisplay* display, const DDSurfaceDesc* desc, DDSurface** surface);
void release_surface(DDSurface* surface);
DDResult get_attached_surface(DDSurface* surface, uint32_t caps, DDSurface** attached);
DDResult add_attached_surface(DDSurface* surface, DDSurface* zbuffer);
DDResult get_surface_desc(DDSurface* surface, DDSurfaceDesc* desc);
DDResult lock(DDSurface* surface, const DDRect* rect, DDSurfaceDesc* desc, uint32_t flags);
DDResult unlock(DDSurface* surface, const DDRect* rect);
DDResult restore(DDSurface* surface);
DDResult restore_all(DDDisplay* display);
DDResult color_fill(DDSurface* surface, const DDRect* rect, uint32_t pixel);
DDResult blt_fast(DDSurface* destination, int32_t x, int32_t y, DDSurface* source, const DDRect* rect);
DDResult blt(
    DDSurface* destination, const DDRect* destinationRect, DDSurface* source, const DDRect* sourceRect);
DDResult flip(DDSurface* primary);
DDResult set_color_key(DDSurface* surface, uint32_t kind, const DDColorKey* key);
DDResult get_color_key(DDSurface* surface, uint32_t kind, DDColorKey* key);
DDResult get_gamma_ramp(DDDisplay* display, DDGammaRamp* ramp);
DDResult set_gamma_ramp(DDDisplay* display, const DDGammaRamp* ramp);

// The 8-bit channels of a pixel (0xRRGGBB), widened by bit replication as GPUs widen them.
uint32_t unpack_rgb(const DDPixelFormat& format, uint32_t pixel);
uint32_t read_pixel(const uint8_t* at, int32_t bytesPerPixel);

} // namespace ddraw_common

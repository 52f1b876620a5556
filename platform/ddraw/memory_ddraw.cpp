/*
 * Replaces the screen with an image kept in memory. The show entry renders the primary surface
 * into one file-level frame and counts the call; every other entry of the table comes from
 * ddraw_common. The frame keeps its picture until the next show or a reset, and gDDraw starts out
 * pointing at this table.
 */
#include "platform/ddraw/memory_ddraw.h"

#include "platform/ddraw/ddraw_common.h"

namespace {
MemoryShownFrame shown;

void show(DDDisplay* display)
{
    if (!display || !display->primary)
        return;
    memory_ddraw_render(display, &shown);
    ++shown.shows;
}
} // namespace

void memory_ddraw_render(DDDisplay* display, MemoryShownFrame* frame)
{
    DDSurface* s = display->primary;
    PLAT_SurfaceCpuCurrent(s);
    frame->width = s->desc.width;
    frame->height = s->desc.height;
    // Sized before the loops write by index; a zero width or height leaves an empty image. The
    // shows counter is left alone here.
    frame->pixels.assign(static_cast<size_t>(frame->width) * frame->height, 0);
    int32_t bytes = PLAT_BytesPerPixel(s->desc.format);
    const DDGammaRamp& g = display->gamma;
    for (int32_t y = 0; y < frame->height; ++y) {
        // Rows are stepped by the pitch, since a surface row can be longer than its visible
        // pixels.
        const uint8_t* row = s->memory + static_cast<size_t>(y) * s->desc.pitch;
        for (int32_t x = 0; x < frame->width; ++x) {
            uint32_t rgb
                = ddraw_common::unpack_rgb(s->desc.format, ddraw_common::read_pixel(row + x * bytes, bytes));
            // Only the upper byte of a ramp entry is kept, so an entry of 0x8000 gives 0x80.
            uint32_t r = g.red[(rgb >> 16) & 0xFF] >> 8, gr = g.green[(rgb >> 8) & 0xFF] >> 8,
                     b = g.blue[rgb & 0xFF] >> 8;
            frame->pixels[static_cast<size_t>(y) * frame->width + x] = (r << 16) | (gr << 8) | b;
        }
    }
}

const MemoryShownFrame& memory_ddraw_shown()
{
    return shown;
}
void memory_ddraw_reset()
{
    shown = MemoryShownFrame {};
}

using namespace ddraw_common;

const PlatformDDraw kMemoryDDraw = {
    enumerate,
    create,
    release,
    get_identifier,
    get_caps,
    enum_display_modes,
    get_display_mode,
    set_cooperative_level,
    set_display_mode,
    create_surface,
    release_surface,
    get_attached_surface,
    add_attached_surface,
    get_surface_desc,
    lock,
    unlock,
    restore,
    restore_all,
    color_fill,
    blt_fast,
    blt,
    flip,
    show,
    set_color_key,
    get_color_key,
    get_gamma_ramp,
    set_gamma_ramp,
};

const PlatformDDraw* gDDraw = &kMemoryDDraw;

#include "platform/ddraw/sdl_ddraw.h"

#include "platform/ddraw/gl_present.h"
#include "platform/os/sdl_window.h"

// The SDL2 + OpenGL display: the CPU surfaces of every back end, shown through an OpenGL context on the
// game's window. The context is made when the display is bound to the window (the cooperative level).

namespace {

void release(DDDisplay* display)
{
    if (!display)
        return;
    ddraw_common::release_all_surfaces(display);
    gl_present_close(display);
    delete display;
}

DDResult set_cooperative_level(DDDisplay* display, PlatWindow window, uint32_t flags)
{
    DDResult r = ddraw_common::set_cooperative_level(display, window, flags);
    if (r != DD_OK || !window)
        return r;
    SDL_Window* sdlWindow = PLAT_SdlWindow(window);
    if (!sdlWindow)
        return DDERR_INVALIDPARAMS;
    // Full screen is a desktop-wide window; every mode is scaled into it when shown.
    SDL_SetWindowFullscreen(sdlWindow, (flags & DDSCL_EXCLUSIVE) ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return gl_present_open(display, sdlWindow) ? DD_OK : DDERR_GENERIC;
}

void show(DDDisplay* display)
{
    if (display)
        gl_present_show(display);
}

} // namespace

bool PLAT_ReadWindowPixels(DDDisplay* display, int32_t* width, int32_t* height, std::vector<uint32_t>* pixels)
{
    return display && gl_present_read_window(display, width, height, pixels);
}

const PlatformDDraw kSdlDDraw = {
    ddraw_common::enumerate,
    ddraw_common::create,
    release,
    ddraw_common::get_identifier,
    ddraw_common::get_caps,
    ddraw_common::enum_display_modes,
    ddraw_common::get_display_mode,
    set_cooperative_level,
    ddraw_common::set_display_mode,
    ddraw_common::create_surface,
    ddraw_common::release_surface,
    ddraw_common::get_attached_surface,
    ddraw_common::add_attached_surface,
    ddraw_common::get_surface_desc,
    ddraw_common::lock,
    ddraw_common::unlock,
    ddraw_common::restore,
    ddraw_common::restore_all,
    ddraw_common::color_fill,
    ddraw_common::blt_fast,
    ddraw_common::blt,
    ddraw_common::flip,
    show,
    ddraw_common::set_color_key,
    ddraw_common::get_color_key,
    ddraw_common::get_gamma_ramp,
    ddraw_common::set_gamma_ramp,
};

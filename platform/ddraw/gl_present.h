#pragma once
// The present of the SDL2 + OpenGL display: the OpenGL context on the game's window and the pass that
// draws the primary surface into the window, letterboxed and through the gamma ramp.

#include <cstdint>
#include <vector>

#include <SDL.h>

#include "platform/ddraw/ddraw_common.h"

// Creates the context on the window and the present's objects; the display keeps them. False on failure.
bool gl_present_open(DDDisplay* display, SDL_Window* window);
// Frees them (after every surface of the display is gone).
void gl_present_close(DDDisplay* display);
// Draws the primary surface into the window and swaps.
void gl_present_show(DDDisplay* display);
// Draws the primary surface into the window again and reads the window's pixels (0xRRGGBB, rows top-down).
bool gl_present_read_window(
    DDDisplay* display, int32_t* width, int32_t* height, std::vector<uint32_t>* pixels);
// For the dialog device: draws the open display's primary surface into its window's back buffer
// without swapping, its context left current. False when no open display draws into the window.
bool gl_present_draw_backdrop(SDL_Window* window);
// Whether the display's GL context exists; the 3-D device needs it.
bool gl_present_ready(const DDDisplay* display);

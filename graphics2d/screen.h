#pragma once
// Opening and closing the screen: the main window, the display device with its surfaces and gamma
// ramp, and the two screen bitmaps, all kept in the display record gDisplay and the device state of
// display.h.

#include <cstdint>

#include "graphics2d/display.h"
#include "platform/ddraw/ddraw.h"

struct RBM;

// Opens the screen; the record (also stored in gDisplay) or null.
DisplayRecord* GUI_OpenScreen(int16_t width, int16_t height, int16_t depth, uint32_t videoFlags);
DisplayRecord* GUI_CreateScreenBitmaps(
    DisplayRecord* display, int16_t width, int16_t height, int16_t depth, uint32_t flags);
int32_t GUI_CreateScreenSurfaces(int16_t* width, int16_t* height, int16_t* depth, uint32_t* flags);
int32_t GUI_OpenDirectDraw(int32_t index, uint32_t* flags, DDDisplay** out);
// Red, green, blue, alpha in turn: mask, width and shift (-1 and -1 for an empty mask). 1, or 0 for a
// palette format.
int32_t GUI_AnalysePixelFormat(const RBM* bitmap, uint32_t masks[4], int16_t widths[4], int16_t shifts[4]);
// Clears both screen bitmaps and presents.
void GUI_ClearScreen();
// Releases the screen palette, the gamma control and the device with its surfaces.
void GUI_ReleaseDirectDraw();
void GUI_FreeScreenBitmaps();
// Closes the screen: its bitmaps, the device, the record's copy of the device table (with
// `freeDevices`, the table itself too), the table of squares and the record. The window stays: it is
// made once and lives until the process ends, so every later opening reuses it.
void GUI_CloseScreen(int32_t freeDevices);

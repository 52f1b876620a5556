#pragma once
// The screen: the main window, the display device and its surfaces, and the two screen bitmaps, all
// reached through the display record gDisplay.

#include <cstdint>

#include "graphics2d/display_devices.h"
#include "platform/ddraw/ddraw.h"
#include "platform/os/os.h"

struct RBM;
struct GUIFont;

// Display flags (the video flags as opened).
constexpr uint32_t VIDEO_DOUBLE = 0x20;
constexpr uint32_t VIDEO_ASKED40 = 0x40;
constexpr uint32_t VIDEO_DIRECT3D = 0x80;
constexpr uint32_t VIDEO_CLASS16 = 0x800;
constexpr uint32_t VIDEO_CLASS24 = 0x1000;
constexpr uint32_t VIDEO_NONE = 0x2000;
constexpr uint32_t VIDEO_TOGGLE = 0x100000;
constexpr uint32_t VIDEO_WINDOWED = 0x8000000;
constexpr uint32_t VIDEO_NOSIZEMATCH = 0x10000000;
constexpr uint32_t VIDEO_OVERLAY = 0x40000000;

struct DisplayRecord {
    RBM* visible; // "VideoRBM"
    RBM* back; // "BackBufferRBM", only when double-buffered
    uint32_t flags;
    uint8_t* squares;
    uint8_t penShift;
    int16_t redShift, redWidth;
    int16_t greenShift, greenWidth;
    int16_t blueShift, blueWidth;
    int16_t alphaShift, alphaWidth;
    GUIFont* defaultFont;
    int16_t deviceCount;
    DisplayDevice devices[kMaxDisplayDevices];
    // Size as opened (the screen bitmaps carry it too once they exist).
    int16_t width, height, depth;
};

extern DisplayRecord* gDisplay;
extern PlatWindow gMainWindow;
extern DDDisplay* gDirectDraw;
extern DDSurface* gPrimarySurface;
extern DDSurface* gBackSurface;
// The client area on the primary surface, right and bottom exclusive.
extern PlatRect gScreenRect;
extern bool gGammaControl;
extern DDGammaRamp gSavedGammaRamp;

// Opens the screen; the record (also stored in gDisplay) or null.
DisplayRecord* GUI_OpenScreen(int16_t width, int16_t height, int16_t depth, uint32_t videoFlags);
DisplayRecord* GUI_CreateScreenBitmaps(
    DisplayRecord* display, int16_t width, int16_t height, int16_t depth, uint32_t flags);
int32_t GUI_CreateScreenSurfaces(int16_t* width, int16_t* height, int16_t* depth, uint32_t* flags);
int32_t GUI_OpenDirectDraw(int32_t index, uint32_t* flags, DDDisplay** out);
// Binds a surface to a bitmap record and fills its layout; 1 or 0.
int32_t RBM_AttachSurface(RBM* bitmap, DDSurface* surface);
// Red, green, blue, alpha in turn: mask, width and shift (-1 and -1 for an empty mask). 1, or 0 for a
// palette format.
int32_t GUI_AnalysePixelFormat(const RBM* bitmap, uint32_t masks[4], int16_t widths[4], int16_t shifts[4]);
// Clears both screen bitmaps and presents.
void GUI_ClearScreen();
// Releases the screen palette, the gamma control and the device with its surfaces.
void GUI_ReleaseDirectDraw();
void GUI_FreeScreenBitmaps();
// Closes the screen; with `all` the window goes too.
void GUI_CloseScreen(int32_t all);

#pragma once
// The display as the rest of the 2-D code reads it: the record of the open display with its copy of the
// device table, the device state of the screen (the main window, the display device, its primary and
// back surfaces, the client area and the gamma ramp), and the display's pixel layout. Without an open
// screen (tools, tests), 16-bit pixels are 5-6-5 and 24- and 32-bit pixels are blue, green, red in bytes
// 0, 1, 2. Opening and closing the screen is screen.h's; filling the device table is display_devices.h's.

#include <cstdint>

#include "platform/d3d/d3d.h"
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

constexpr int kMaxDisplayDevices = 4;
constexpr int kMaxD3DDevices = 4;
constexpr int kSquaresEntries = 256; // the table of squares of the nearest-colour searches

// One entry of the device table: a display device with its capabilities, display modes and 3-D devices
// with their texture and z-buffer formats.
struct DisplayDeviceInfo {
    DDGuid guid; // all zero for the primary display
    uintptr_t monitor;
    DDCaps driverCaps;
    DDCaps emulationCaps;
    int16_t modeCount;
    DDSurfaceDesc* modes;
};

struct D3DDeviceRecord {
    DDGuid guid;
    D3DDeviceDesc hardware;
    D3DDeviceDesc second; // another copy of the hardware description
    int16_t textureFormatCount;
    int16_t zFormatCount;
    DDPixelFormat* textureFormats;
    DDPixelFormat* zFormats;
};

struct D3DDeviceSlot {
    int32_t index;
    char* name;
    D3DDeviceRecord* record;
};

struct DisplayDevice {
    int32_t index;
    char* description;
    DisplayDeviceInfo* info;
    int16_t d3dCount;
    D3DDeviceSlot d3d[kMaxD3DDevices];
};

struct DisplayRecord {
    RBM* visible; // "VideoRBM"
    RBM* back; // "BackBufferRBM", only when double-buffered
    uint32_t flags;
    uint32_t* squares; // kSquaresEntries squares 0, 1, 4, ... 65025, made by the screen resources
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

struct ChannelLayout {
    int16_t shift[3]; // red, green, blue
    int16_t width[3];
};

constexpr ChannelLayout kLayout565 = {{11, 5, 0}, {5, 6, 5}};
constexpr ChannelLayout kLayoutBgr = {{16, 8, 0}, {8, 8, 8}};

// The display's channels; the default of the given bits per pixel when no screen is open.
ChannelLayout RBM_DisplayChannels(int32_t bitsPerPixel);
// The display's depth in bits, 0 when no screen is open.
int32_t RBM_DisplayDepth();
// The shift that places a pen in a remapped pixel byte.
int32_t RBM_DisplayPenShift();
// The visible screen bitmap, or null.
RBM* RBM_ScreenBitmap();

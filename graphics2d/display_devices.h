#pragma once
// The table of display devices: each with its capabilities, display modes and 3-D devices with their
// texture and z-buffer formats. Filled once, on the first screen opening; the screen record keeps a copy.

#include <cstdint>

#include "platform/d3d/d3d.h"
#include "platform/ddraw/ddraw.h"

constexpr int kMaxDisplayDevices = 4;
constexpr int kMaxD3DDevices = 4;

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

extern DisplayDevice gDisplayDevices[kMaxDisplayDevices];
extern int16_t gDisplayDeviceCount;

// Enumerates the devices once and copies the table into the display record. 1, or 0 without a record
// or when the enumeration fails.
int32_t GUI_EnumDisplayDevices();
bool GUI_EnumDeviceCallback(const DDGuid* guid, const char* description, const char* name, void* context);
bool GUI_EnumModeCallback(const DDSurfaceDesc* mode, void* context);
bool GUI_EnumZFormatCallback(const DDPixelFormat* format, void* context);
bool GUI_EnumTextureFormatCallback(const DDPixelFormat* format, void* context);
bool GUI_EnumD3DDeviceCallback(const DDGuid* guid, const char* description, const char* name,
    const D3DDeviceDesc* hardware, const D3DDeviceDesc* emulation, void* context);
// Clears the record's copy; with `release`, also frees the table itself.
void GUI_FreeDisplayDevices(int32_t release);

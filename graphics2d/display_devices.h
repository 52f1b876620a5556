#pragma once
// The table of display devices (its entries are the records of display.h) and the enumeration that fills
// it: once, on the first screen opening; the display record keeps a copy.

#include <cstdint>

#include "graphics2d/display.h"
#include "platform/d3d/d3d.h"
#include "platform/ddraw/ddraw.h"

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

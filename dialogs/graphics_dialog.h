#pragma once
// The graphics dialog: the display device, its 3-D device, the texture formats for opaque and
// transparent textures, the full-screen resolution, window or full-screen mode and the rendering options,
// chosen from the device table of the open display. Entries the chosen device cannot use begin with '!'
// (shown grey) and are skipped when they would be selected. OK stores the choices and, when something
// changed, asks for a video re-open.

#include <cstdint>
#include <optional>

#include "dialogs/startup_dialog.h"
#include "platform/ddraw/ddraw.h"
#include "platform/os/os.h"
#include "system/services.h"

// Direct3D flags of its boxes and lists.
constexpr uint32_t kD3DAntialiasing = 0x1;
constexpr uint32_t kD3DFiltering = 0x2;
constexpr uint32_t kD3DGouraud = 0x8;
constexpr uint32_t kD3DStarsDust = 0x20;
constexpr uint32_t kD3DPerspectiveCorrect = 0x40;
constexpr uint32_t kD3DDithering = 0x80;
constexpr uint32_t kD3DChosen = 0x100; // set by every OK
constexpr uint32_t kD3DZBuffer = 0x400;
constexpr uint32_t kD3DSpecular = 0x800;
constexpr uint32_t kD3DSunLensflares = 0x8000;
constexpr uint32_t kD3DHardwareLensflares = 0x20000;
constexpr uint32_t kD3DDestBlending = 0x40000;
constexpr uint32_t kD3DAlphaBlending = 0x80000;
constexpr uint32_t kD3DStippled = 0x100000;
constexpr uint32_t kD3DModulateAlpha = 0x200000;
// Automatic quality, multi-texturing and motion blur: kD3DAutoQuality, kD3DMultiTexture, kD3DMotionBlur.
// Video flags of its radio buttons.
constexpr uint32_t kVideoWindow = 0x8000000;
constexpr uint32_t kVideoOverlay = 0x40000000;

// The list fillers answer the list control, or 0 when the list stays empty (no entry, or a display or
// 3-D device outside the table). All but the first select `selected` (the first entry when it is
// negative or too large) and then move forward past grey entries, wrapping once.
PlatWindow DLG_FillDisplayDevices(PlatWindow dialog, int32_t selected);
PlatWindow DLG_Fill3DDevices(PlatWindow dialog, int32_t display, int32_t selected);
PlatWindow DLG_FillTextureFormats(
    PlatWindow dialog, int32_t display, int32_t d3d, int32_t selected, int32_t listId);
// Selects the first mode equal to the current one, else the first entry.
PlatWindow DLG_FillDisplayModes(PlatWindow dialog, int32_t display, int32_t d3d, const VideoMode& current);
// The selected index (-1 for none); empties the list.
int32_t DLG_TakeSelection(PlatWindow dialog, int32_t listId);
// The selected display mode {width, height, depth, zeros}, or none (no selection, no such device);
// empties the list in both cases.
std::optional<VideoMode> DLG_TakeDisplayMode(PlatWindow dialog, int32_t listId, int32_t display);
void DLG_ShowGraphicsOptions(
    PlatWindow dialog, int32_t display, int32_t d3d, uint32_t videoFlags, uint32_t d3dFlags);
void DLG_ReadGraphicsOptions(PlatWindow dialog, int32_t display, SystemBase* settings, uint32_t* d3dFlags);

// The texts of a texture format's and a display mode's entry (n is the entry's number).
void DLG_TextureFormatText(const DDPixelFormat& format, int32_t n, char* text, size_t size);
void DLG_DisplayModeText(
    const DDSurfaceDesc& mode, uint32_t renderBitDepths, int32_t n, char* text, size_t size);

// 1 when OK changed something (a video re-open is requested) or when a list stays empty at the start;
// 0 for Cancel and for OK without changes.
intptr_t DLG_GraphicsProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The normal template, or the extended one with the global 3-D settings when the run flag asks for it.
intptr_t DLG_OpenGraphicsDialog(PlatWindow owner);

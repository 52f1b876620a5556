#pragma once
// The Direct3D-shaped 3-D device: the enumerated device with its capabilities, texture formats and z-buffer
// formats; the device made on a render-target surface (the back buffer), viewports with Clear2, the scene
// brackets and the texture load.
//
// Conventions the renderer keeps on this device: matrices are row-major with row vectors (v * M); depth
// runs 0..1 (near..far); viewports and clear rectangles are in pixels of the render target with y counting
// downwards from its top row, right and bottom exclusive; counter-clockwise triangles as seen on the screen
// are the ones CULL_CCW removes.
//
// The render target is one surface with two copies, CPU memory and a GPU framebuffer, kept in step by the
// surface's newer-side flag (platform/ddraw/ddraw.h): the GPU side is made current before a clear or a draw
// and marked newer after it; a 2-D lock reads it back. Rows run top-down on both sides, so each transfer is
// a straight copy (the OpenGL back end renders with y flipped for that, see gl_d3d.cpp).
//
// Back ends: memory (the default; clears the CPU copy itself and counts the calls) and OpenGL 3.3 core.

#include <cstdint>

#include "platform/ddraw/ddraw.h"

// Colour models.
constexpr uint32_t D3DCOLOR_MONO = 1;
constexpr uint32_t D3DCOLOR_RGB = 2;

// Bit-depth flags (render depths and z-buffer depths).
constexpr uint32_t DDBD_1 = 0x4000;
constexpr uint32_t DDBD_2 = 0x2000;
constexpr uint32_t DDBD_4 = 0x1000;
constexpr uint32_t DDBD_8 = 0x800;
constexpr uint32_t DDBD_16 = 0x400;
constexpr uint32_t DDBD_24 = 0x200;
constexpr uint32_t DDBD_32 = 0x100;

// Device capabilities.
constexpr uint32_t D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x100;
constexpr uint32_t D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x200;
constexpr uint32_t D3DDEVCAPS_TEXTURENONLOCALVIDMEM = 0x1000;
constexpr uint32_t D3DDEVCAPS_SEPARATETEXTUREMEMORIES = 0x4000;
constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x80000;

// Primitive capabilities.
constexpr uint32_t D3DPRASTERCAPS_DITHER = 0x1;
constexpr uint32_t D3DPRASTERCAPS_ZTEST = 0x10;
constexpr uint32_t D3DPRASTERCAPS_SUBPIXEL = 0x20;
constexpr uint32_t D3DPSHADECAPS_COLORFLATRGB = 0x2;
constexpr uint32_t D3DPSHADECAPS_COLORGOURAUDMONO = 0x4;
constexpr uint32_t D3DPSHADECAPS_COLORGOURAUDRGB = 0x8;
constexpr uint32_t D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x200;
constexpr uint32_t D3DPSHADECAPS_ALPHAFLATBLEND = 0x1000;
constexpr uint32_t D3DPSHADECAPS_ALPHAFLATSTIPPLED = 0x2000;
constexpr uint32_t D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x4000;
constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr uint32_t D3DPTEXTURECAPS_TRANSPARENCY = 0x8;
constexpr uint32_t D3DPTFILTERCAPS_NEAREST = 0x1;
constexpr uint32_t D3DPTFILTERCAPS_LINEAR = 0x2;
constexpr uint32_t D3DPTFILTERCAPS_MIPNEAREST = 0x4;
constexpr uint32_t D3DPTFILTERCAPS_MIPLINEAR = 0x8;
constexpr uint32_t D3DPTFILTERCAPS_LINEARMIPNEAREST = 0x10;
constexpr uint32_t D3DPTFILTERCAPS_LINEARMIPLINEAR = 0x20;
constexpr uint32_t D3DPBLENDCAPS_ZERO = 0x1;
constexpr uint32_t D3DPBLENDCAPS_ONE = 0x2;
constexpr uint32_t D3DPBLENDCAPS_SRCCOLOR = 0x4;
constexpr uint32_t D3DPBLENDCAPS_INVSRCCOLOR = 0x8;
constexpr uint32_t D3DPBLENDCAPS_SRCALPHA = 0x10;
constexpr uint32_t D3DPBLENDCAPS_INVSRCALPHA = 0x20;
constexpr uint32_t D3DPBLENDCAPS_DESTALPHA = 0x40;
constexpr uint32_t D3DPBLENDCAPS_INVDESTALPHA = 0x80;
constexpr uint32_t D3DPBLENDCAPS_DESTCOLOR = 0x100;
constexpr uint32_t D3DPBLENDCAPS_INVDESTCOLOR = 0x200;
constexpr uint32_t D3DTEXOPCAPS_DISABLE = 0x1;
constexpr uint32_t D3DTEXOPCAPS_SELECTARG1 = 0x2;
constexpr uint32_t D3DTEXOPCAPS_SELECTARG2 = 0x4;
constexpr uint32_t D3DTEXOPCAPS_MODULATE = 0x8;
constexpr uint32_t D3DTEXOPCAPS_ADD = 0x40;

// Clear2 flags.
constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

struct D3DPrimCaps {
    uint32_t miscCaps, rasterCaps, zCmpCaps, srcBlendCaps, destBlendCaps, alphaCmpCaps, shadeCaps,
        textureCaps, textureFilterCaps, textureBlendCaps, textureAddressCaps;
};

struct D3DDeviceDesc {
    uint32_t colorModel; // 0 when the description does not apply (the other description of the pair)
    uint32_t devCaps;
    uint32_t renderBitDepths;
    uint32_t zBufferBitDepths;
    D3DPrimCaps lineCaps, triCaps;
    uint32_t maxTextureWidth, maxTextureHeight;
    uint32_t textureOpCaps;
    uint16_t maxTextureBlendStages, maxSimultaneousTextures;
};

// A viewport: its rectangle in render-target pixels and its depth range.
struct D3DViewportDesc {
    int32_t x, y, width, height;
    float scaleX, scaleY, maxX, maxY, minZ, maxZ;
};

struct D3DRect {
    int32_t x1, y1, x2, y2; // x2 and y2 exclusive
};

struct D3DDevice;
struct D3DViewport;

using D3DEnumDevicesCallback = bool (*)(const DDGuid* guid, const char* description, const char* name,
    const D3DDeviceDesc* hardware, const D3DDeviceDesc* emulation, void* context);
using D3DEnumFormatsCallback = bool (*)(const DDPixelFormat* format, void* context);

struct PlatformD3D {
    // The 3-D devices of a display, one callback each (false stops).
    DDResult (*enumDevices)(DDDisplay* display, D3DEnumDevicesCallback callback, void* context);
    DDResult (*enumZBufferFormats)(
        DDDisplay* display, const DDGuid* device, D3DEnumFormatsCallback callback, void* context);
    // The device on a render-target surface; its attached z-buffer (if any) becomes the depth buffer.
    DDResult (*createDevice)(
        DDDisplay* display, const DDGuid* guid, DDSurface* renderTarget, D3DDevice** device);
    void (*releaseDevice)(D3DDevice* device);
    // The texture formats of a 3-D device, known without making the device.
    DDResult (*enumTextureFormats)(
        DDDisplay* display, const DDGuid* device, D3DEnumFormatsCallback callback, void* context);

    DDResult (*createViewport)(D3DDevice* device, D3DViewport** viewport);
    void (*releaseViewport)(D3DViewport* viewport);
    DDResult (*addViewport)(D3DDevice* device, D3DViewport* viewport);
    DDResult (*deleteViewport)(D3DDevice* device, D3DViewport* viewport);
    DDResult (*setViewport)(D3DViewport* viewport, const D3DViewportDesc* desc);
    DDResult (*getViewport)(D3DViewport* viewport, D3DViewportDesc* desc);
    DDResult (*setCurrentViewport)(D3DDevice* device, D3DViewport* viewport);
    // Clears the rectangles, each cut to the viewport: colour 0xAARRGGBB, depth 0..1, stencil.
    DDResult (*clear2)(D3DViewport* viewport, int32_t count, const D3DRect* rects, uint32_t flags,
        uint32_t color, float z, uint32_t stencil);
    DDResult (*beginScene)(D3DDevice* device);
    DDResult (*endScene)(D3DDevice* device);

    // A texture surface takes the pixels of another of the same size and format, every mip level.
    DDResult (*textureLoad)(DDSurface* destination, DDSurface* source);
};

// The device in use: the memory back end until the executable installs the OpenGL one.
extern const PlatformD3D* gD3D;
extern const PlatformD3D kMemoryD3D;

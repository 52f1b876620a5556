#pragma once
// The Direct3D-shaped 3-D device: the enumerated device with its capabilities, texture formats and z-buffer
// formats; the device made on a render-target surface (the back buffer), viewports with Clear2, their
// lights and background, TransformVertices, materials and their handles, lights, vertex buffers, the
// render, texture-stage and light states, the three transforms, the indexed and plain draws, the scene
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
// TransformVertices is computed on the CPU by both back ends alike (d3d_common.cpp), from the device's
// current world, view and projection transforms and the viewport's rectangle and scales.
//
// Back ends: memory (the default; clears the CPU copy itself and counts the calls), recording (the memory
// device that also logs every call for tests, recording_d3d.h) and OpenGL 3.3 core.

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

// Light types and the flag of an active light (the larger description only).
constexpr uint32_t D3DLIGHT_POINT = 1;
constexpr uint32_t D3DLIGHT_SPOT = 2;
constexpr uint32_t D3DLIGHT_DIRECTIONAL = 3;
constexpr uint32_t D3DLIGHT_ACTIVE = 0x1;
// The sizes that tell the two light descriptions apart: without and with the flags word.
constexpr uint32_t kD3DLightSize = 76;
constexpr uint32_t kD3DLight2Size = 80;
constexpr uint32_t kD3DMaterialSize = 80;

// Transform kinds.
constexpr uint32_t D3DTRANSFORMSTATE_WORLD = 1;
constexpr uint32_t D3DTRANSFORMSTATE_VIEW = 2;
constexpr uint32_t D3DTRANSFORMSTATE_PROJECTION = 3;

// Light states.
constexpr uint32_t D3DLIGHTSTATE_MATERIAL = 1;
constexpr uint32_t D3DLIGHTSTATE_AMBIENT = 2;

// Render states (the ones the renderer sets) and their values.
constexpr uint32_t D3DRENDERSTATE_ANTIALIAS = 2;
constexpr uint32_t D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4;
constexpr uint32_t D3DRENDERSTATE_ZENABLE = 7;
constexpr uint32_t D3DRENDERSTATE_FILLMODE = 8;
constexpr uint32_t D3DRENDERSTATE_SHADEMODE = 9;
constexpr uint32_t D3DRENDERSTATE_ZWRITEENABLE = 14;
constexpr uint32_t D3DRENDERSTATE_ALPHATESTENABLE = 15;
constexpr uint32_t D3DRENDERSTATE_SRCBLEND = 19;
constexpr uint32_t D3DRENDERSTATE_DESTBLEND = 20;
constexpr uint32_t D3DRENDERSTATE_CULLMODE = 22;
constexpr uint32_t D3DRENDERSTATE_ZFUNC = 23;
constexpr uint32_t D3DRENDERSTATE_ALPHAREF = 24;
constexpr uint32_t D3DRENDERSTATE_ALPHAFUNC = 25;
constexpr uint32_t D3DRENDERSTATE_DITHERENABLE = 26;
constexpr uint32_t D3DRENDERSTATE_ALPHABLENDENABLE = 27;
constexpr uint32_t D3DRENDERSTATE_FOGENABLE = 28;
constexpr uint32_t D3DRENDERSTATE_SPECULARENABLE = 29;
constexpr uint32_t D3DRENDERSTATE_SUBPIXEL = 31;
constexpr uint32_t D3DRENDERSTATE_STIPPLEDALPHA = 33;
constexpr uint32_t D3DRENDERSTATE_FOGCOLOR = 34;
constexpr uint32_t D3DRENDERSTATE_STIPPLEENABLE = 39;
constexpr uint32_t D3DRENDERSTATE_COLORKEYENABLE = 41;
constexpr uint32_t D3DRENDERSTATE_FLUSHBATCH = 50;
constexpr uint32_t D3DRENDERSTATE_TEXTUREFACTOR = 60;
constexpr uint32_t D3DRENDERSTATE_WRAP0 = 128;
constexpr uint32_t D3DSHADE_FLAT = 1;
constexpr uint32_t D3DSHADE_GOURAUD = 2;
constexpr uint32_t D3DFILL_POINT = 1;
constexpr uint32_t D3DFILL_WIREFRAME = 2;
constexpr uint32_t D3DFILL_SOLID = 3;
constexpr uint32_t D3DCULL_NONE = 1;
constexpr uint32_t D3DCULL_CW = 2;
constexpr uint32_t D3DCULL_CCW = 3;
// Blend factors 1..13 and comparison functions 1..8.
constexpr uint32_t D3DBLEND_ZERO = 1;
constexpr uint32_t D3DBLEND_ONE = 2;
constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
constexpr uint32_t D3DBLEND_SRCALPHA = 5;
constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;
constexpr uint32_t D3DBLEND_DESTALPHA = 7;
constexpr uint32_t D3DBLEND_INVDESTALPHA = 8;
constexpr uint32_t D3DBLEND_DESTCOLOR = 9;
constexpr uint32_t D3DBLEND_INVDESTCOLOR = 10;
constexpr uint32_t D3DBLEND_SRCALPHASAT = 11;
constexpr uint32_t D3DBLEND_BOTHSRCALPHA = 12;
constexpr uint32_t D3DBLEND_BOTHINVSRCALPHA = 13;
constexpr uint32_t D3DCMP_NEVER = 1;
constexpr uint32_t D3DCMP_LESS = 2;
constexpr uint32_t D3DCMP_EQUAL = 3;
constexpr uint32_t D3DCMP_LESSEQUAL = 4;
constexpr uint32_t D3DCMP_GREATER = 5;
constexpr uint32_t D3DCMP_NOTEQUAL = 6;
constexpr uint32_t D3DCMP_GREATEREQUAL = 7;
constexpr uint32_t D3DCMP_ALWAYS = 8;

// Texture-stage states, operations, arguments (with their modifiers), filters and addressing.
constexpr uint32_t D3DTSS_COLOROP = 1;
constexpr uint32_t D3DTSS_COLORARG1 = 2;
constexpr uint32_t D3DTSS_COLORARG2 = 3;
constexpr uint32_t D3DTSS_ALPHAOP = 4;
constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
constexpr uint32_t D3DTSS_ADDRESS = 12;
constexpr uint32_t D3DTSS_ADDRESSU = 13;
constexpr uint32_t D3DTSS_ADDRESSV = 14;
constexpr uint32_t D3DTSS_MAGFILTER = 16;
constexpr uint32_t D3DTSS_MINFILTER = 17;
constexpr uint32_t D3DTSS_MIPFILTER = 18;
constexpr uint32_t D3DTOP_DISABLE = 1;
constexpr uint32_t D3DTOP_SELECTARG1 = 2;
constexpr uint32_t D3DTOP_SELECTARG2 = 3;
constexpr uint32_t D3DTOP_MODULATE = 4;
constexpr uint32_t D3DTOP_MODULATE2X = 5;
constexpr uint32_t D3DTOP_MODULATE4X = 6;
constexpr uint32_t D3DTOP_ADD = 7;
constexpr uint32_t D3DTA_DIFFUSE = 0;
constexpr uint32_t D3DTA_CURRENT = 1;
constexpr uint32_t D3DTA_TEXTURE = 2;
constexpr uint32_t D3DTA_TFACTOR = 3;
constexpr uint32_t D3DTA_SPECULAR = 4;
constexpr uint32_t D3DTA_COMPLEMENT = 0x10;
constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x20;
constexpr uint32_t D3DTFG_POINT = 1;
constexpr uint32_t D3DTFG_LINEAR = 2;
constexpr uint32_t D3DTFN_POINT = 1;
constexpr uint32_t D3DTFN_LINEAR = 2;
constexpr uint32_t D3DTFP_NONE = 1;
constexpr uint32_t D3DTFP_POINT = 2;
constexpr uint32_t D3DTFP_LINEAR = 3;
constexpr uint32_t D3DTADDRESS_WRAP = 1;
constexpr uint32_t D3DTADDRESS_MIRROR = 2;
constexpr uint32_t D3DTADDRESS_CLAMP = 3;

// Light states beyond the material and the ambient colour.
constexpr uint32_t D3DLIGHTSTATE_FOGMODE = 4;
constexpr uint32_t D3DLIGHTSTATE_FOGSTART = 5;
constexpr uint32_t D3DLIGHTSTATE_FOGEND = 6;

// Primitive types and draw flags.
constexpr uint32_t D3DPT_POINTLIST = 1;
constexpr uint32_t D3DPT_LINELIST = 2;
constexpr uint32_t D3DPT_LINESTRIP = 3;
constexpr uint32_t D3DPT_TRIANGLELIST = 4;
constexpr uint32_t D3DPT_TRIANGLESTRIP = 5;
constexpr uint32_t D3DPT_TRIANGLEFAN = 6;
constexpr uint32_t D3DDP_DONOTCLIP = 0x4;
constexpr uint32_t D3DDP_DONOTUPDATEEXTENTS = 0x8;
constexpr uint32_t D3DDP_DONOTLIGHT = 0x10;

// Flexible vertex formats: what a vertex holds, in this order.
constexpr uint32_t D3DFVF_XYZ = 0x2;
constexpr uint32_t D3DFVF_XYZRHW = 0x4;
constexpr uint32_t D3DFVF_NORMAL = 0x10;
constexpr uint32_t D3DFVF_DIFFUSE = 0x40;
constexpr uint32_t D3DFVF_SPECULAR = 0x80;
constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
// Vertex-buffer caps: the buffer lives in system memory.
constexpr uint32_t D3DVBCAPS_SYSTEMMEMORY = 0x800;
// The bytes of one vertex of a format; 0 for a format without a position.
constexpr uint32_t PLAT_VertexSize(uint32_t fvf)
{
    uint32_t size = (fvf & D3DFVF_XYZRHW) ? 16 : (fvf & D3DFVF_XYZ) ? 12 : 0;
    if (!size)
        return 0;
    if (fvf & D3DFVF_NORMAL)
        size += 12;
    if (fvf & D3DFVF_DIFFUSE)
        size += 4;
    if (fvf & D3DFVF_SPECULAR)
        size += 4;
    return size + 8 * ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
}

// TransformVertices: with clipping, every point gets the codes of the planes it lies outside of, in the
// clip space of x, y, z and w: left x < -w, right x > w, top y > w, bottom y < -w, front z < 0, back
// z > w (w scaled by the viewport's maximum coordinates for x and y). A point on a plane is inside.
constexpr uint32_t D3DTRANSFORM_CLIPPED = 0x1;
constexpr uint32_t D3DTRANSFORM_UNCLIPPED = 0x2;
constexpr uint32_t D3DCLIP_LEFT = 0x1;
constexpr uint32_t D3DCLIP_RIGHT = 0x2;
constexpr uint32_t D3DCLIP_TOP = 0x4;
constexpr uint32_t D3DCLIP_BOTTOM = 0x8;
constexpr uint32_t D3DCLIP_FRONT = 0x10;
constexpr uint32_t D3DCLIP_BACK = 0x20;

struct D3DColorValue {
    float r, g, b, a;
};

struct D3DVector {
    float x, y, z;
};

// A light: the smaller description has no flags word (size kD3DLightSize), the larger one has it
// (kD3DLight2Size); both are kept in this one record.
struct D3DLightDesc {
    uint32_t size;
    uint32_t type;
    D3DColorValue color;
    D3DVector position;
    D3DVector direction;
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
    uint32_t flags;
};

struct D3DMaterialDesc {
    uint32_t size; // kD3DMaterialSize
    D3DColorValue diffuse, ambient, specular, emissive;
    float power;
    uint32_t texture; // a texture handle; the renderer binds textures itself and leaves it 0
    uint32_t rampSize;
};

// A transformed point: screen position in pixels of the render target, depth 0..1 and 1 / w.
struct D3DTLPoint {
    float sx, sy, sz, rhw;
};

struct D3DTransformData {
    const D3DVector* in; // the points to transform
    D3DTLPoint* out; // optional: their screen positions
    uint32_t* clip; // optional: the clip codes of each point (with clipping)
    uint32_t clipUnion; // answered: the codes of all points or-ed
    uint32_t clipIntersection; // answered: the codes of all points and-ed
};

struct D3DDevice;
struct D3DViewport;
struct D3DLight;
struct D3DMaterial;
struct D3DVertexBuffer;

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
    // The material whose handle gives a viewport's background (0: none).
    DDResult (*setBackground)(D3DViewport* viewport, uint32_t materialHandle);
    // Transforms the points by world times view times projection and the viewport's scales; with
    // D3DTRANSFORM_CLIPPED also their clip codes, and `offscreen` gets the codes all points share
    // (non-zero when they all lie outside one plane).
    DDResult (*transformVertices)(
        D3DViewport* viewport, uint32_t count, D3DTransformData* data, uint32_t flags, uint32_t* offscreen);

    // Lights belong to a viewport: what the viewport draws is lit by the lights added to it.
    DDResult (*createLight)(D3DDevice* device, D3DLight** light);
    void (*releaseLight)(D3DLight* light);
    DDResult (*setLight)(D3DLight* light, const D3DLightDesc* desc);
    DDResult (*addLight)(D3DViewport* viewport, D3DLight* light);
    DDResult (*deleteLight)(D3DViewport* viewport, D3DLight* light);

    // Materials are set through their handles: the light state D3DLIGHTSTATE_MATERIAL and backgrounds.
    DDResult (*createMaterial)(D3DDevice* device, D3DMaterial** material);
    void (*releaseMaterial)(D3DMaterial* material);
    DDResult (*setMaterial)(D3DMaterial* material, const D3DMaterialDesc* desc);
    // The material's handle on the device, the same at every call; never 0.
    DDResult (*getMaterialHandle)(D3DMaterial* material, D3DDevice* device, uint32_t* handle);

    DDResult (*setRenderState)(D3DDevice* device, uint32_t state, uint32_t value);
    DDResult (*setTextureStageState)(D3DDevice* device, uint32_t stage, uint32_t type, uint32_t value);
    // The texture surface of a stage, or none.
    DDResult (*setTexture)(D3DDevice* device, uint32_t stage, DDSurface* texture);
    DDResult (*setLightState)(D3DDevice* device, uint32_t type, uint32_t value);
    // A row-major 4 by 4 matrix of the kind D3DTRANSFORMSTATE_WORLD, _VIEW or _PROJECTION.
    DDResult (*setTransform)(D3DDevice* device, uint32_t kind, const float matrix[16]);

    // Vertex buffers: `count` vertices of the flexible vertex format; Lock hands out the bytes.
    DDResult (*createVertexBuffer)(
        D3DDevice* device, uint32_t fvf, uint32_t count, uint32_t caps, D3DVertexBuffer** buffer);
    void (*releaseVertexBuffer)(D3DVertexBuffer* buffer);
    DDResult (*lockVertexBuffer)(D3DVertexBuffer* buffer, void** data, uint32_t* bytes);
    DDResult (*unlockVertexBuffer)(D3DVertexBuffer* buffer);
    DDResult (*optimizeVertexBuffer)(D3DVertexBuffer* buffer, D3DDevice* device);
    // Draws inside a scene: indexed by 16-bit vertex indices, or a run of vertices from a start.
    DDResult (*drawIndexedPrimitiveVB)(D3DDevice* device, uint32_t primitive, D3DVertexBuffer* buffer,
        const uint16_t* indices, uint32_t indexCount, uint32_t flags);
    DDResult (*drawPrimitiveVB)(D3DDevice* device, uint32_t primitive, D3DVertexBuffer* buffer,
        uint32_t startVertex, uint32_t vertexCount, uint32_t flags);

    // A texture surface takes the pixels of another of the same size and format, every mip level.
    DDResult (*textureLoad)(DDSurface* destination, DDSurface* source);
};

// The device in use: the memory back end until the executable installs the OpenGL one (tests may install
// the recording one).
extern const PlatformD3D* gD3D;
extern const PlatformD3D kMemoryD3D;

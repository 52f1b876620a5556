#include "platform/d3d/d3d_common.h"

#include <algorithm>
#include <cstring>

// One hardware RGB device is reported, able to do everything the renderer asks for: Gouraud and flat
// shading, perspective-correct and alpha textures, every filter and mip filter, the blend factors the
// transparency methods use, two textures in one pass with ADD, and z-buffers of 16 and 24 bits.

namespace {

constexpr uint32_t kBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR
    | D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTALPHA
    | D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR;

constexpr D3DPrimCaps kPrimCaps = {
    0,
    D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SUBPIXEL,
    0xFF,
    kBlendCaps,
    kBlendCaps,
    0xFF,
    D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDMONO | D3DPSHADECAPS_COLORGOURAUDRGB
        | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAFLATSTIPPLED
        | D3DPSHADECAPS_ALPHAGOURAUDBLEND,
    D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_TRANSPARENCY,
    D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPNEAREST | D3DPTFILTERCAPS_MIPLINEAR
        | D3DPTFILTERCAPS_LINEARMIPNEAREST | D3DPTFILTERCAPS_LINEARMIPLINEAR,
    0xFF,
    0x1,
};

constexpr D3DDeviceDesc kHardware = {
    D3DCOLOR_RGB,
    D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_HWRASTERIZATION,
    DDBD_16 | DDBD_24 | DDBD_32,
    DDBD_16 | DDBD_24,
    kPrimCaps,
    kPrimCaps,
    2048,
    2048,
    D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE
        | D3DTEXOPCAPS_ADD,
    2,
    2,
};

// Texture formats: 5-6-5, 1-5-5-5, 4-4-4-4 and 8-8-8-8 without alpha; no palette formats.
constexpr DDPixelFormat kTextureFormats[] = {
    {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0},
    {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0},
    {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0},
    {DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0},
};

constexpr DDPixelFormat kZFormats[] = {
    {DDPF_ZBUFFER, 16, 0xFFFF, 0, 0, 0, 16},
    {DDPF_ZBUFFER, 32, 0xFFFFFF, 0, 0, 0, 24},
};

bool same_guid(const DDGuid* a, const DDGuid& b)
{
    return a && std::memcmp(a->bytes, b.bytes, sizeof b.bytes) == 0;
}

} // namespace

namespace d3d_common {

const DDGuid kDeviceGuid = {{'C', 'O', 'R', 'V', 'A', 'N', 'E', '-', 'G', 'L', '-', 'R', 'G', 'B', 0, 1}};

const D3DDeviceDesc& hardware_desc()
{
    return kHardware;
}

DDResult enum_devices(DDDisplay* display, D3DEnumDevicesCallback callback, void* context)
{
    if (!display || !callback)
        return DDERR_INVALIDPARAMS;
    D3DDeviceDesc emulation = {};
    callback(&kDeviceGuid, "CORVANE OpenGL renderer", "RGB", &kHardware, &emulation, context);
    return DD_OK;
}

DDResult enum_zbuffer_formats(
    DDDisplay* display, const DDGuid* device, D3DEnumFormatsCallback callback, void* context)
{
    if (!display || !callback || !same_guid(device, kDeviceGuid))
        return DDERR_INVALIDPARAMS;
    for (const DDPixelFormat& f : kZFormats)
        if (!callback(&f, context))
            break;
    return DD_OK;
}

DDResult enum_texture_formats(
    DDDisplay* display, const DDGuid* device, D3DEnumFormatsCallback callback, void* context)
{
    if (!display || !callback || !same_guid(device, kDeviceGuid))
        return DDERR_INVALIDPARAMS;
    for (const DDPixelFormat& f : kTextureFormats)
        if (!callback(&f, context))
            break;
    return DD_OK;
}

DDResult new_device(DDDisplay* display, const DDGuid* guid, DDSurface* renderTarget, D3DDevice** device)
{
    if (!device)
        return DDERR_INVALIDPARAMS;
    *device = nullptr;
    if (!display || !renderTarget || !same_guid(guid, kDeviceGuid)
        || !(renderTarget->desc.caps & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDPARAMS;
    uint32_t bits = renderTarget->desc.format.bitCount;
    if (!(renderTarget->desc.format.flags & DDPF_RGB) || (bits != 16 && bits != 24 && bits != 32))
        return DDERR_UNSUPPORTED;
    auto* d = new D3DDevice {};
    d->display = display;
    d->renderTarget = renderTarget;
    *device = d;
    return DD_OK;
}

void delete_device(D3DDevice* device)
{
    if (!device)
        return;
    for (D3DViewport* v : device->viewports) {
        v->added = false;
        v->device = nullptr;
    }
    delete device;
}

DDResult create_viewport(D3DDevice* device, D3DViewport** viewport)
{
    if (!device || !viewport)
        return DDERR_INVALIDPARAMS;
    *viewport = new D3DViewport {};
    (*viewport)->device = device;
    return DD_OK;
}

void release_viewport(D3DViewport* viewport)
{
    if (!viewport)
        return;
    if (viewport->device) {
        auto& list = viewport->device->viewports;
        list.erase(std::remove(list.begin(), list.end(), viewport), list.end());
        if (viewport->device->current == viewport)
            viewport->device->current = nullptr;
    }
    delete viewport;
}

DDResult add_viewport(D3DDevice* device, D3DViewport* viewport)
{
    if (!device || !viewport || viewport->added)
        return DDERR_INVALIDPARAMS;
    viewport->device = device;
    viewport->added = true;
    device->viewports.push_back(viewport);
    return DD_OK;
}

DDResult delete_viewport(D3DDevice* device, D3DViewport* viewport)
{
    if (!device || !viewport || !viewport->added || viewport->device != device)
        return DDERR_INVALIDPARAMS;
    auto& list = device->viewports;
    list.erase(std::remove(list.begin(), list.end(), viewport), list.end());
    viewport->added = false;
    if (device->current == viewport)
        device->current = nullptr;
    return DD_OK;
}

DDResult set_viewport(D3DViewport* viewport, const D3DViewportDesc* desc)
{
    if (!viewport || !desc || !viewport->added || desc->width <= 0 || desc->height <= 0)
        return DDERR_INVALIDPARAMS;
    viewport->desc = *desc;
    viewport->hasDesc = true;
    return DD_OK;
}

DDResult get_viewport(D3DViewport* viewport, D3DViewportDesc* desc)
{
    if (!viewport || !desc || !viewport->hasDesc)
        return DDERR_INVALIDPARAMS;
    *desc = viewport->desc;
    return DD_OK;
}

DDResult set_current_viewport(D3DDevice* device, D3DViewport* viewport)
{
    if (!device || !viewport || !viewport->added || viewport->device != device || !viewport->hasDesc)
        return DDERR_INVALIDPARAMS;
    device->current = viewport;
    return DD_OK;
}

bool clip_to_viewport(const D3DViewport* viewport, const D3DRect& rect, D3DRect* clipped)
{
    const D3DViewportDesc& v = viewport->desc;
    const DDSurface* target = viewport->device->renderTarget;
    int32_t x1 = std::max({rect.x1, v.x, 0});
    int32_t y1 = std::max({rect.y1, v.y, 0});
    int32_t x2 = std::min({rect.x2, v.x + v.width, target->desc.width});
    int32_t y2 = std::min({rect.y2, v.y + v.height, target->desc.height});
    if (x1 >= x2 || y1 >= y2)
        return false;
    *clipped = {x1, y1, x2, y2};
    return true;
}

DDResult texture_load(DDSurface* destination, DDSurface* source)
{
    if (!destination || !source || !(destination->desc.caps & DDSCAPS_TEXTURE))
        return DDERR_INVALIDPARAMS;
    for (DDSurface *d = destination, *s = source; d || s; d = d->attached, s = s->attached) {
        if (!d || !s || d->desc.width != s->desc.width || d->desc.height != s->desc.height
            || d->desc.format.bitCount != s->desc.format.bitCount)
            return DDERR_INVALIDPARAMS;
        PLAT_SurfaceCpuCurrent(s);
        PLAT_SurfaceCpuWriting(d);
        std::memcpy(d->memory, s->memory, std::min(d->memorySize, s->memorySize));
        PLAT_SurfaceCpuWrote(d);
        d->hasSourceKey = s->hasSourceKey;
        d->sourceKey = s->sourceKey;
    }
    return DD_OK;
}

} // namespace d3d_common

#include <algorithm>
#include <cmath>

#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/ddraw_common.h"

// The memory 3-D device: Clear2 writes the CPU copy of the render target and of its z-buffer itself, so
// headless tests see the cleared rectangles; nothing else is drawn.

namespace {

DDResult create_device(DDDisplay* display, const DDGuid* guid, DDSurface* renderTarget, D3DDevice** device)
{
    return d3d_common::new_device(display, guid, renderTarget, device);
}

void release_device(D3DDevice* device)
{
    d3d_common::delete_device(device);
}

uint32_t z_value(const DDSurface* zbuffer, float z)
{
    double depth = std::clamp(static_cast<double>(z), 0.0, 1.0);
    uint32_t bits = zbuffer->desc.format.zBitDepth ? zbuffer->desc.format.zBitDepth : 16;
    double max = static_cast<double>((uint64_t {1} << bits) - 1);
    return static_cast<uint32_t>(std::lround(depth * max));
}

DDResult clear2(D3DViewport* viewport, int32_t count, const D3DRect* rects, uint32_t flags, uint32_t color,
    float z, uint32_t)
{
    if (!viewport || !viewport->device || !viewport->hasDesc || count < 0 || (count && !rects))
        return DDERR_INVALIDPARAMS;
    D3DDevice* device = viewport->device;
    DDSurface* target = device->renderTarget;
    bool cleared = false;
    for (int32_t i = 0; i < count; ++i) {
        D3DRect r;
        if (!d3d_common::clip_to_viewport(viewport, rects[i], &r))
            continue;
        DDRect dr = {r.x1, r.y1, r.x2, r.y2};
        if (flags & D3DCLEAR_TARGET)
            ddraw_common::color_fill(target, &dr, PLAT_PackColor(target->desc.format, color));
        if ((flags & D3DCLEAR_ZBUFFER) && target->zbuffer)
            ddraw_common::color_fill(target->zbuffer, &dr, z_value(target->zbuffer, z));
        cleared = true;
    }
    if (cleared)
        ++device->clears;
    return DD_OK;
}

DDResult begin_scene(D3DDevice* device)
{
    if (!device || device->inScene)
        return DDERR_GENERIC;
    device->inScene = true;
    device->drawsInScene = 0;
    return DD_OK;
}

DDResult end_scene(D3DDevice* device)
{
    if (!device || !device->inScene)
        return DDERR_GENERIC;
    device->inScene = false;
    ++device->scenes;
    return DD_OK;
}

} // namespace

const PlatformD3D kMemoryD3D = {
    d3d_common::enum_devices,
    d3d_common::enum_zbuffer_formats,
    create_device,
    release_device,
    d3d_common::enum_texture_formats,
    d3d_common::create_viewport,
    d3d_common::release_viewport,
    d3d_common::add_viewport,
    d3d_common::delete_viewport,
    d3d_common::set_viewport,
    d3d_common::get_viewport,
    d3d_common::set_current_viewport,
    clear2,
    begin_scene,
    end_scene,
    d3d_common::texture_load,
};

const PlatformD3D* gD3D = &kMemoryD3D;

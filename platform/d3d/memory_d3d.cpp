/*
 * Supplies the operation table that gD3D points at from the start. Most entries go straight to
 * d3d_common; the functions kept here fill surfaces and keep the counts. The device carries the
 * state between them: inScene decides whether begin_scene and end_scene are accepted, drawsInScene
 * counts the draws that passed their check, and scenes and clears count finished work. clear2
 * reaches its surfaces through the viewport's device, clips each rectangle to the viewport and
 * fills through ddraw_common.
 */
#include <algorithm>
#include <cmath>

#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/ddraw_common.h"

// The memory 3-D device: Clear2 writes the CPU copy of the render target and of its z-buffer itself, so
// headless tests see the cleared rectangles; draws are checked and counted but draw nothing.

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
    // The shift is done in 64 bits because a depth of 32 bits would shift a 32-bit one out of
    // range.
    double max = static_cast<double>((uint64_t {1} << bits) - 1);
    return static_cast<uint32_t>(std::lround(depth * max));
}

// A count of zero is accepted with null rects and succeeds without touching a surface. The stencil
// argument is ignored.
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
    // Counts the call, not its rectangles: three visible ones add 1, and a call whose rectangles
    // were all clipped away adds 0.
    if (cleared)
        ++device->clears;
    return DD_OK;
}

DDResult begin_scene(D3DDevice* device)
{
    if (!device || device->inScene)
        return DDERR_GENERIC;
    device->inScene = true;
    // end_scene leaves this count alone, so it can still be read after the scene, until the next
    // begin_scene.
    device->drawsInScene = 0;
    return DD_OK;
}

// A refused call changes neither inScene nor scenes, so scenes counts only begin and end pairs
// that matched.
DDResult end_scene(D3DDevice* device)
{
    if (!device || !device->inScene)
        return DDERR_GENERIC;
    device->inScene = false;
    ++device->scenes;
    return DD_OK;
}

// Draws are checked and counted; no pixel is drawn.
DDResult draw_indexed_primitive_vb(D3DDevice* device, uint32_t primitive, D3DVertexBuffer* buffer,
    const uint16_t* indices, uint32_t indexCount, uint32_t)
{
    DDResult r = d3d_common::check_indexed_draw(device, primitive, buffer, indices, indexCount);
    if (r == DD_OK)
        ++device->drawsInScene;
    return r;
}

DDResult draw_primitive_vb(D3DDevice* device, uint32_t primitive, D3DVertexBuffer* buffer,
    uint32_t startVertex, uint32_t vertexCount, uint32_t)
{
    DDResult r = d3d_common::check_draw(device, primitive, buffer, startVertex, vertexCount);
    if (r == DD_OK)
        ++device->drawsInScene;
    return r;
}

} // namespace

const PlatformD3D kMemoryD3D = {
    .enumDevices = d3d_common::enum_devices,
    .enumZBufferFormats = d3d_common::enum_zbuffer_formats,
    .createDevice = create_device,
    .releaseDevice = release_device,
    .enumTextureFormats = d3d_common::enum_texture_formats,
    .createViewport = d3d_common::create_viewport,
    .releaseViewport = d3d_common::release_viewport,
    .addViewport = d3d_common::add_viewport,
    .deleteViewport = d3d_common::delete_viewport,
    .setViewport = d3d_common::set_viewport,
    .getViewport = d3d_common::get_viewport,
    .setCurrentViewport = d3d_common::set_current_viewport,
    .clear2 = clear2,
    .beginScene = begin_scene,
    .endScene = end_scene,
    .setBackground = d3d_common::set_background,
    .transformVertices = d3d_common::transform_vertices,
    .createLight = d3d_common::create_light,
    .releaseLight = d3d_common::release_light,
    .setLight = d3d_common::set_light,
    .addLight = d3d_common::add_light,
    .deleteLight = d3d_common::delete_light,
    .createMaterial = d3d_common::create_material,
    .releaseMaterial = d3d_common::release_material,
    .setMaterial = d3d_common::set_material,
    .getMaterialHandle = d3d_common::get_material_handle,
    .setRenderState = d3d_common::set_render_state,
    .setTextureStageState = d3d_common::set_texture_stage_state,
    .setTexture = d3d_common::set_texture,
    .setLightState = d3d_common::set_light_state,
    .setTransform = d3d_common::set_transform,
    .createVertexBuffer = d3d_common::create_vertex_buffer,
    .releaseVertexBuffer = d3d_common::release_vertex_buffer,
    .lockVertexBuffer = d3d_common::lock_vertex_buffer,
    .unlockVertexBuffer = d3d_common::unlock_vertex_buffer,
    .optimizeVertexBuffer = d3d_common::optimize_vertex_buffer,
    .drawIndexedPrimitiveVB = draw_indexed_primitive_vb,
    .drawPrimitiveVB = draw_primitive_vb,
    .textureLoad = d3d_common::texture_load,
};

// The pointer itself is not const, so another table of the same type can take its place at run
// time.
const PlatformD3D* gD3D = &kMemoryD3D;

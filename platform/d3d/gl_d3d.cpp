/*
 * Creates the OpenGL device, clears its render target, brackets scenes and passes checked draws
 * on, then gathers these with the shared bookkeeping calls into one function table. The setters in
 * the table record state on the device, and the draws read it back later. A device needs a ready
 * display first, then its GPU surface, then its GL objects. Clears and scene starts make the next
 * draw send its GL state again in full. A colour clear, or a scene that drew, marks the GPU copy
 * of the target as the newer one.
 */
#include "platform/d3d/d3d_common.h"
#include "platform/d3d/gl_d3d_draw.h"
#include "platform/ddraw/gl_present.h"
#include "platform/ddraw/gl_surface.h"
#include "platform/ddraw/sdl_ddraw.h"

// The OpenGL 3.3 core 3-D device. The render target's GPU copy is its framebuffer; rows run top-down on
// the GPU as in CPU memory (see gl_surface.cpp), so viewport and clear rectangles go to OpenGL unchanged.
// The draws and their state are in gl_d3d_draw.cpp.

namespace {

GlSurface* target_of(D3DDevice* device)
{
    return gl_surface_of(device->renderTarget);
}

DDResult create_device(DDDisplay* display, const DDGuid* guid, DDSurface* renderTarget, D3DDevice** device)
{
    // The common code is not reached on this path, so the caller's pointer is cleared here, if
    // there is one.
    if (!gl_present_ready(display)) {
        if (device)
            *device = nullptr;
        return DDERR_GENERIC;
    }
    DDResult r = d3d_common::new_device(display, guid, renderTarget, device);
    if (r != DD_OK)
        return r;
    // The surface gets a depth buffer only when the render target has a z-buffer attached. The
    // device is opened only after the attach succeeds, and it stores its back-end record only on
    // success, so the common delete is enough after either failure.
    if (!gl_surface_attach(renderTarget, renderTarget->zbuffer != nullptr) || !gl_device_open(*device)) {
        d3d_common::delete_device(*device);
        *device = nullptr;
        return DDERR_UNSUPPORTED;
    }
    return DD_OK;
}

void release_device(D3DDevice* device)
{
    // The GL objects go first, because they are found through the record that delete_device ends.
    if (device)
        gl_device_close(device);
    d3d_common::delete_device(device);
}

DDResult clear2(D3DViewport* viewport, int32_t count, const D3DRect* rects, uint32_t flags, uint32_t color,
    float z, uint32_t stencil)
{
    // A count of 0 passes with or without rectangles and clears nothing; a positive count needs
    // the array.
    if (!viewport || !viewport->device || !viewport->hasDesc || count < 0 || (count && !rects))
        return DDERR_INVALIDPARAMS;
    D3DDevice* device = viewport->device;
    DDSurface* target = device->renderTarget;
    GlSurface* g = target_of(device);
    if (!g)
        return DDERR_GENERIC;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
        mask |= GL_COLOR_BUFFER_BIT;
    // Depth and stencil count only when the target has a depth buffer. Asking for depth alone on a
    // target without one leaves the mask at 0 and succeeds without touching GL.
    if ((flags & D3DCLEAR_ZBUFFER) && g->depth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) && g->depth)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (!mask)
        return DD_OK;
    // What lies outside the rectangles must survive: bring a newer CPU copy over first.
    if (mask & GL_COLOR_BUFFER_BIT)
        PLAT_SurfaceGpuCurrent(target);
    glBindFramebuffer(GL_FRAMEBUFFER, g->framebuffer);
    glViewport(0, 0, target->desc.width, target->desc.height);
    // A clear obeys the write masks; the clear of a viewport does not, so they are opened for it.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The colour is packed as alpha, red, green, blue from the top byte: 0xFF804000 gives red
    // 128/255, green 64/255, blue 0 and alpha 1.
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
        (color >> 24) / 255.0f);
    glClearDepth(z);
    glClearStencil(static_cast<GLint>(stencil));
    bool cleared = false;
    for (int32_t i = 0; i < count; ++i) {
        D3DRect r;
        if (!d3d_common::clip_to_viewport(viewport, rects[i], &r))
            continue;
        // A clear of the whole target goes without the scissor, which a driver may clear faster.
        bool whole = r.x1 == 0 && r.y1 == 0 && r.x2 == target->desc.width && r.y2 == target->desc.height;
        if (whole) {
            glDisable(GL_SCISSOR_TEST);
        } else {
            glEnable(GL_SCISSOR_TEST);
            // The right and bottom edges are exclusive: x1 = 10 and x2 = 110 clear 100 columns.
            glScissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
        }
        glClear(mask);
        cleared = true;
    }
    glDisable(GL_SCISSOR_TEST);
    // The masks, viewport and scissor were changed behind the draw code's record of them. Without
    // this, a draw with depth writes off could find its recorded state unchanged and leave the
    // depth mask open.
    gl_device_forget_state(device);
    if (cleared) {
        ++device->clears;
        // A clear of depth or stencil alone leaves the colours as they were, so the CPU copy stays
        // valid.
        if (mask & GL_COLOR_BUFFER_BIT)
            PLAT_SurfaceGpuWrote(target);
    }
    return DD_OK;
}

DDResult begin_scene(D3DDevice* device)
{
    // Scenes do not nest: a second begin before the end is refused.
    if (!device || device->inScene || !target_of(device))
        return DDERR_GENERIC;
    device->inScene = true;
    device->drawsInScene = 0;
    gl_device_forget_state(device);
    glBindFramebuffer(GL_FRAMEBUFFER, target_of(device)->framebuffer);
    return DD_OK;
}

DDResult end_scene(D3DDevice* device)
{
    if (!device || !device->inScene)
        return DDERR_GENERIC;
    device->inScene = false;
    ++device->scenes;
    // Draws bring the CPU copy over before they start; after a scene that drew, the GPU copy is newer.
    if (device->drawsInScene > 0)
        PLAT_SurfaceGpuWrote(device->renderTarget);
    return DD_OK;
}

DDResult draw_indexed_primitive_vb(D3DDevice* device, uint32_t primitive, D3DVertexBuffer* buffer,
    const uint16_t* indices, uint32_t indexCount, uint32_t)
{
    // The draw is reached only after the check passes, since gl_draw itself tests neither the
    // indices nor the lock.
    DDResult r = d3d_common::check_indexed_draw(device, primitive, buffer, indices, indexCount);
    if (r == DD_OK)
        gl_draw(device, primitive, buffer, indices, 0, indexCount);
    return r;
}

DDResult draw_primitive_vb(D3DDevice* device, uint32_t primitive, D3DVertexBuffer* buffer,
    uint32_t startVertex, uint32_t vertexCount, uint32_t)
{
    DDResult r = d3d_common::check_draw(device, primitive, buffer, startVertex, vertexCount);
    // The null index pointer makes gl_draw take the vertices in order from startVertex.
    if (r == DD_OK)
        gl_draw(device, primitive, buffer, nullptr, startVertex, vertexCount);
    return r;
}

DDResult lock_vertex_buffer(D3DVertexBuffer* buffer, void** data, uint32_t* bytes)
{
    // The buffer is marked at the lock although the caller writes afterwards: a locked buffer
    // fails the draw checks, so no draw can upload half-written bytes and reset the mark too
    // early.
    DDResult r = d3d_common::lock_vertex_buffer(buffer, data, bytes);
    if (r == DD_OK)
        gl_buffer_changed(buffer);
    return r;
}

void release_vertex_buffer(D3DVertexBuffer* buffer)
{
    // The GL buffers hang on the record's backEnd, so they are released while the record still
    // exists.
    if (buffer)
        gl_buffer_release(buffer);
    d3d_common::release_vertex_buffer(buffer);
}
} // namespace

const PlatformD3D kGlD3D = {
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
    .releaseVertexBuffer = release_vertex_buffer,
    .lockVertexBuffer = lock_vertex_buffer,
    .unlockVertexBuffer = d3d_common::unlock_vertex_buffer,
    .optimizeVertexBuffer = d3d_common::optimize_vertex_buffer,
    .drawIndexedPrimitiveVB = draw_indexed_primitive_vb,
    .drawPrimitiveVB = draw_primitive_vb,
    .textureLoad = d3d_common::texture_load,
};

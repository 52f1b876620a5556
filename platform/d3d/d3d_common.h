#pragma once
// What the 3-D back ends share: the synthesised device description and formats, the records of the
// device, its viewports, lights, materials and vertex buffers with their bookkeeping, the device state
// the calls set, and TransformVertices.

#include <cstdint>
#include <map>
#include <vector>

#include "platform/d3d/d3d.h"

constexpr uint32_t kD3DTextureStages = 8;

struct D3DDevice {
    DDDisplay* display;
    DDSurface* renderTarget;
    std::vector<D3DViewport*> viewports; // added to the device
    D3DViewport* current;
    bool inScene;
    int32_t scenes; // scenes ended
    int32_t clears; // Clear2 calls that cleared something
    int32_t drawsInScene; // draws since BeginScene; the GPU copy is newer after a scene that drew
    void* backEnd;
    // What was made on the device and still lives; the device's release detaches them.
    std::vector<D3DViewport*> made;
    std::vector<D3DLight*> lights;
    std::vector<D3DMaterial*> materials;
    std::vector<D3DVertexBuffer*> buffers;
    // The state the calls set: world, view and projection (the identity at first), the render, stage and
    // light states by number (stage states under stage << 16 | type), the stage textures, and the
    // material of every handle given out.
    float transforms[3][16];
    std::map<uint32_t, uint32_t> renderStates;
    std::map<uint32_t, uint32_t> stageStates;
    std::map<uint32_t, uint32_t> lightStates;
    DDSurface* textures[kD3DTextureStages];
    std::map<uint32_t, D3DMaterial*> handles;
    uint32_t lastHandle;
};

struct D3DViewport {
    D3DDevice* device;
    D3DViewportDesc desc;
    bool hasDesc;
    bool added;
    uint32_t background; // material handle, 0 for none
    std::vector<D3DLight*> lights; // added to the viewport, in order
};

struct D3DLight {
    D3DDevice* device;
    D3DLightDesc desc;
    bool hasDesc;
    D3DViewport* viewport; // the viewport it was added to, or none
};

struct D3DMaterial {
    D3DDevice* device;
    D3DMaterialDesc desc;
    bool hasDesc;
    uint32_t handle; // 0 until asked for
};

struct D3DVertexBuffer {
    D3DDevice* device;
    uint32_t fvf;
    uint32_t count;
    uint32_t caps;
    uint32_t stride;
    std::vector<uint8_t> data;
    bool locked;
    bool optimized; // an optimised buffer can no longer be locked
    void* backEnd;
};

namespace d3d_common {

// The one 3-D device: a hardware RGB device with everything the renderer uses.
extern const DDGuid kDeviceGuid;
const D3DDeviceDesc& hardware_desc();
DDResult enum_devices(DDDisplay* display, D3DEnumDevicesCallback callback, void* context);
DDResult enum_zbuffer_formats(
    DDDisplay* display, const DDGuid* device, D3DEnumFormatsCallback callback, void* context);
DDResult enum_texture_formats(
    DDDisplay* display, const DDGuid* device, D3DEnumFormatsCallback callback, void* context);
// A new device record when the GUID and render target are acceptable.
DDResult new_device(DDDisplay* display, const DDGuid* guid, DDSurface* renderTarget, D3DDevice** device);
void delete_device(D3DDevice* device);
DDResult create_viewport(D3DDevice* device, D3DViewport** viewport);
void release_viewport(D3DViewport* viewport);
DDResult add_viewport(D3DDevice* device, D3DViewport* viewport);
DDResult delete_viewport(D3DDevice* device, D3DViewport* viewport);
DDResult set_viewport(D3DViewport* viewport, const D3DViewportDesc* desc);
DDResult get_viewport(D3DViewport* viewport, D3DViewportDesc* desc);
DDResult set_current_viewport(D3DDevice* device, D3DViewport* viewport);
// The rectangle cut to the viewport and the render target; false when nothing is left.
bool clip_to_viewport(const D3DViewport* viewport, const D3DRect& rect, D3DRect* clipped);
DDResult texture_load(DDSurface* destination, DDSurface* source);
DDResult set_background(D3DViewport* viewport, uint32_t materialHandle);
DDResult transform_vertices(
    D3DViewport* viewport, uint32_t count, D3DTransformData* data, uint32_t flags, uint32_t* offscreen);
DDResult create_light(D3DDevice* device, D3DLight** light);
void release_light(D3DLight* light);
DDResult set_light(D3DLight* light, const D3DLightDesc* desc);
DDResult add_light(D3DViewport* viewport, D3DLight* light);
DDResult delete_light(D3DViewport* viewport, D3DLight* light);
DDResult create_material(D3DDevice* device, D3DMaterial** material);
void release_material(D3DMaterial* material);
DDResult set_material(D3DMaterial* material, const D3DMaterialDesc* desc);
DDResult get_material_handle(D3DMaterial* material, D3DDevice* device, uint32_t* handle);
DDResult set_render_state(D3DDevice* device, uint32_t state, uint32_t value);
DDResult set_texture_stage_state(D3DDevice* device, uint32_t stage, uint32_t type, uint32_t value);
DDResult set_texture(D3DDevice* device, uint32_t stage, DDSurface* texture);
DDResult set_light_state(D3DDevice* device, uint32_t type, uint32_t value);
DDResult set_transform(D3DDevice* device, uint32_t kind, const float matrix[16]);
DDResult create_vertex_buffer(
    D3DDevice* device, uint32_t fvf, uint32_t count, uint32_t caps, D3DVertexBuffer** buffer);
void release_vertex_buffer(D3DVertexBuffer* buffer);
DDResult lock_vertex_buffer(D3DVertexBuffer* buffer, void** data, uint32_t* bytes);
DDResult unlock_vertex_buffer(D3DVertexBuffer* buffer);
DDResult optimize_vertex_buffer(D3DVertexBuffer* buffer, D3DDevice* device);
// The checks every back end makes before a draw: a scene is open, the buffer belongs to the device and
// is not locked, the primitive is known and every vertex named lies inside the buffer.
DDResult check_indexed_draw(D3DDevice* device, uint32_t primitive, const D3DVertexBuffer* buffer,
    const uint16_t* indices, uint32_t indexCount);
DDResult check_draw(D3DDevice* device, uint32_t primitive, const D3DVertexBuffer* buffer,
    uint32_t startVertex, uint32_t vertexCount);

} // namespace d3d_common

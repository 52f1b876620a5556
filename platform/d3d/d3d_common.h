#pragma once
// What the 3-D back ends share: the synthesised device description and formats, the device and viewport
// records and their bookkeeping.

#include <vector>

#include "platform/d3d/d3d.h"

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
};

struct D3DViewport {
    D3DDevice* device;
    D3DViewportDesc desc;
    bool hasDesc;
    bool added;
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

} // namespace d3d_common

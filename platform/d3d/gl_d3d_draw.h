#pragma once
// The draws of the OpenGL 3-D device: the device's render, stage and light states, transforms, material
// and the current viewport's lights turned into the shader's state block and the fixed GL state, each
// sent only when it changed, then the vertex buffer's draw.

#include <cstdint>

#include "platform/d3d/d3d_common.h"

// The GL objects of a device (its program, state block, white texture, samplers, index stream): false
// when the driver refuses them.
bool gl_device_open(D3DDevice* device);
void gl_device_close(D3DDevice* device);
// Others changed the GL state (a clear, a 2-D transfer, a present): it is sent whole at the next draw.
void gl_device_forget_state(D3DDevice* device);
// The buffer's bytes may have changed (it was locked): they are uploaded before its next draw.
void gl_buffer_changed(D3DVertexBuffer* buffer);
void gl_buffer_release(D3DVertexBuffer* buffer);
// Draws vertices of the buffer (checked by the caller): `count` indices when `indices` is given, else
// `count` vertices from `start`.
void gl_draw(D3DDevice* device, uint32_t primitive, D3DVertexBuffer* buffer, const uint16_t* indices,
    uint32_t start, uint32_t count);

#pragma once
// The recording 3-D device for tests: the memory device (Clear2 writes the CPU copy, draws are checked
// and counted, TransformVertices is the shared exact CPU transform) that also logs every call that makes,
// changes or uses a device object, with its arguments and its answer. A test installs it as gD3D, runs
// the code under test and asserts on the log; it can also make the next calls of one kind fail.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/d3d.h"

enum class D3DCall {
    CreateDevice,
    ReleaseDevice,
    CreateViewport,
    ReleaseViewport,
    AddViewport,
    DeleteViewport,
    SetViewport,
    SetCurrentViewport,
    Clear2,
    BeginScene,
    EndScene,
    SetBackground,
    TransformVertices,
    CreateLight,
    ReleaseLight,
    SetLight,
    AddLight,
    DeleteLight,
    CreateMaterial,
    ReleaseMaterial,
    SetMaterial,
    GetMaterialHandle,
    SetRenderState,
    SetTextureStageState,
    SetTexture,
    SetLightState,
    SetTransform,
    CreateVertexBuffer,
    ReleaseVertexBuffer,
    LockVertexBuffer,
    UnlockVertexBuffer,
    OptimizeVertexBuffer,
    DrawIndexedPrimitiveVB,
    DrawPrimitiveVB,
    TextureLoad,
};

// One call. `object` is what was called (the device, viewport, light, material or vertex buffer; for a
// create, what was made), `other` the second object (the light added or deleted, the device of a handle,
// the texture of a stage, the buffer of a draw, the source of a load). The numbers by call:
//   SetRenderState, SetLightState: a = state, b = value. SetTextureStageState: a = type, b = value,
//   c = stage. SetTexture: c = stage. SetTransform: a = kind, matrix. SetBackground, GetMaterialHandle:
//   a = handle. Clear2: a = flags, b = colour, c = rectangle count, rect = the first rectangle, z.
//   TransformVertices: a = flags, b = count, c = offscreen, points = the points, clip = their codes.
//   CreateVertexBuffer: a = format, b = count, c = caps. Draws: a = primitive, b = index or vertex
//   count, c = flags, start = the first vertex, indices = the indices.
struct D3DRecord {
    D3DCall call;
    DDResult result;
    const void* object;
    const void* other;
    uint32_t a, b, c;
    uint32_t start;
    D3DViewportDesc viewport;
    D3DLightDesc light;
    D3DMaterialDesc material;
    float matrix[16];
    D3DRect rect;
    float z;
    std::vector<D3DVector> points;
    std::vector<uint32_t> clip;
    std::vector<uint16_t> indices;
};

extern const PlatformD3D kRecordingD3D;

// Every call since the last reset, in order.
const std::vector<D3DRecord>& recording_d3d_log();
// The calls of one kind, in order.
std::vector<D3DRecord> recording_d3d_calls(D3DCall call);
// Empties the log and forgets the planned failures.
void recording_d3d_reset();
// The next `times` calls of the kind answer DDERR_GENERIC without doing anything (a failed create makes
// nothing). Releases cannot fail.
void recording_d3d_fail(D3DCall call, int32_t times = 1);
// The call's name, and one line of the record for messages ("SetViewport 0 240 320 240").
const char* recording_d3d_name(D3DCall call);
std::string recording_d3d_describe(const D3DRecord& record);

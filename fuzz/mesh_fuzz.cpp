// Meshes of bodies: the input is the text of a body file. A body that loads gets the mesh of every part of
// every detail group built on the memory 3-D device, under the settings that change the build (shared
// fans, reversed winding, smoothing with merging); every mesh's render program must run to its end with
// every draw inside its vertex buffer (the recording device refuses any other), and everything must be
// given back afterwards.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine3d/services.h"
#include "fuzz/fuzz_common.h"
#include "platform/d3d/d3d_common.h"
#include "platform/d3d/recording_d3d.h"
#include "platform/ddraw/memory_ddraw.h"
#include "system/services.h"

namespace {

DDDisplay* gFuzzDisplay = nullptr;
DDSurface* gFuzzRenderTarget = nullptr;

void set_up_once()
{
    static bool done = false;
    if (done)
        return;
    fuzz_open_3d_base();
    // The body table makes its buckets on its first entry and keeps them; make them now, so that every
    // input starts from the same memory.
    SYS_IdTableAdd(gB3DBase->bodyTable, 0, 1);
    SYS_IdTableRemove(gB3DBase->bodyTable, 0);
    gD3D = &kRecordingD3D;
    if (kMemoryDDraw.create(nullptr, &gFuzzDisplay) != DD_OK)
        __builtin_trap();
    DDSurfaceDesc d = {};
    d.width = 64;
    d.height = 64;
    d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    d.format = {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0};
    d.hasFormat = true;
    if (kMemoryDDraw.createSurface(gFuzzDisplay, &d, &gFuzzRenderTarget) != DD_OK
        || gD3D->createDevice(gFuzzDisplay, &d3d_common::kDeviceGuid, gFuzzRenderTarget, &gD3DDevice)
            != DD_OK)
        __builtin_trap();
    gD3DCaps = d3d_common::hardware_desc();
    gD3DCaps.maxSimultaneousTextures = 1;
    done = true;
}

// Builds, runs and releases the mesh of every part.
void build_all(B3DBody* body)
{
    for (int32_t g = 0; g < body->groupCount; ++g) {
        B3DDetailGroup* group = body->groups[g];
        for (int32_t p = 0; p < group->partCount; ++p) {
            B3DPart* part = group->parts[p];
            auto* mesh = new R3DMesh {};
            mesh->useCount = 1;
            if (!R3D_BuildPartMesh(group, part, mesh, 1.0f, 0)) {
                delete mesh;
                continue;
            }
            if (mesh->vertexCount <= 0 || mesh->vertexCount > mesh->vertexCapacity)
                __builtin_trap();
            recording_d3d_reset();
            gD3D->beginScene(gD3DDevice);
            if (R3D_RunRenderProgram(mesh->buffer->program, mesh->buffer->buffer, false) != 1)
                __builtin_trap();
            // The device refuses a draw with an index outside the buffer.
            for (const D3DRecord& r : recording_d3d_calls(D3DCall::DrawIndexedPrimitiveVB))
                if (r.result != DD_OK)
                    __builtin_trap();
            gD3D->endScene(gD3DDevice);
            R3D_ReleaseMesh(mesh);
            if (part->mesh)
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    set_up_once();
    const uint64_t before = fuzz_held_bytes();
    // The loader never reads the last byte (the line end of a file).
    std::string text(reinterpret_cast<const char*>(data), size > 0 ? size - 1 : 0);
    if (B3DBody* body = B3D_ReadBodyText(text.c_str(), 1)) {
        B3D_AddBody(body);
        for (uint32_t flags : {0u, D3DF_SHAREFANS | D3DF_REVERSEWINDING, D3DF_SMOOTHING | D3DF_SHAREFANS}) {
            gSystemBase->d3dFlags = flags;
            build_all(body);
        }
        B3D_FreeBody(body);
    }
    fuzz_check_given_back(before);
    return 0;
}

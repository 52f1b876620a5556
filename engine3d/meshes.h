#pragma once
// The device side of instances: the meshes of a body's parts (a vertex buffer of float vertices with
// smoothed normals and the render program that draws them material by material), the matrix record of
// every detail group, shared by all instances of the body through use counts, and the device light of a
// light instance.

#include <cstdint>
#include <vector>

#include "engine3d/materials.h"
#include "engine3d/r3d_device.h"
#include "platform/d3d/d3d.h"

struct B3DInstance;
struct B3DScene;
struct B3DDetailGroup;
struct B3DPart;

// The device light of a light instance: the light object and its description (the smaller one on an
// emulation device, the larger one with the active flag on a hardware device).
struct R3DLightRecord {
    D3DLight* light;
    D3DLightDesc desc;
};

// A mesh vertex (format 0x312: position, normal, three texture pairs of which only the first is written).
struct R3DVertex {
    float position[3];
    float normal[3];
    float uv[6];
};
static_assert(sizeof(R3DVertex) == 48);
constexpr uint32_t kR3DVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | (3 << D3DFVF_TEXCOUNT_SHIFT);

struct R3DMeshBuffer {
    D3DVertexBuffer* buffer;
    uint32_t vertexCount;
    R3DProgram program;
};

// The state of an animated texture of a mesh (one entry of a shared table of kTextureAnimations).
struct TextureAnimState {
    int16_t animation;
    int16_t listPosition; // its place in the mesh's texture slot list
    int32_t startTime; // game clock, ms
    int32_t frame; // the current frame's texture slot
    int32_t flags; // 0x1 in use, 0x2 running backwards
    int32_t movie;
};
constexpr int kTextureAnimations = 1000;
extern TextureAnimState gTextureAnimations[kTextureAnimations];

// Counts are 32-bit and the slot lists vectors, so that no large part overflows them.
struct R3DMesh {
    B3DPart* part;
    R3DMeshBuffer* buffer;
    TextureAnimState* animation;
    // The slots the program binds, in bind order; during a draw the slots whose pictures must appear
    // there (the texture animation writes its frame into this list).
    std::vector<int16_t> textureSlots;
    std::vector<int16_t> workingSlots; // the renderer's copy before each draw: the slots it binds
    int32_t vertexCapacity, vertexCount, triangleCount, lineCount;
    int32_t useCount;
};

// The float world matrix of a detail group that the renderer fills per instance.
struct R3DMatrixRecord {
    float matrix[16];
    int16_t group;
    int16_t useCount;
};

// What the meshes need of the material table and the texture animation, filled in by them: a material's
// transparency (256 opaque), companion and reference-1 materials (0: none) and flags (below); marking a
// material as a companion; the first frame slot of an animation (-1: none) and whether it is a movie.
struct R3DMaterialView {
    int32_t transparency, companion, reference1;
    uint32_t flags;
};
// The flags are the material table's R3DMF_ flags.
struct R3DMaterialServices {
    R3DMaterialView (*describe)(int32_t material);
    void (*markCompanion)(int32_t material);
    int32_t (*firstFrame)(int32_t animation, bool* movie);
    // Starts a movie animation's movie into the slot: the movie number, or -1.
    int32_t (*startMovie)(int32_t animation, int32_t slot);
};
extern R3DMaterialServices gR3DMaterials;

// The meshes of every detail group of the instance's body: 1, or 0 when the body or a mesh cannot be
// made.
int32_t R3D_BuildInstanceMesh(B3DInstance* instance);
// Builds a part's mesh (variant 0) or its second mesh (variant 1, drawn with the reference-1 textures)
// into `mesh`, with positions times `scale`: 1, or 0 when the part has no vertex or the device refused.
int32_t R3D_BuildPartMesh(B3DDetailGroup* group, B3DPart* part, R3DMesh* mesh, float scale, int32_t variant);
// Writes the mesh's render program: per entry of the material list (in order) its material and its
// triangle and line indices.
void R3D_WriteMeshProgram(R3DMesh* mesh, const std::vector<int32_t>& runMaterials,
    const std::vector<const std::vector<uint16_t>*>& triangles,
    const std::vector<const std::vector<uint16_t>*>& lines, int32_t variant);
// Drops one use of a mesh; at none its buffer, program and animation state go with it.
void R3D_ReleaseMesh(R3DMesh* mesh);
// Drops the instance's use of its body's meshes: 1, or 0 when the body is not loaded.
int32_t R3D_FreeInstanceMesh(B3DInstance* instance, B3DScene* scene);
// Makes the light's device light and adds it to the scene's viewport: 1, or 0 when the device refused
// (nothing is left behind).
int32_t R3D_CreateInstanceLight(B3DInstance* light, B3DScene* scene);

#pragma once
// The Direct3D device of the renderer: the choice of the 3-D device, its opening on the screen's render
// surface with a z-buffer, the trimming of the 3-D settings word to what it can do, the copies of the
// three transforms, the default render states, the thirty render-state groups with the effect rows that
// instances switch on and off, the render programs of the meshes and the motion-blur resources.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/d3d/d3d.h"

// Bits of the 3-D settings word (gSystemBase->d3dFlags) besides D3DF_MIPMAP and D3DF_COMPATIBILITY.
constexpr uint32_t D3DF_ANTIALIAS = 0x1;
constexpr uint32_t D3DF_BILINEAR = 0x2;
constexpr uint32_t D3DF_NOCLIPINSIDE = 0x4;
constexpr uint32_t D3DF_GOURAUD = 0x8;
constexpr uint32_t D3DF_SMOOTHING = 0x10;
constexpr uint32_t D3DF_PERSPECTIVE = 0x40;
constexpr uint32_t D3DF_DITHER = 0x80;
constexpr uint32_t D3DF_TEXTURES = 0x100;
constexpr uint32_t D3DF_REVERSEWINDING = 0x200;
constexpr uint32_t D3DF_ZBUFFER = 0x400;
constexpr uint32_t D3DF_SPECULAR = 0x800;
constexpr uint32_t D3DF_SHAREFANS = 0x2000;
constexpr uint32_t D3DF_ALLPERSPECTIVE = 0x4000;
constexpr uint32_t D3DF_FLARES = 0x8000;
constexpr uint32_t D3DF_ADDITIVE = 0x40000;
constexpr uint32_t D3DF_ALPHABLENDED = 0x80000;
constexpr uint32_t D3DF_STIPPLED = 0x100000;
constexpr uint32_t D3DF_TEXTUREALPHA = 0x200000;
constexpr uint32_t D3DF_ONEBITALPHA = 0x400000;
constexpr uint32_t D3DF_DETAILSCALE = 0x800000;
constexpr uint32_t D3DF_ONEFORMAT = 0x1000000;
constexpr uint32_t D3DF_MOTIONBLUR = 0x4000000;
constexpr uint32_t D3DF_TWOTEXTURES = 0x10000000;

// The open device: null while none is open. Hardware: the device's hardware description is the one in
// use (1), or it is an emulation device (0). Every scene viewport takes the background material by its
// handle (0 while there is none).
extern D3DDevice* gD3DDevice;
extern int32_t gD3DHardwareDevice;
extern D3DMaterial* gBackgroundMaterial;
extern uint32_t gBackgroundHandle;
// The z-buffer attached to the screen's render surface when one was made; null while the device is closed.
extern DDSurface* gZBufferSurface;
// The description in use (its maximum of simultaneous textures trimmed at open); cleared while closed.
extern D3DDeviceDesc gD3DCaps;
// The render and stage states a state group owns at the moment (render programs leave them alone), and
// the defaults R3D_SetDefaultRenderStates chose.
extern uint32_t gRenderStateMask;
extern uint32_t gDefaultStateMask;
// Set at open: the next scene pass sets the default render states.
extern int32_t gDefaultsPending;
// The focus of the current projection (initially 0x4000).
extern int32_t gFocusCached;

// The copies of the world, view and projection transforms, the last projection built and the identity.
struct R3DTransforms {
    float world[16], view[16], projection[16];
};
extern R3DTransforms gTransforms;
extern float gCurrentProjection[16];
extern const float kIdentityMatrix[16];

// The motion-blur resources: the state (-1 off, 0 closed, 1 set up, 2 tiles made, 3 a frame captured),
// blend mode (1 INVSRCCOLOR, 2 INVDESTCOLOR, plus 0x100 for tiles in video memory or 0x200 in system
// memory), the tiles across and down, the screen size, their vertex buffer (four pre-transformed vertices
// per tile) and viewport; the tile textures, the game clock of the last blurred frame and the average
// frame time (ms). A mode of 0 means none.
struct R3DMotionBlur {
    int32_t state;
    uint32_t mode;
    int32_t columns, rows;
    int32_t width, height;
    D3DVertexBuffer* buffer;
    D3DViewport* viewport;
    std::vector<DDSurface*> tiles;
    int32_t lastClock;
    uint32_t averageTime;
};
extern R3DMotionBlur gMotionBlur;

// What the device and the renderer need of the texture slots and the texture cache: the Direct3D
// material handle and the texture handle of a slot (0: none), the texture surface of a handle (none when
// the handle is unknown), making a slot's texture resident, and emptying the handle maps. Tests replace
// single entries to render without loaded textures.
struct R3DTextureServices {
    uint32_t (*slotMaterialHandle)(int32_t slot);
    uint32_t (*slotTextureHandle)(int32_t slot);
    DDSurface* (*textureOfHandle)(uint32_t handle);
    void (*makeResident)(int32_t slot);
    void (*clearHandleMaps)();
};
extern R3DTextureServices gR3DTextures;

// Chooses the 3-D device of the current display device (gDisplayDeviceIndex) that renders at the depth
// (0: any) and keeps textures somewhere; RGB beats mono unless the video flags prefer the ramp device.
// 1 with the index, or 0 when none qualifies.
int32_t R3D_ChooseDevice(int32_t depth, uint32_t videoFlags, int32_t* index);
// 1, or 0 on failure (what was made stays for R3D_CloseDevice; the start-up then ends with exit code 7).
int32_t R3D_OpenDevice();
void R3D_CloseDevice();
int32_t R3D_OpenMotionBlur();
// The projection: with h = fov / 2, (1,1) = cos h, (2,2) = cos h * aspect, (3,3) = Q, (3,4) = sin h,
// (4,3) = -Q * near, where Q = sin h / (1 - near * 1e-11); the far plane is always 1e11.
float* R3D_ProjectionMatrix(float out[16], float nearPlane, float farPlane, float fov, float aspect);
// The device's answer; DDERR_INVALIDPARAMS for another kind than 1..3 or no matrix.
DDResult R3D_SetTransform(uint32_t kind, const float matrix[16]);
// Makes the viewport current and sets the default states: 1, or 0 when it cannot be made current.
int32_t R3D_SetDefaultRenderStates(D3DViewport* viewport);
// Group codes 0..29: 1; any other code changes nothing and answers 0.
int32_t R3D_SetStateGroup(int32_t code, int32_t value);
// Applies the on (1) or off (0) half of an effect row 1..9; any other row does nothing.
void R3D_ApplyEffectRow(int32_t on, int32_t row);

// Render programs: a stream of 16-bit halves; a command word is two halves, low half first, so that the
// 16-bit indices of a draw may end at a half-word and the next command follows right after them.
using R3DProgram = std::vector<uint16_t>;
constexpr uint32_t R3DP_LIGHTSTATE = 1; // type, value
constexpr uint32_t R3DP_TRIANGLES = 3; // n, then 3n indices
constexpr uint32_t R3DP_LINES = 4; // n, then 2n indices
constexpr uint32_t R3DP_TEXTURE = 6; // stage, texture handle
constexpr uint32_t R3DP_STAGESTATES = 9; // n, then n {type, stage, value}
constexpr uint32_t R3DP_RENDERSTATES = 10; // n, then n {state, value}
constexpr uint32_t R3DP_END = 100;
void R3D_ProgramWord(R3DProgram& program, uint32_t word);
// Runs the program on the device with the mesh's vertex buffer; `clip` is the part's clip flag (draws
// without it are marked D3DDP_DONOTCLIP). 1 at the end command; 0 at a word outside the table or when the
// program ends early or its counts run past its end.
int32_t R3D_RunRenderProgram(std::span<const uint16_t> program, D3DVertexBuffer* buffer, bool clip);

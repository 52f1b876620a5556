#pragma once
// Per-frame texture effects of the renderer: animated textures that change one texture slot of a mesh
// by the game clock from a fixed table of 30 animations, and sphere-mapped second meshes whose texture
// coordinates follow their normals through the current world and view matrices; motion blur, which keeps
// the last frame in 256 by 256 tile textures and blends it over the next one before the scene ends; and
// the release of a mesh's device buffers.

#include <cstdint>

#include "system/services.h"

struct B3DPart;
struct R3DMesh;

// One frame of an animation's list: its texture slot and how long it shows (ms).
struct TextureAnimFrame {
    int16_t slot;
    int16_t duration;
};

// Modes: 1 or 5 loop, 2 or 6 back and forth, 4 movie, any other value plays once.
struct TextureAnimDef {
    int16_t first; // also the slot a new mesh shows first
    int16_t last; // shown when a play-once animation ends
    const TextureAnimFrame* frames; // or null: the slots first..last in turn
    int32_t frameCount;
    int32_t duration; // ms for one pass; -1 for a movie
    int32_t mode;
    int32_t movie[7]; // read only by the movie player
};
constexpr int kTextureAnimationDefs = 30;
extern const TextureAnimDef gTextureAnimationDefs[kTextureAnimationDefs];
constexpr uint32_t TAF_IN_USE = 0x1;
constexpr uint32_t TAF_BACKWARDS = 0x2;

// The first frame slot of an animation and whether it is a movie; -1 for a number outside the table.
int32_t R3D_AnimationFirstFrame(int32_t animation, bool* movie);
// Starts a movie animation's movie into the texture slot: the movie number, or -1 (also for an animation
// that is no movie).
int32_t R3D_StartAnimationMovie(int32_t animation, int32_t slot);
// Steps the animation of the part's mesh by the game clock and writes its frame into the mesh's texture
// slot list (the working list keeps the slot whose handle the program binds, so that the draw shows the
// frame under that handle): 1 when a play-once animation has ended (it then shows its last frame), else 0.
int32_t R3D_AnimateTexture(B3DPart* part);

// Matrix conversions: every element times 65536 truncated toward zero, and back times 1/65536.
void R3D_FloatToFixedMatrix(const float in[16], Fixed out[16]);
void R3D_FixedToFloatMatrix(const Fixed in[16], float out[16]);
// Rewrites the first texture pair of every vertex of the mesh from its normal turned by world times view:
// u = (x + 1) / 2, v = (1 - y) / 2 of the unit normal in view space. 1, or 0 when the vertex buffer cannot
// be locked or unlocked.
int32_t R3D_SphereMapMesh(R3DMesh* mesh);
// Releases the mesh's vertex buffer and render program; the mesh keeps its slots and use count.
void R3D_ReleaseMeshBuffer(R3DMesh* mesh);

// Motion blur. The average frame time starts at 33 ms.
constexpr uint32_t kStartBlurAverage = 33;
// The blur colour of an average frame time (ms, at least 1): 75 at 33 ms, 105 at 20 ms, 180 at 10 ms.
uint32_t R3D_BlurColour(uint32_t averageTime);
// Ends the scene in place of EndScene while motion blur is on: the first frame after set-up makes the
// tiles, a frame after a capture is drawn over with the captured one. 0 on success, else a failure code.
int32_t R3D_EndSceneBlurred();
// Copies the screen into the tiles after every blurred end of scene that did not fail (nothing before the
// tiles exist); a failed copy into video-memory tiles falls back to system-memory tiles, any other
// failure turns motion blur off.
void R3D_CaptureScreenTiles();
// Frees the tile textures.
void R3D_ReleaseBlurTiles();

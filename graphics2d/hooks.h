#pragma once
// What the 2-D display calls in the layers above it. The program's composition fills these in at
// start-up; a hook left null does nothing.

#include <cstdint>

struct D3DViewport;
struct RBM;

// The clear of one scene's viewport: the scene's flags, its rectangle as 16.16 fractions of the screen
// (left, top, right, bottom), and whether the 3-D device has a z-buffer.
using SceneViewportClear
    = void (*)(D3DViewport* viewport, uint32_t sceneFlags, const int32_t fraction[4], bool zbuffer);

struct GraphicsHooks {
    // The renderer's choice of a 3-D device of the display device being opened: 1 with the index of a
    // device that renders at the depth (0: any), or 0 when none qualifies. Without it no display device
    // with 3-D is taken when the screen asks for Direct3D.
    int32_t (*choose3DDevice)(int32_t depth, uint32_t videoFlags, int32_t* index);
    // Marks every entry of the 3-D texture cache empty, so that the next lookups upload their pictures
    // again: the device's restore of lost surfaces loses the texture surfaces' contents.
    void (*markTextureCacheEmpty)();
    // Calls the clear for every scene of the 3-D engine that has a viewport, in the engine's scene order.
    void (*forEachSceneViewport)(SceneViewportClear clear);
    // The bitmap of a 3-D texture slot: mode 1 answers it for drawing (none when the slot has none),
    // mode 0 marks it changed and answers none.
    RBM* (*lockTexture)(int32_t slot, int32_t mode);
};

extern GraphicsHooks gGraphicsHooks;

// Called after the device restored every surface: empties the 3-D texture cache through its hook.
void GUI_MarkTextureCacheEmpty();
// The bitmap of a 3-D texture slot through its hook; none without the hook.
RBM* GUI_LockTexture(int32_t slot, int32_t mode);

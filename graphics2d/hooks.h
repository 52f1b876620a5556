#pragma once
// What the 2-D display calls in the layers above it. The program's composition fills these in at
// start-up; a hook left null does nothing.

#include <cstdint>

struct GraphicsHooks {
    // The renderer's choice of a 3-D device of the display device being opened: 1 with the index of a
    // device that renders at the depth (0: any), or 0 when none qualifies. Without it no display device
    // with 3-D is taken when the screen asks for Direct3D.
    int32_t (*choose3DDevice)(int32_t depth, uint32_t videoFlags, int32_t* index);
};

extern GraphicsHooks gGraphicsHooks;

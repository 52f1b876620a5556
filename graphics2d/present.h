#pragma once
// The per-frame present of the screen.

#include <cstdint>

struct D3DViewport;

// Shows the back bitmap, toggles the buffer bit, clears the 3-D viewports for the next frame and draws
// the statistics line; then the window shows the frame.
void GUI_RefreshScreen();
// Shows the back buffer: a flip in full screen, a copy into the client area in a window. 1 when the
// frame can be shown, 0 when it was skipped (a lost surface) or the copy failed.
int32_t GUI_FlipScreen();
// The 3-D viewport clear of kind 2 over the scenes of the 3-D base.
void GUI_ClearBuffers(int16_t kind);
// The clear of one scene's viewport: its flags (0x4 z-buffer, 0x10 clear target, 0x20 clear depth) and its
// rectangle as 16.16 fractions of the screen (left, top, right, bottom); white, depth 1, stencil 1.
void GUI_ClearSceneViewport(
    D3DViewport* viewport, uint32_t sceneFlags, const int32_t fraction[4], bool zbuffer);
// The statistics overlay; empties both statistics lines.
void GUI_DrawStatsLine();

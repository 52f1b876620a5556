#pragma once
// The window's alignment: a window in window mode is kept on the desktop, and its client area would
// start and end on the boundaries an overlay of the screen needs.

#include <cstdint>

#include "platform/os/os.h"

// Overlay alignment of the window's left edge and width; 0 means none.
extern int32_t gBlitAlignBoundary;
extern int32_t gBlitAlignSize;

// Moves the main window to its aligned place; answers 1 (the screen is never an overlay, so there is
// nothing to show).
int32_t SYS_AlignWindow();
// The window moves of the alignment as a pure function: the new window rectangle for a window and
// client rectangle on a screen of the given size; answers whether anything changed.
bool SYS_AlignRect(PlatRect* window, const PlatRect& client, int32_t screenWidth, int32_t screenHeight,
    int32_t boundary, int32_t size);

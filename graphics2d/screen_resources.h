#pragma once
// The screen's companions, made after the screen opens and freed before it closes: the table of squares
// of the nearest-colour searches, the loading picture shown while the game starts, the border picture,
// the six fonts, the screen buffer table the 3-D engine draws into, and the GUI palette.

#include <cstdint>

struct RBM;

constexpr int kScreenBuffers = 4;
// Double-buffered: the back bitmap and the visible bitmap (then none, none); the entries are the screen's
// own bitmaps. Single-buffered: off-screen bitmaps of the screen's size and depth, owned here. The 3-D
// engine draws into entry 0; the GUI palette lives in entry 0's palette.
extern RBM* gScreenBuffers[kScreenBuffers];
// The border picture, or none when it is missing.
extern RBM* gBorderBitmap;

// Makes the table of squares (when the display has none), shows the loading picture over the whole back
// bitmap (presented twice, so both buffers show it) and frees it again, loads the border, opens the six
// fonts, fills the screen buffer table and sets up the pens. 1, or 0 when a font cannot be opened or a
// buffer bitmap cannot be made; what was made stays for GUI_FreeScreenResources. Missing pictures are no
// error.
int32_t GUI_InitScreenResources();
// Frees the off-screen buffer bitmaps, the six fonts and the border picture, and clears their pointers
// and buffer entries 0 and 1.
void GUI_FreeScreenResources();
// How many screen buffers: with a double-buffered screen and 0x20 in the flags 4 when the display flags
// hold VIDF_3 (a second buffer), else 2; otherwise 2 with VIDF_3, else 1.
int32_t GUI_ScreenBufferCount(uint32_t flags);

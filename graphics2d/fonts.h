#pragma once
// Opening and closing bitmap fonts: the glyph sheet ".img" (a picture file of the system's own formats,
// read with the font sheets' bitmap-creation word) and the width table ".siz", and the six fonts of the
// screen resources.

#include <cstdint>

#include "graphics2d/font.h"

// The six fonts of the screen, in the order they open.
extern GUIFont* gFontSmall;
extern GUIFont* gFontHelv13;
extern GUIFont* gFontHelv18;
extern GUIFont* gFontOcr9_12;
extern GUIFont* gFontBz28;
extern GUIFont* gFontBz16;

struct SystemFont {
    GUIFont** font;
    const char* name; // formed into a path with the description's font pattern ("F/%s")
    int16_t cellWidth;
    int16_t cellHeight;
    uint32_t loadFlags;
};
constexpr int kSystemFontCount = 6;
extern const SystemFont kSystemFonts[kSystemFontCount];

// Opens the font of the files "<path>.img" and "<path>.siz". None when the record cannot be allocated,
// the sheet cannot be read, the cell sizes are below 1, the sheet holds no whole row of cells, or the
// width table holds fewer entries than the sheet has glyphs. A missing width table is no error. With
// GUIF_PRERENDERED in the load flags the font also gets a pre-rendered sheet (font.h).
GUIFont* GUI_OpenFont(const char* path, int16_t cellWidth, int16_t cellHeight, uint32_t loadFlags);
// Frees the width table, both sheets and the record; nothing for none.
void GUI_CloseFont(GUIFont* font);

// Opens the six fonts in their order and makes "small" the display's default font (when a display is
// open); 0 at the first that fails, leaving what opened for GUI_CloseSystemFonts.
int32_t GUI_OpenSystemFonts();
// Closes the six fonts and clears their pointers (and the display's default font).
void GUI_CloseSystemFonts();

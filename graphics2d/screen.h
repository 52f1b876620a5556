#pragma once
// The screen: the main window, the display surfaces and the two screen bitmaps, reached through gDisplay.

#include <cstdint>

#include "platform/os/os.h"

struct RBM;
struct GUIFont;

struct DisplayRecord {
    RBM* visible; // "VideoRBM"
    RBM* back; // "BackBufferRBM", only when double-buffered
    uint32_t flags;
    uint8_t* squares;
    uint8_t penShift;
    int16_t redShift, redWidth;
    int16_t greenShift, greenWidth;
    int16_t blueShift, blueWidth;
    int16_t alphaShift, alphaWidth;
    GUIFont* defaultFont;
    int16_t deviceCount;
    // Size as opened (the screen bitmaps carry it too once they exist).
    int16_t width, height, depth;
};

extern DisplayRecord* gDisplay;
extern PlatWindow gMainWindow;

DisplayRecord* GUI_OpenScreen(int16_t width, int16_t height, int16_t depth, uint32_t videoFlags);
// Clears both screen bitmaps and presents.
void GUI_ClearScreen();

#pragma once
// Object symbols in instrument bitmaps: a picture of the symbol sheet (texture slot 219) chosen by the
// object's class and type in one of four variants, with an optional group marker behind it and a
// one-pixel stalk to a base row; and the 3-D arrow symbol drawn in lines.

#include <cstdint>

struct RBM;
struct SAObject;

constexpr int32_t kSymbolSheetSlot = 219;
constexpr int32_t kIconSheetSlot = 46;

// Symbol flags.
constexpr uint32_t HUDS_HIGHLIGHTED = 0x1;
constexpr uint32_t HUDS_HOSTILE = 0x2;
constexpr uint32_t HUDS_ALTSTATION = 0x4; // stations take their alternative symbol
constexpr uint32_t HUDS_GROUP = 0x8; // the group marker (classes 6, 7 and 17)
constexpr uint32_t HUDS_ARMED = 0x80; // an armed missile
constexpr uint32_t HUDS_MARKER1 = 0x100;
constexpr uint32_t HUDS_MARKER2 = 0x200;
constexpr uint32_t HUDS_MARKER4 = 0x400;
constexpr uint32_t HUDS_BLINK = 0x800;
constexpr uint32_t HUDS_STALK = 0x1000;

// A rectangle of a sheet.
struct HUDSheetRect {
    int16_t left, top, width, height;
};

// What a class, subtype and flags show: the symbol's rectangle for the flags' variant, its anchor (the
// offset of its top-left corner from the symbol position) and the sheet column its stalk is copied from.
struct HUDSymbolChoice {
    HUDSheetRect source;
    int16_t anchorX, anchorY;
    int16_t stalkColumn;
};

// The variant 0..3: normal, highlighted, hostile, both.
inline int32_t HUD_SymbolVariant(uint32_t flags)
{
    return static_cast<int32_t>(flags & (HUDS_HIGHLIGHTED | HUDS_HOSTILE));
}

// The symbol of an object of that class and subtype; false when such objects draw nothing.
bool HUD_ChooseSymbol(int32_t mainType, int32_t subType, uint32_t flags, HUDSymbolChoice* choice);
// Paints the symbol at (px, y2) with its stalk to base row y1 and its marker, cut to the bitmap.
void HUD_PaintSymbol(
    RBM* bitmap, int16_t mainType, int16_t subType, int16_t px, int16_t y1, int16_t y2, uint32_t flags);
// The symbol flags of a game object, then HUD_PaintSymbol. The third, seventh and tenth arguments are
// not read.
void HUD_DrawSymbolForObject(const SAObject* object, RBM* bitmap, int32_t, int32_t px, int32_t y1, int32_t y2,
    int32_t, int32_t hostile, int32_t highlight, int32_t, int32_t stalk);
// The script's symbol: no stalk, the blink phase when blink is not 0.
void SA_DrawObjectSymbol(
    RBM* bitmap, int32_t mainType, int32_t subType, int32_t px, int32_t py, uint32_t flags, int32_t blink);
// The object's arrow centred at (px, py) in one pen: view 2 shows its first and second axes (front
// view), any other its first and third (top view). Nothing for an object without a 3-D instance.
void SA_DrawObjectSymbol3D(const SAObject* object, RBM* bitmap, int32_t, int32_t px, int32_t, int32_t py,
    int32_t pen, int32_t, int32_t, int32_t, int32_t view);

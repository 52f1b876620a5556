/*
 * Turns an object's class, subtype and state into a sheet rectangle and a stalk column, and paints
 * them into an instrument bitmap. HUD_DrawSymbolForObject and SA_DrawObjectSymbol both end in
 * HUD_PaintSymbol, which gets the picture from HUD_ChooseSymbol and lays down stalk, marker and
 * symbol in that order, so the symbol stays on top. The two low flag bits index the picture and
 * stalk tables alike, so these tables must keep the same variant order. SA_DrawObjectSymbol3D uses
 * no sheet: it rotates a small wire arrow with the object and draws it as clipped lines.
 */
#include "flight/hud_symbols.h"

#include <algorithm>
#include <cstdint>

#include "engine3d/services.h"
#include "flight/hud_drawing.h"
#include "graphics2d/services.h"
#include "world/services.h"

namespace {

// A symbol: its source corner per variant and its size.
struct Symbol {
    // Indexed by HUD_SymbolVariant: normal, highlighted, hostile, both. The four pictures share
    // one size, so the anchor does not depend on the variant.
    int16_t left[4], top[4];
    int16_t width, height;
};

// Variants 0 and 2 are the same picture, as are 1 and 3: a dot shows highlighting but not
// hostility.
constexpr Symbol kDot = {{46, 46, 46, 46}, {110, 115, 110, 115}, 5, 5};
constexpr Symbol kStaticDot = {{51, 51, 51, 51}, {110, 115, 110, 115}, 5, 5};
constexpr Symbol kArmedMissile = {{56, 56, 56, 56}, {110, 115, 110, 115}, 3, 3};
constexpr Symbol kStation13 = {{98, 89, 107, 107}, {118, 118, 119, 110}, 9, 10};
constexpr Symbol kShipKind0 = {{64, 28, 40, 64}, {26, 56, 56, 106}, 5, 3};
constexpr Symbol kShipKind1 = {{70, 34, 76, 70}, {26, 56, 106, 106}, 5, 3};
constexpr Symbol kShipKind5 = {{76, 34, 40, 76}, {20, 50, 50, 100}, 5, 5};
constexpr Symbol kShipKind6 = {{70, 28, 108, 70}, {20, 50, 75, 100}, 5, 5};
constexpr Symbol kShipKind7 = {{64, 76, 108, 64}, {20, 25, 70, 100}, 5, 5};
constexpr Symbol kShipKind10 = {{69, 74, 79, 84}, {123, 123, 123, 123}, 5, 5};

constexpr int16_t kGridCellWidth = 9, kGridCellHeight = 10, kGridCellsPerRow = 13;
// The first cell of each variant's block of grid symbols.
constexpr int16_t kGridBlocks[4] = {0, 35, 70, 104};

// Numbers the sheet's 9 by 10 cells row by row, 13 to a row. Symbol 26 is cell 26 when normal, at
// (0, 20), and cell 61 when highlighted, at (81, 40). The blocks lie 35, 35 and 34 cells apart, so
// n must stay below 34 or it runs into the next variant's block; the largest used here is 32.
Symbol grid_symbol(int32_t n)
{
    Symbol symbol {{}, {}, kGridCellWidth, kGridCellHeight};
    for (int v = 0; v < 4; ++v) {
        const int32_t cell = n + kGridBlocks[v];
        symbol.left[v] = static_cast<int16_t>(kGridCellWidth * (cell % kGridCellsPerRow));
        symbol.top[v] = static_cast<int16_t>(kGridCellHeight * (cell / kGridCellsPerRow));
    }
    return symbol;
}

// Station columns c = 128, 137, 146, 155: 9 by 10 at rows 0, 10, 20, 30.
Symbol station_column(int16_t c)
{
    return {{c, c, c, c}, {0, 10, 20, 30}, 9, 10};
}

// Ship columns c = 128, 133, ..., 148: 5 by 5 at rows 40, 45, 50, 55.
Symbol ship_column(int16_t c)
{
    return {{c, c, c, c}, {40, 45, 50, 55}, 5, 5};
}

// Gates have no hostile picture: variants 0 and 2 share the upper row and 1 and 3 the lower. For s
// = 2 the corners are (99, 100) and (18, 110).
Symbol gate_symbol(int16_t s)
{
    const auto upper = static_cast<int16_t>(81 + 9 * s), lower = static_cast<int16_t>(9 * s);
    return {{upper, lower, upper, lower}, {100, 110, 100, 110}, 9, 9};
}

// The top-left corner's offset from the symbol position, by size.
void anchor_of(int16_t width, int16_t height, int16_t* ax, int16_t* ay)
{
    struct Anchor {
        int16_t width, height, ax, ay;
    };
    // Odd sizes are centred on the position. The even heights 10 and 12 have no middle row, so the
    // extra row falls below it: 9 by 10 covers rows -4 to 5. A new symbol size needs an entry
    // here, or its top-left corner lands on the position itself.
    constexpr Anchor kAnchors[] = {{9, 10, -4, -4}, {9, 9, -4, -4}, {5, 5, -2, -2}, {5, 3, -2, -1},
        {3, 3, -1, -1}, {7, 7, -3, -3}, {11, 12, -5, -5}};
    *ax = *ay = 0;
    for (const Anchor& a : kAnchors)
        if (a.width == width && a.height == height) {
            *ax = a.ax;
            *ay = a.ay;
        }
}

// Maps ranges of subtypes to grid symbols; a subtype outside them, negative or above 178, shows
// the plain dot.
Symbol station2_symbol(int32_t s)
{
    if (s >= 0 && s <= 4)
        return grid_symbol(26);
    // The five pictures repeat every five subtypes: subtype 12 gives 19 + 7 % 5 = 21.
    if (s >= 5 && s <= 29)
        return grid_symbol(19 + (s - 5) % 5);
    if (s >= 30 && s <= 49)
        return grid_symbol(10 + (s - 30) % 4);
    if (s >= 50 && s <= 74)
        return grid_symbol(14 + (s - 50) % 5);
    // Three consecutive subtypes share a picture and the three pictures repeat every nine: subtype
    // 82 gives 7 + (7 / 3) % 3 = 9.
    if (s >= 75 && s <= 119)
        return grid_symbol(7 + ((s - 75) / 3) % 3);
    if (s >= 120 && s <= 124)
        return grid_symbol(24);
    if (s >= 125 && s <= 129)
        return grid_symbol(25);
    if (s >= 130 && s <= 134)
        return grid_symbol(0);
    if (s >= 135 && s <= 144)
        return grid_symbol(s % 2 ? 2 : 1);
    if (s >= 145 && s <= 148)
        return grid_symbol(s - 142);
    if (s >= 149 && s <= 155)
        return grid_symbol(s % 2 ? 4 : 5);
    if (s == 156)
        return grid_symbol(6);
    if (s == 157)
        return grid_symbol(0);
    if (s == 158)
        return grid_symbol(26);
    constexpr int16_t kColumns[4] = {128, 146, 137, 155}; // subtypes 159, 164, 169, 174 on
    // Five consecutive subtypes share a column: subtype 166 has index 7 / 5 = 1, column 146.
    if (s >= 159 && s <= 178)
        return station_column(kColumns[(s - 159) / 5]);
    return kDot;
}

Symbol ship_symbol(int32_t subType)
{
    const SATypeRecord* type = SA_TypeRecord(SAC_SHIP, subType);
    // A subtype without a type record becomes kind -1 and so ends at the dot.
    switch (type ? type->kind : -1) {
    case 0:
        return kShipKind0;
    case 1:
    case 8:
    case 9:
        return kShipKind1;
    case 2:
        return grid_symbol(30);
    case 3:
        return grid_symbol(31);
    case 4:
        return grid_symbol(32);
    case 5:
        return subType == 67 ? ship_column(133) : kShipKind5;
    case 6:
        return kShipKind6;
    case 7:
        // Kind 7 is told apart by subtype. Subtype 53 has the plain dot, and stalk_colours tests
        // for the same pair, so the two must change together.
        switch (subType) {
        case 50:
            return ship_column(148);
        case 53:
            return kDot;
        case 64:
            return ship_column(128);
        case 65:
            return ship_column(138);
        case 66:
            return ship_column(143);
        case 67:
            return ship_column(133);
        default:
            return kShipKind7;
        }
    case 10:
        return kShipKind10;
    default:
        return kDot;
    }
}

// The stalk colour columns per variant.
enum StalkColours { kStationShipStalk, kGateStalk, kArmedStalk, kStaticStalk, kOtherStalk };
// Rows follow the order of StalkColours and columns the variant, so a new enumerator needs its row
// in the same place.
constexpr int16_t kStalkColumns[5][4] = {{118, 119, 120, 121}, {122, 123, 122, 123}, {120, 121, 120, 121},
    {126, 127, 126, 127}, {124, 125, 124, 125}};

StalkColours stalk_colours(int32_t mainType, int32_t subType, uint32_t flags)
{
    switch (mainType) {
    case SAC_STATION:
    case SAC_STATION2:
        return kStationShipStalk;
    case SAC_SHIP: {
        const SATypeRecord* type = SA_TypeRecord(SAC_SHIP, subType);
        // The ship shown as a dot also takes the stalk of the dot-like objects. Ships that fall
        // back to the dot for want of a known kind keep the ship stalk.
        return type && type->kind == 7 && subType == 53 ? kOtherStalk : kStationShipStalk;
    }
    case SAC_GATE:
        return kGateStalk;
    case SAC_MISSILE:
        return flags & HUDS_ARMED ? kArmedStalk : kOtherStalk;
    case SAC_STATIC:
    case SAC_BEACON:
        return kStaticStalk;
    default:
        return kOtherStalk;
    }
}

// The group marker: its sheet (null: none) and rectangle.
struct Marker {
    RBM* sheet;
    HUDSheetRect source;
};

Marker marker_of(int32_t mainType, uint32_t flags, RBM* symbols, RBM* icons)
{
    const bool highlighted = flags & HUDS_HIGHLIGHTED, blink = flags & HUDS_BLINK;
    if (mainType == SAC_STATIC)
        return {symbols, {static_cast<int16_t>(highlighted ? 89 : 97), 110, 7, 7}};
    if (mainType != SAC_SHIP && mainType != SAC_STATION2)
        return {nullptr, {}};
    const bool ship = mainType == SAC_SHIP;
    const int16_t w = ship ? 7 : 11, h = ship ? 7 : 12;
    // Highlighting wins over the marker flags and the blink phase, so a highlighted object's
    // marker does not flash.
    if (highlighted)
        return {symbols, {static_cast<int16_t>(ship ? 97 : 77), 110, w, h}};
    // HUDS_MARKER4 and HUDS_MARKER2 show in the phase without HUDS_BLINK, the former taking
    // precedence, and HUDS_MARKER1 in the other. An object with both MARKER1 and MARKER2 thus
    // alternates between two icons.
    if (!blink && (flags & HUDS_MARKER4))
        return {icons, {111, static_cast<int16_t>(ship ? 52 : 29), w, h}};
    if (!blink && (flags & HUDS_MARKER2))
        return {icons, {111, static_cast<int16_t>(ship ? 43 : 1), w, h}};
    if (blink && (flags & HUDS_MARKER1))
        return {icons, {static_cast<int16_t>(ship ? 120 : 111), static_cast<int16_t>(ship ? 43 : 15), w, h}};
    // The marker flag present belongs to the other phase, so nothing is shown now and the icon
    // flashes. Without this test the standard marker would fill the gap.
    if (flags & (HUDS_MARKER1 | HUDS_MARKER2 | HUDS_MARKER4))
        return {nullptr, {}};
    return {symbols, {static_cast<int16_t>(ship ? 89 : 64), 110, w, h}};
}

// Copies a sheet rectangle to (dx, dy), cut to the bitmap: a part left of or above it moves the source
// corner along, a part beyond it is dropped. The copy itself keeps inside the sheet.
void copy_clipped(
    RBM* sheet, RBM* bitmap, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx, int32_t dy)
{
    // A 5 wide picture at dx = -2 starts two columns further into the sheet and keeps 3 columns at
    // dx = 0. One at dx = -9 ends with width -4 and is dropped below.
    if (dx < 0) {
        sx -= dx;
        width += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        height += dy;
        dy = 0;
    }
    width = std::min(width, bitmap->width - dx);
    height = std::min(height, bitmap->height - dy);
    if (width <= 0 || height <= 0)
        return;
    RBM_BlitRect(sheet, bitmap, static_cast<int16_t>(sx), static_cast<int16_t>(sy), static_cast<int16_t>(dx),
        static_cast<int16_t>(dy), static_cast<int16_t>(width), static_cast<int16_t>(height));
}

// (p * q + 0x8000) >> 16 with a 64-bit product.
int64_t fixed_product(int32_t p, int32_t q)
{
    return (static_cast<int64_t>(p) * q + 0x8000) >> 16;
}

// A screen coordinate: the symbol position plus 10 pixels a unit, kept in 32 bits for any rotation.
int32_t arrow_coordinate(int32_t position, int64_t r, int32_t sign)
{
    // A full unit, 0x10000, becomes 10 pixels, and 0xcccc becomes 8 after rounding. The sign is -1
    // for vertical coordinates because rows count downward.
    const int64_t c = position + sign * ((10 * r + 0x8000) >> 16);
    return static_cast<int32_t>(std::clamp<int64_t>(c, INT32_MIN, INT32_MAX));
}

// The arrow's model points: a tip one unit ahead on the third axis, a diamond 0.8 behind it.
constexpr int32_t kArrowPoints[5][3] = {{0, 0, 0x10000}, {0, 0x3333, -0xcccc}, {0x6666, 0, -0xcccc},
    {0, -0x3333, -0xcccc}, {-0x6666, 0, -0xcccc}};
// Indices into kArrowPoints: four edges from the tip to the diamond's corners, then the four sides
// of the diamond.
constexpr int kArrowLines[8][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};
constexpr int32_t kFrontView = 2;

} // namespace

bool HUD_ChooseSymbol(int32_t mainType, int32_t subType, uint32_t flags, HUDSymbolChoice* choice)
{
    // The fallback for unlisted classes and for gates with a subtype outside 0 to 4.
    Symbol symbol = kDot;
    switch (mainType) {
    case SAC_STATION:
        if (flags & HUDS_ALTSTATION)
            symbol = grid_symbol(29);
        else if (subType >= 6 && subType <= 11)
            symbol = grid_symbol(28);
        else
            symbol = subType == 13 ? kStation13 : grid_symbol(27);
        break;
    case SAC_STATION2:
        symbol = flags & HUDS_ALTSTATION ? grid_symbol(29) : station2_symbol(subType);
        break;
    case SAC_SHIP:
        symbol = ship_symbol(subType);
        break;
    case SAC_MISSILE:
        symbol = flags & HUDS_ARMED ? kArmedMissile : kDot;
        break;
    case SAC_STATIC:
        symbol = kStaticDot;
        break;
    case SAC_GATE:
        if (subType >= 0 && subType <= 3)
            symbol = gate_symbol(static_cast<int16_t>(subType));
        else if (subType == 4)
            symbol = grid_symbol(29);
        break;
    case SAC_BEACON:
        // The other beacon subtypes draw nothing at all. The choice is left unwritten, so callers
        // must test the result before reading it.
        if (subType != 3 && subType != 4)
            return false;
        symbol = kStaticDot;
        break;
    default:
        break;
    }
    const int32_t variant = HUD_SymbolVariant(flags);
    choice->source = {symbol.left[variant], symbol.top[variant], symbol.width, symbol.height};
    anchor_of(symbol.width, symbol.height, &choice->anchorX, &choice->anchorY);
    choice->stalkColumn = kStalkColumns[stalk_colours(mainType, subType, flags)][variant];
    return true;
}

void HUD_PaintSymbol(
    RBM* bitmap, int16_t mainType, int16_t subType, int16_t px, int16_t y1, int16_t y2, uint32_t flags)
{
    RBM* symbols = R3D_LockTexture(kSymbolSheetSlot, 1);
    if (!bitmap || !symbols)
        return;
    RBM* icons = R3D_LockTexture(kIconSheetSlot, 1);
    HUDSymbolChoice choice;
    if (!HUD_ChooseSymbol(mainType, subType, flags, &choice))
        return;
    // bottom is the first row below the symbol. A 5 by 5 symbol at y2 = 50 has anchor -2, so top
    // is 48 and bottom is 53.
    const int32_t top = y2 + choice.anchorY, bottom = top + choice.source.height;

    if ((flags & HUDS_STALK) && px >= 0 && px < bitmap->width) {
        // An empty range to start with: a base row inside the symbol's own rows, 48 to 52 in that
        // example, leaves it unchanged and no stalk is drawn.
        int32_t first = 0, last = -1;
        // The stalk runs from the symbol's edge to the base row inclusive and never overlaps the
        // symbol. With rows 48 to 52 taken, y1 = 60 gives rows 53 to 60 and y1 = 40 gives rows 40
        // to 47.
        if (y1 >= bottom) {
            first = bottom;
            last = y1;
        } else if (y1 < top) {
            first = y1;
            last = top - 1;
        }
        // Cutting to the bitmap can empty the range when the whole stalk lies above or below it,
        // which the test below catches.
        first = std::max(first, 0);
        last = std::min(last, bitmap->height - 1);
        if (last >= first)
            RBM_BlitRect(symbols, bitmap, choice.stalkColumn, 0, px, static_cast<int16_t>(first), 1,
                static_cast<int16_t>(last - first + 1));
    }

    if (flags & HUDS_GROUP) {
        const Marker marker = marker_of(mainType, flags, symbols, icons);
        // No sheet means either that this class or blink phase has no marker, or that the icon
        // sheet could not be had; the symbol is painted all the same.
        if (marker.sheet) {
            int16_t ax = 0, ay = 0;
            anchor_of(marker.source.width, marker.source.height, &ax, &ay);
            copy_clipped(marker.sheet, bitmap, marker.source.left, marker.source.top, marker.source.width,
                marker.source.height, px + ax, y2 + ay);
        }
    }

    copy_clipped(symbols, bitmap, choice.source.left, choice.source.top, choice.source.width,
        choice.source.height, px + choice.anchorX, top);
}

void HUD_DrawSymbolForObject(const SAObject* object, RBM* bitmap, int32_t, int32_t px, int32_t y1, int32_t y2,
    int32_t, int32_t hostile, int32_t highlight, int32_t, int32_t stalk)
{
    if (!object)
        return;
    uint32_t flags = 0;
    if (hostile)
        flags |= HUDS_HOSTILE;
    if (highlight)
        flags |= HUDS_HIGHLIGHTED;
    // These object bits are separate from the HUDS_ values and must be translated one by one.
    // HUDS_MARKER4 has no source here, so it can come only from callers that pass their own flags.
    if (object->flags & 0x8000)
        flags |= HUDS_MARKER2;
    if (object->flags & 0x4000000)
        flags |= HUDS_MARKER1;
    if (object->flags & 0x8)
        flags |= HUDS_ALTSTATION;
    if (object->group == 9)
        flags |= HUDS_GROUP;
    // Set while the clock modulo 2000 is 1001 to 1999, so all objects drawn at the same time share
    // one phase.
    if (SA_Now() % 2000 > 1000)
        flags |= HUDS_BLINK;
    if (stalk)
        flags |= HUDS_STALK;
    // Limited to missiles, since an armed ship carries the same object flag.
    if (object->mainType == SAC_MISSILE && (object->flags & SAF_ARMED))
        flags |= HUDS_ARMED;
    HUD_PaintSymbol(bitmap, static_cast<int16_t>(object->mainType), object->subType, static_cast<int16_t>(px),
        static_cast<int16_t>(y1), static_cast<int16_t>(y2), flags);
}

void SA_DrawObjectSymbol(
    RBM* bitmap, int32_t mainType, int32_t subType, int32_t px, int32_t py, uint32_t flags, int32_t blink)
{
    // blink can only add the phase: with blink 0, a HUDS_BLINK already in flags still counts.
    HUD_PaintSymbol(bitmap, static_cast<int16_t>(mainType), static_cast<int16_t>(subType),
        static_cast<int16_t>(px), 0, static_cast<int16_t>(py), blink ? flags | HUDS_BLINK : flags);
}

void SA_DrawObjectSymbol3D(const SAObject* object, RBM* bitmap, int32_t, int32_t px, int32_t, int32_t py,
    int32_t pen, int32_t, int32_t, int32_t, int32_t view)
{
    if (!object || !object->inst || !bitmap)
        return;
    // Only the rotation is used, so the arrow keeps its size at any distance.
    const Fixed* m = object->inst->worldRotation;
    int32_t h[5], v[5];
    for (int i = 0; i < 5; ++i) {
        const int32_t a = kArrowPoints[i][0], b = kArrowPoints[i][1], c = kArrowPoints[i][2];
        // The points are multiplied as row vectors, so the tip (0, 0, 1) lands on m[6], m[7],
        // m[8]. With an identity rotation it is 10 pixels above (px, py) in the top view and on
        // that point in the front view.
        const int64_t r1 = fixed_product(a, m[0]) + fixed_product(b, m[3]) + fixed_product(c, m[6]);
        const int64_t r2 = fixed_product(a, m[1]) + fixed_product(b, m[4]) + fixed_product(c, m[7]);
        const int64_t r3 = fixed_product(a, m[2]) + fixed_product(b, m[5]) + fixed_product(c, m[8]);
        // Up the bitmap is the second axis in the front view, else the third.
        h[i] = arrow_coordinate(px, r1, 1);
        v[i] = arrow_coordinate(py, view == kFrontView ? r2 : r3, -1);
    }
    for (const auto& line : kArrowLines)
        HUD_DrawClippedLine(bitmap, h[line[0]], v[line[0]], h[line[1]], v[line[1]], pen);
}

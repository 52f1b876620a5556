/*
 * Draws the two radar pictures, the scanner around the ship and the sector map, and steers the
 * scanner's automatic range. Both refresh their pens, lay down background and circles, then walk
 * the contents of the first sector, choosing colour and hostility by the same rules. The scanner
 * works in view coordinates at a changing range, the map in world coordinates at a fixed one.
 * While plotting, the scanner refills gScannerDistances, from which zoom picks a goal and moves
 * the range towards it, so a new range first shows at the next drawing.
 */
#include "flight/scanner.h"

#include <algorithm>
#include <cstdlib>

#include "engine3d/services.h"
#include "flight/cockpit.h"
#include "flight/hud_drawing.h"
#include "flight/hud_pens.h"
#include "flight/hud_symbols.h"
#include "flight/warnings.h"
#include "world/services.h"

// Emptied and refilled by HUD_DrawScanner and read by zoom at its end.
HUDDistanceList gScannerDistances = {};

namespace {
// The order is fixed: radar_paint and the circle tables refer to these colours by index, such as 3
// for white and 11 to 15 for greys from light to dark.
constexpr HUDColour kRadarColours[kScannerPens]
    = {{68, 68, 255}, {255, 68, 68}, {68, 255, 153}, {255, 255, 255}, {255, 255, 0}, {255, 153, 153},
        {0, 17, 0}, {255, 68, 255}, {51, 170, 85}, {170, 51, 51}, {255, 136, 136}, {187, 187, 187},
        {153, 153, 153}, {119, 119, 119}, {85, 85, 85}, {51, 51, 51}, {51, 51, 170}};
// Must ascend, because draw_circles stops at the first distance beyond its limit.
constexpr int32_t kDecades[5] = {2220, 22200, 222000, 2220000, 22200000};
constexpr Fixed kTwo = 0x20000;
constexpr Fixed kSmallCircle = 0xccc;
constexpr Fixed kGateBorder = 0xf851; // 0.97
constexpr Fixed kTenPercentMore = 0x11999; // 1.1
constexpr int32_t kNavMapRange = 7919934; // 7,200,000 times 1.1

// A 16.16 product rounded to the nearest integer: 0x8000 times 60 gives 30.
int64_t fix_round(int64_t a, int64_t b)
{
    return (a * b + 0x8000) >> 16;
}

void dot(RBM* bitmap, int64_t x, int64_t y, int16_t pen)
{
    HUD_PlotPixelClipped(bitmap, static_cast<int32_t>(x), static_cast<int32_t>(y), pen);
    HUD_PlotPixelClipped(bitmap, static_cast<int32_t>(x + 1), static_cast<int32_t>(y), pen);
}

// Draws the circles of the distances at range R while their fraction stays below the limit.
void draw_circles(RBM* bitmap, int32_t w, int32_t h, int64_t r, const int32_t* distances, const int16_t* pens,
    int count, Fixed limit, const HUDPenSet<kScannerPens>& set)
{
    for (int i = 0; i < count; ++i) {
        // The distance as a 16.16 fraction of the range, so r must not be 0. At r = 44400, 22200
        // gives 0x8000 and is drawn, 2220 gives 0xccc and is skipped as too small, and 222000
        // gives 5.0 and ends the loop.
        const int64_t c = (static_cast<int64_t>(distances[i]) << 16) / r;
        if (c >= limit)
            return;
        if (c > kSmallCircle)
            HUD_DrawRangeCircle(bitmap, w, h, static_cast<Fixed>(c), set.pens[pens[i]]);
    }
}

struct Paint {
    int pen; // index into the pen set
    bool hostile;
};

// The pen index (highlighted or not) and hostility of an object on the radar.
Paint radar_paint(SAObject* o, SAObject* ship, bool highlighted, bool navMap)
{
    // The order of the tests matters: a warping ship is yellow even when armed or hostile, and an
    // armed missile is caught before the general missile case.
    auto pick = [highlighted](int on, int off) { return highlighted ? on : off; };
    const int32_t cls = o->mainType;
    if (cls == SAC_SHIP) {
        const SAShipData* data = SA_ShipData(o);
        if (data && data->warpStage != 0)
            return {4, false};
        if (navMap && o == ship)
            return {3, false};
        // Only the scanner shows an armed ship this way; the map leaves it to HUD_IsHostile below.
        if (!navMap && (o->flags & SAF_ARMED))
            return {7, true};
    }
    if (cls == SAC_MISSILE && (o->flags & SAF_ARMED))
        return {7, true};
    if (cls == SAC_MISSILE || cls == SAC_LASER || cls == SAC_SHIELD
        || (cls >= SAC_WARE_FIRST && cls <= SAC_WARE_LAST) || cls == SAC_PLANET || cls == SAC_STATIC)
        return {pick(0, 16), false};
    if (cls == SAC_GATE)
        return {pick(3, 4), false};
    if (cls == SAC_BEACON) {
        const auto* data = static_cast<const SABeaconData*>(o->classData);
        const int32_t kind = data ? data->specialParameter : 0;
        if (kind == 2)
            return {pick(1, 9), false};
        if (kind == 1)
            return {pick(2, 8), false};
        return {pick(3, 4), false};
    }
    const bool hostile = HUD_IsHostile(o, ship);
    return hostile ? Paint {pick(1, 9), true} : Paint {pick(2, 8), false};
}

// The border point of a gate beyond the range: the larger coordinate at 0.97 of the edge.
void gate_border(int64_t ex, int64_t q, int64_t* fx, int64_t* fz)
{
    // Keeps the gate's direction: ex = -300 and q = 150 give fx = -0.97 and fz = 0.485. The floor
    // of 1 prevents a division by zero when both are 0.
    if (std::llabs(ex) >= std::llabs(q)) {
        *fx = ex < 0 ? -kGateBorder : kGateBorder;
        *fz = kGateBorder * q / std::max<int64_t>(std::llabs(ex), 1);
    } else {
        *fz = q < 0 ? -kGateBorder : kGateBorder;
        *fx = kGateBorder * ex / std::max<int64_t>(std::llabs(q), 1);
    }
}

// A new target gets three blink periods of 1000 clock units. Losing the target sets up no new
// count.
void step_blink(int32_t now)
{
    if (gTarget != gScannerBlinkTarget) {
        gScannerBlinkTarget = gTarget;
        if (gTarget) {
            gScannerBlinkCount = 3;
            gScannerBlinkTime = SYS_ClockAdd(now, 1000);
        }
    }
    // A loop rather than a single step, so that several periods passed since the last drawing are
    // all counted off.
    while (gScannerBlinkCount != 0 && P_CmpTime(now, gScannerBlinkTime) >= 0) {
        gScannerBlinkTime = SYS_ClockAdd(gScannerBlinkTime, 1000);
        --gScannerBlinkCount;
    }
}

int32_t clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void zoom(int32_t dt)
{
    gScannerRangeGoal = HUD_ChooseRangeGoal(gScannerDistances, gScannerRangeGoal);
    const int64_t r = gScannerRange;
    const int64_t g = gScannerRangeGoal;
    // The step is proportional to the range: with dt = 100 it is about a twentieth, 4999 for a
    // range of 100000. The limits below keep a long frame from overshooting the goal.
    const int64_t step = fix_round(r, (static_cast<int64_t>(dt) << 16) / 2000);
    if (r < g)
        gScannerRange = clamp32(std::min(r + step, g));
    else if (r > g)
        gScannerRange = clamp32(std::max(r - step, g));
}
} // namespace

void HUD_DrawRangeCircle(RBM* bitmap, int32_t w, int32_t h, Fixed c, int16_t pen)
{
    const int64_t rx = fix_round(c, w);
    const int64_t ry = fix_round(c, h) / 2;
    const int64_t cx = w / 2;
    const int64_t cy = h / 2;
    dot(bitmap, cx + rx, cy, pen);
    dot(bitmap, cx - rx, cy, pen);
    dot(bitmap, cx, cy + ry, pen);
    dot(bitmap, cx, cy - ry, pen);
    // The factors 46340, 25080 and 60548 are 0.7071, 0.3827 and 0.9239 in 16.16: the sines and
    // cosines of 45 and 22.5 degrees. With radii 20 and 10 the diagonal points lie at (14, 7).
    const int64_t l = fix_round(46340, rx);
    const int64_t m = fix_round(46340, ry);
    // Points this close to the centre would run together, so a small circle keeps its four axis
    // points, and a slightly larger one stops at eight.
    if (l <= 2 && m <= 2)
        return;
    for (int sx : {1, -1})
        for (int sy : {1, -1})
            dot(bitmap, cx + sx * l, cy + sy * m, pen);
    const int64_t o = fix_round(25080, ry);
    const int64_t r = fix_round(60548, rx);
    const int64_t g = fix_round(60548, ry);
    const int64_t t = fix_round(25080, rx);
    // Completes sixteen points. With radii 20 and 10 the last eight lie at (8, 9) and (18, 4) in
    // each quadrant.
    if (o <= 2 && t <= 2)
        return;
    for (int sx : {1, -1})
        for (int sy : {1, -1}) {
            dot(bitmap, cx + sx * t, cy + sy * g, pen);
            dot(bitmap, cx + sx * r, cy + sy * o, pen);
        }
}

void HUD_InsertDistance(HUDDistanceList& list, int32_t d)
{
    // Counts all objects, including those too far away to keep a place in the list.
    ++list.count;
    for (int i = 0; i < kScannerDistances; ++i) {
        // 0 marks a free place, so the list must start zeroed. Entries stay in ascending order,
        // nearest first.
        if (list.entries[i] == 0) {
            list.entries[i] = d;
            return;
        }
        // Moves the larger entries up by one, and the last drops out if the list is full. The
        // ranges overlap, so the copy has to run backward.
        if (list.entries[i] > d) {
            std::copy_backward(
                list.entries + i, list.entries + kScannerDistances - 1, list.entries + kScannerDistances);
            list.entries[i] = d;
            return;
        }
    }
}

// Keeps the goal unless the nearest object or the crowd fits it badly; the gaps between the
// thresholds stop it from flickering between two values.
int32_t HUD_ChooseRangeGoal(const HUDDistanceList& list, int32_t goal)
{
    const int64_t g = std::max(goal, 1);
    const int64_t first = list.entries[0];
    const int64_t q = (first << 16) / g;
    const int32_t n = list.count;
    auto more = [](int64_t d) { return fix_round(d, kTenPercentMore); };
    // The nearest object is within a fifth of the goal, so the goal shrinks to put it at 0.22:
    // distance 1000 with goal 10000 gives 4545. An empty list also ends here, with 1000, so
    // entries[n - 1] below is read only for n of at least 1.
    if (q < 0x3333)
        return clamp32(std::max<int64_t>((first << 16) / 0x3851, 1000));
    // With fewer than five objects the goal takes in the farthest plus a tenth, but only once the
    // nearest is beyond a quarter of the goal.
    if (n < 5)
        return q > 0x4000 ? clamp32(more(list.entries[n - 1])) : goal;
    if (more(list.entries[4]) > g)
        return q > 0x4000 ? clamp32(more(list.entries[4])) : goal;
    // More than ten objects fit with room to spare, so the goal closes in on the tenth.
    if (n > 10 && more(list.entries[10]) < g)
        return clamp32(more(list.entries[9]));
    return goal;
}

void HUD_DrawScanner(SAObject* ship)
{
    RBM* bitmap = R3D_LockTexture(kScannerSlot, 1);
    if (!bitmap)
        return;
    RBM* background = R3D_LockTexture(kRadarBackgroundSlot, 1);
    const int32_t w = bitmap->width - 1;
    const int32_t hh = bitmap->height - 1;
    HUD_UpdatePens(gScannerPens, bitmap, kRadarColours);
    if (background)
        RBM_BlitRect(background, bitmap, 0, 0, 0, 0, 128, 128);
    if (gScannerFlags & 0x2)
        return;
    // The range is a divisor from here on.
    if (gScannerRange == 0) {
        R3D_LockTexture(kScannerSlot, 0);
        return;
    }
    const int64_t r = std::llabs(static_cast<int64_t>(gScannerRange));
    constexpr int16_t kDecadePens[5] = {11, 12, 13, 14, 15};
    draw_circles(bitmap, w - 1, hh - 1, r, kDecades, kDecadePens, 5, kTwo, gScannerPens);
    constexpr int32_t kMarks[2] = {30000, 200000};
    constexpr int16_t kMarkPens[2] = {3, 10};
    draw_circles(bitmap, w - 1, hh - 1, r, kMarks, kMarkPens, 2, kTwo, gScannerPens);
    const int32_t cx = w / 2;
    const int32_t cy = hh / 2;
    HUD_PlotPixel(bitmap, cx, cy, gScannerPens.pens[3]);
    gScannerDistances = {};
    const int32_t now = SA_Now();
    step_blink(now);
    SAObject* sector = gObjectBase ? gObjectBase->sectors[0] : nullptr;
    for (ListNode* node = sector ? SYS_FirstNode(SA_Contents(sector)) : nullptr; node;
         node = SYS_NextNode(node)) {
        SAObject* o = SA_ObjectOf(node);
        if (o == ship || (o->flags & SAF_NOTOBSTACLE) || !o->inst || !ship || !ship->inst)
            continue;
        // Entered before the range test, so objects still off the scanner can make the range grow.
        HUD_InsertDistance(gScannerDistances, HUD_ChebyshevDistance(o, ship));
        const int64_t ex = o->inst->viewPosition[0];
        const int64_t ey = o->inst->viewPosition[1];
        const int64_t ez = o->inst->viewPosition[2];
        int64_t fx, fy, fz;
        // Depth reaches twice as far as width. Objects beyond either limit are dropped, except
        // gates, which stay pinned to the border as direction marks.
        if (std::llabs(ex) >= r || std::llabs(ez) >= 2 * r) {
            if (o->mainType != SAC_GATE)
                continue;
            gate_border(ex, ez / 2, &fx, &fz);
            fy = fz;
        } else {
            fx = (ex << 16) / r;
            fz = (ez << 16) / (2 * r);
            // fz gives the foot of the stalk and fy adds the height, which places the symbol. With
            // r = 10000 and view position (5000, 2000, 10000), fx and fz are 0.5 and fy is 0.7; at
            // cx = cy = 60 the foot is at (90, 30) and the symbol at row 18.
            fy = fz + ey * 65536 / r;
        }
        // A new target is lit while more than 600 units of the period remain, that is for its
        // first 400, and steadily once the three blinks are over.
        const bool highlighted = o == gScannerBlinkTarget
            && (gScannerBlinkCount == 0 || P_CmpTime(gScannerBlinkTime, now) > 600);
        const Paint paint = radar_paint(o, ship, highlighted, false);
        const auto px = clamp32(cx + fix_round(fx, cx));
        const auto py1 = clamp32(cy - fix_round(fz, cy));
        const auto py2 = clamp32(cy - fix_round(fy, cy));
        HUD_DrawSymbolForObject(o, bitmap, 0, px, py1, py2, gScannerPens.pens[paint.pen],
            paint.hostile ? 1 : 0, highlighted ? 1 : 0, 0, 1);
    }
    if (gScannerAutoRange)
        zoom(SA_FrameDelay());
    R3D_LockTexture(kScannerSlot, 0);
}

void HUD_DrawNavMapRadar(SAObject* ship)
{
    RBM* bitmap = R3D_LockTexture(kNavMapTextureSlot, 1);
    if (!bitmap)
        return;
    if (RBM* background = R3D_LockTexture(kRadarBackgroundSlot, 1))
        RBM_BlitScaled(background, bitmap, 0, 0, 127, 127, 0, 0, 255, 255);
    HUD_UpdatePens(gNavMapPens, bitmap, kRadarColours);
    constexpr int16_t kDecadePens[5] = {11, 12, 13, 14, 15};
    // At this fixed range only the 2220000 circle appears, at 0.28: the three smaller ones fall
    // below the size limit and the largest exceeds 1.0.
    draw_circles(bitmap, bitmap->width - 1, bitmap->height - 1, kNavMapRange, kDecades, kDecadePens, 5,
        kFixedOne, gNavMapPens);
    const int32_t cx = bitmap->width / 2;
    const int32_t cy = bitmap->height / 2;
    HUD_PlotPixel(bitmap, cx, cy, gNavMapPens.pens[3]);
    HUD_PlotPixel(bitmap, cx + 1, cy, gNavMapPens.pens[3]);
    SAObject* sector = gObjectBase ? gObjectBase->sectors[0] : nullptr;
    for (ListNode* node = sector ? SYS_FirstNode(SA_Contents(sector)) : nullptr; node;
         node = SYS_NextNode(node)) {
        SAObject* o = SA_ObjectOf(node);
        if ((o->flags & SAF_NOTOBSTACLE) || !o->inst)
            continue;
        const int64_t p = o->inst->worldPosition[0];
        const int64_t q = o->inst->worldPosition[2];
        // Both axes share one range here, and gates beyond it are dropped like everything else.
        if (std::llabs(p) >= kNavMapRange || std::llabs(q) >= kNavMapRange)
            continue;
        const int64_t fx = (p << 16) / kNavMapRange;
        const int64_t fz = (q << 16) / kNavMapRange;
        const bool highlighted = o == gTarget;
        const Paint paint = radar_paint(o, ship, highlighted, true);
        const auto px = clamp32(cx + fix_round(fx, cx));
        const auto py = clamp32(cy - fix_round(fz, cy));
        const int16_t pen = gNavMapPens.pens[paint.pen];
        // The ship itself is on the map, as an arrow showing its heading from above.
        if (o == ship)
            SA_DrawObjectSymbol3D(o, bitmap, 0, px, 0, py, pen, 0, 0, 0, 0);
        else
            HUD_DrawSymbolForObject(
                o, bitmap, 0, px, 0, py, pen, paint.hostile ? 1 : 0, highlighted ? 1 : 0, 0, 0);
    }
    R3D_LockTexture(kNavMapTextureSlot, 0);
}

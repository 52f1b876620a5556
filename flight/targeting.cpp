/*
 * Runs the target lock and places the cross-hair, the four corner cursors and the two triangles
 * that point to the target. gLockState is 0 for no lock, 1 and 4 while a search waits for its
 * deadline, 2 while the cursors settle on a target and 3 once it is locked. HUD_SetTargetLock
 * enters a state and sets gTarget and gLockDeadline; HUD_UpdateTargetCursor moves on from state to
 * state as deadlines pass. HUD_UpdateTrackingTriangles reads gTarget alone and works the same in
 * states 2 and 3.
 */
#include "flight/targeting.h"

#include <cstdlib>

#include "engine3d/services.h"
#include "flight/cockpit.h"
#include "flight/ship_control.h"
#include "flight/warnings.h"
#include "script/services.h"
#include "sound/services.h"
#include "world/services.h"

namespace {
constexpr int32_t kLockTime = 1000;
constexpr int32_t kCrossDepth = 500;
constexpr Fixed kCrossSize = 62;
constexpr int32_t kCursorBody = 22;
constexpr int32_t kTriangleBody = 92;
constexpr int32_t kHostileRange = 1500000;
constexpr uint32_t kNotHostileCandidate = SAF_CONTAINER | 0x40000001;

struct Cursor {
    int16_t slot;
    const char* name;
    int32_t sx, sy; // the corner's side
    int32_t angle;
};
constexpr Cursor kCursors[4] = {
    {HUD_CURSOR1, "I_CURSOR1", -1, 1, 0},
    {HUD_CURSOR2, "I_CURSOR2", 1, 1, 0xc000},
    {HUD_CURSOR3, "I_CURSOR3", 1, -1, 0x8000},
    {HUD_CURSOR4, "I_CURSOR4", -1, -1, 0x4000},
};

void play_lock_sample()
{
    SFX_PlaySample(0, 0, 1, 0, 0, 100, 180, 64);
}

void clear_static_text()
{
    gStaticText[0] = 0;
    gStaticTextChanged = 1;
}

void hide_cursors()
{
    for (const Cursor& cursor : kCursors)
        HUD_HideElement(cursor.slot);
}

int32_t fix_round(int64_t a, int64_t b)
{
    return static_cast<int32_t>((a * b + 0x8000) >> 16);
}

int64_t nonzero(int64_t v)
{
    return v ? v : 1;
}

// The time left until the deadline on the game clock's circle.
int32_t time_left()
{
    return P_CmpTime(gLockDeadline, SA_Now());
}

bool after_deadline()
{
    // Strictly after: a deadline set to the present moment has not passed until the clock moves
    // on.
    return P_CmpTime(SA_Now(), gLockDeadline) > 0;
}

// The four cursors framing the target: while locking (r the time left, below 1000) the centre slides
// from the view's centre onto the target and the corners close in from the spread to a sixty-fourth of
// the depth.
void place_cursors(const SAObject* target, int32_t r, bool locking, bool hostile)
{
    const B3DInstance* inst = target->inst;
    const int64_t ex = inst->viewPosition[0];
    const int64_t ey = inst->viewPosition[1];
    const int64_t ez = inst->viewPosition[2];
    int64_t cx = ex;
    int64_t cy = ey;
    if (locking) {
        // With 1000 or more left the frame waits at the centre. At 500 left the first term is zero
        // and the centre is halfway, ex / 2; at 0 it is on the target.
        if (r >= 1000) {
            cx = cy = 0;
        } else if (r > 0) {
            cx = -ex * (2 * r - 1000) / 2000 + ex / 2;
            cy = -ey * (2 * r - 1000) / 2000 + ey / 2;
        }
    }
    // The half-width follows the target's size but is held between a thirty-second and an eighth
    // of the depth, so the frame neither vanishes nor fills the view. At depth 6400 that means 200
    // to 800.
    int64_t h = inst->size;
    if (32 * h < ez)
        h = ez / 32;
    if (ez < 8 * h)
        h = ez / 8;
    const int64_t q = ez / 64;
    if (locking) {
        if (r >= 1000)
            h = q;
        else if (r > 0)
            h = (q - h) * (2 * r - 1000) / 2000 + ((h + q) >> 1);
    }
    for (const Cursor& cursor : kCursors) {
        B3DInstance* record = gHUDElements[cursor.slot].instance;
        if (!record)
            continue;
        B3D_InstSetPos(record, static_cast<Fixed>(cx + cursor.sx * h), static_cast<Fixed>(cy + cursor.sy * h),
            static_cast<Fixed>(ez));
        B3D_InstSetRot(record, 0, 0, cursor.angle);
        // The fixed detail level selects the look: 0 for hostile targets, 1 for others.
        B3D_SetInstFixedLod(record, hostile ? 0 : 1);
        // Scaling with depth keeps the corners the same apparent size at any distance. While
        // locking they keep the size they have.
        if (!locking)
            B3D_InstSetSize(record, static_cast<Fixed>(q));
    }
}

void notify(const char* name)
{
    SE_CallFunction(1, 0, 2100, name, 1, 0);
}

void show_cross(int32_t body)
{
    HUDElement& cross = gHUDElements[HUD_CROSS];
    if (gHUDVisible) {
        // Runs only when the cross is new or changes its body, so the sizes are not scaled again
        // on every call.
        if (!cross.shown || cross.body != body) {
            HUD_ShowElement(HUD_CROSS, body, "I_CROSS");
            if (B3DInstance* record = cross.shown ? cross.instance : nullptr) {
                // The children are scaled by the ratio of new to old size, so this must come
                // before the parent's own size is overwritten. A parent of 124 halves a child of
                // 40 to 20.
                if (const Fixed s = record->size) {
                    for (ListNode* node = SYS_FirstNode(&record->children); node; node = SYS_NextNode(node)) {
                        B3DInstance* child = B3D_InstOf(node);
                        B3D_InstSetSize(
                            child, static_cast<Fixed>(static_cast<int64_t>(child->size) * kCrossSize / s));
                    }
                }
                B3D_InstSetSize(record, kCrossSize);
            }
        }
    } else {
        HUD_HideElement(HUD_CROSS);
    }
    if (B3DInstance* record = cross.instance) {
        B3D_InstSetRot(record, 0, 0, 0);
        B3D_InstSetPos(record, 0, 0, kCrossDepth);
    }
}

void show_triangle(int16_t slot, const char* name, bool wanted, bool hostile)
{
    HUDElement& e = gHUDElements[slot];
    if (gHUDVisible && wanted) {
        if (!e.shown) {
            HUD_ShowElement(slot, kTriangleBody, name);
            // The look is chosen at the moment of showing and stays until the triangle is hidden
            // and shown again.
            if (e.shown)
                B3D_SetInstFixedLod(e.instance, hostile ? 0 : 1);
        }
    } else {
        HUD_HideElement(slot);
    }
}
} // namespace

int32_t HUD_VectorAngle(int64_t a, int64_t b)
{
    const int64_t ma = std::llabs(a);
    const int64_t mb = std::llabs(b);
    // A zero vector has no direction and would divide by zero below; it answers 0.
    if (ma == 0 && mb == 0)
        return 0;
    // A full turn is 0x10000. Dividing the smaller magnitude by the larger keeps the table index
    // within 0 to 0x10000; steeper vectors use the complement to a quarter turn. The signs then
    // choose the quadrant.
    const int32_t base
        = ma >= mb ? ArcTangentTable[(mb << 16) / ma] : 0x4000 - ArcTangentTable[(ma << 16) / mb];
    int32_t angle;
    if (a >= 0 && b >= 0)
        angle = base;
    else if (a < 0 && b >= 0)
        angle = 0x8000 - base;
    else if (a < 0)
        angle = 0x8000 + base;
    else
        angle = 0x10000 - base;
    // Just below the positive a axis the base can be 0, and the mask turns the resulting 0x10000
    // into 0.
    return angle & 0xffff;
}

SAObject* HUD_TrackedTarget()
{
    return gTarget;
}

void HUD_SetTargetLock(int32_t state, SAObject* object)
{
    // The static text is cleared on every call, even one that is then ignored for want of an
    // object.
    clear_static_text();
    switch (state) {
    case 0:
        HUD_SetWarning(kWarnLocking, 0, 2);
        HUD_SetWarning(kWarnTargeting, 0, 2);
        gTarget = nullptr;
        gInLaserRange = 0;
        gLockState = 0;
        break;
    case 1:
    case 4:
        // The sample plays on a change of state only; asking again for the same search restarts
        // the delay silently.
        if (gLockState != state)
            play_lock_sample();
        HUD_SetWarning(kWarnLocking, 0, 2);
        HUD_SetWarning(kWarnTargeting, 1, 2);
        gTarget = nullptr;
        gInLaserRange = 0;
        gLockDeadline = SYS_ClockAdd(SA_Now(), kLockTime);
        gLockState = static_cast<int16_t>(state);
        break;
    case 2:
        // Without an object the previous state and target stay in force, here and in state 3.
        if (!object)
            break;
        play_lock_sample();
        HUD_SetWarning(kWarnLocking, 1, 0);
        HUD_SetWarning(kWarnTargeting, 1, 2);
        gLockDeadline = SYS_ClockAdd(SA_Now(), kLockTime);
        gTarget = object;
        gLockState = 2;
        break;
    case 3:
        if (!object)
            break;
        SE_CallFunction(1, 0, 2100, "NotifyTargetLock", 1, 1, object->id);
        gTarget = object;
        gLockState = 3;
        break;
    default:
        break;
    }
}

void HUD_UpdateTargetCursor()
{
    // Outside the cockpit view the lock does not advance, but its state, target and deadline are
    // kept.
    if (!HUD_InCockpitView()) {
        hide_cursors();
        HUD_HideElement(HUD_CROSS);
        return;
    }
    SAObject* ship = HUD_PlayerShip();
    int32_t crossBody = 29;
    bool cursors = false;
    switch (gLockState) {
    case 0:
        break;
    case 1:
    case 4:
        crossBody = 8;
        if (after_deadline()) {
            // State 1 takes what lies under the cross-hair, state 4 the nearest hostile. If
            // nothing is found, the deadline moves to the present, so the search is repeated once
            // the clock has advanced.
            if (SAObject* found = gLockState == 1 ? FLY_FindUnderCrosshair() : HUD_FindNearestHostile())
                HUD_SetTargetLock(2, found);
            else
                gLockDeadline = SA_Now();
        }
        break;
    case 2:
    case 3:
        // A target that is gone or has no instance sends the lock back to searching under the
        // cross-hair. The scripts are told only if the lock had been completed, not if it was
        // still settling.
        if (!gTarget || !gTarget->inst) {
            const bool wasLocked = gLockState == 3;
            HUD_SetTargetLock(1, nullptr);
            if (wasLocked)
                notify("NotifyTargetLost");
            crossBody = 63;
            break;
        }
        {
            const bool hostile = HUD_IsHostile(gTarget, ship);
            crossBody = hostile ? 63 : 29;
            const bool locking = gLockState == 2;
            // Time left counts only while locking; a held lock passes 0 and frames the target
            // directly.
            place_cursors(gTarget, locking ? time_left() : 0, locking, hostile);
            cursors = true;
            if (locking && after_deadline())
                HUD_SetTargetLock(3, gTarget);
        }
        break;
    default:
        break;
    }
    if (gHUDVisible && cursors && gTarget && gTarget->inst) {
        // A newly shown cursor gets its size here because place_cursors does not set it while
        // locking.
        const Fixed q = gTarget->inst->viewPosition[2] / 64;
        for (const Cursor& cursor : kCursors) {
            HUDElement& e = gHUDElements[cursor.slot];
            if (!e.shown) {
                HUD_ShowElement(cursor.slot, kCursorBody, cursor.name);
                if (e.shown)
                    B3D_InstSetSize(e.instance, q);
            }
        }
    } else {
        hide_cursors();
    }
    show_cross(crossBody);
}

SAObject* HUD_FindNearestHostile()
{
    SAObject* ship = HUD_PlayerShip();
    SAObject* sector = gObjectBase ? gObjectBase->sectors[0] : nullptr;
    if (!ship || !sector || !ship->inst)
        return nullptr;
    SAObject* answer = nullptr;
    int32_t best = kHostileRange;
    for (ListNode* node = SYS_FirstNode(SA_Contents(sector)); node; node = SYS_NextNode(node)) {
        SAObject* o = SA_ObjectOf(node);
        // The player's own ship, objects with an excluded flag and those without an instance are
        // passed over.
        if (o == ship || (o->flags & kNotHostileCandidate) || !o->inst)
            continue;
        const int32_t d = HUD_ChebyshevDistance(ship, o);
        // The best distance starts at the range limit, so a hostile must be nearer than 1500000.
        // Of two equally near, the first in the list wins.
        if (d < best && HUD_IsHostile(o, ship)) {
            answer = o;
            best = d;
        }
    }
    return answer;
}

void HUD_UpdateTrackingTriangles()
{
    if (!HUD_InCockpitView() || !gTarget || !gTarget->inst) {
        HUD_HideElement(HUD_TRACKTRI1);
        HUD_HideElement(HUD_TRACKTRI2);
        return;
    }
    const int64_t p = gB3DBase && gB3DBase->projectionScale ? gB3DBase->projectionScale : 0;
    // At depth 500 the view is taken to reach 500 to either side and H up and down; without a
    // projection scale H is 400.
    const int64_t H = p ? 500 * static_cast<int64_t>(gB3DBase->halfScreenWidth) / p : 400;
    const int64_t ex = gTarget->inst->viewPosition[0];
    const int64_t ey = gTarget->inst->viewPosition[1];
    const int64_t ez = gTarget->inst->viewPosition[2];
    const int32_t h = HUD_VectorAngle(ex, ey);
    // The direction of the view's corner. It splits the circle into four sectors, one for each
    // edge of the view, and the branches below handle the edge the target lies towards.
    const int32_t m = HUD_VectorAngle(500, H);
    const bool behind = ez <= 0;
    int64_t u = 0;
    int64_t v = 0;
    bool beyond;
    if (m < h && h < 0x8000 - m) {
        // Compares ey / ez with H / 500 by cross-multiplying, which needs no division by a depth
        // that may be zero.
        beyond = behind || fix_round(500, ey) > fix_round(H, ez);
        // Slides the point along the edge in the target's direction. With H = 400 and a target at
        // (300, 600, 100), v is 400 and u is 400 * 300 / 601 = 199. The 1 added to the divisor
        // keeps it from being zero.
        if (beyond)
            u = H * ex / nonzero(ey + 1), v = H;
    } else if (0x8000 - m <= h && h < 0x8000 + m) {
        beyond = behind || fix_round(-ex, 500) > fix_round(500, ez);
        if (beyond)
            u = -500, v = 500 * ey / nonzero(1 - ex);
    } else if (0x8000 + m <= h && h < 0x10000 - m) {
        beyond = behind || fix_round(-ey, 500) > fix_round(H, ez);
        if (beyond)
            u = H * ex / nonzero(1 - ey), v = -H;
    } else {
        beyond = behind || fix_round(ex, 500) > fix_round(500, ez);
        if (beyond)
            u = 500, v = 500 * ey / nonzero(ex + 1);
    }
    // Inside the view this is the plain projection to depth 500; ez is above zero here, since a
    // target behind always counts as beyond.
    if (!beyond)
        u = 500 * ex / ez, v = 500 * ey / ez;
    B3DInstance* t1 = gHUDElements[HUD_TRACKTRI1].instance;
    B3DInstance* t2 = gHUDElements[HUD_TRACKTRI2].instance;
    // The swapped arguments measure the angle from the y axis towards x, the way the triangles are
    // turned.
    const int32_t a = HUD_VectorAngle(v / 2, u / 2);
    for (B3DInstance* record : {t1, t2})
        if (record)
            B3D_InstSetRot(record, 0, 0, -a);
    // The triangles stand at a half and a third of the way from the centre to the point; for (199,
    // 400) these are (99, 200) and (66, 133).
    if (t1)
        B3D_InstSetPos(t1, static_cast<Fixed>(u / 2), static_cast<Fixed>(v / 2), 500);
    if (t2)
        B3D_InstSetPos(t2, static_cast<Fixed>(u / 3), static_cast<Fixed>(v / 3), 500);
    const bool hostile = HUD_IsHostile(gTarget, HUD_PlayerShip());
    // The first triangle appears when the point reaches the view's edge, the second already at
    // three quarters of the way, which is |u| of 375.
    show_triangle(
        HUD_TRACKTRI1, "I_TRACKTRI1", std::llabs(u / 2) >= 250 || std::llabs(v / 2) >= H / 2, hostile);
    show_triangle(
        HUD_TRACKTRI2, "I_TRACKTRI2", std::llabs(u / 3) >= 125 || std::llabs(v / 3) >= H / 4, hostile);
}

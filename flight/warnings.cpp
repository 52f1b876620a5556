/*
 * Turns the state around the player's ship into cockpit signals, one update call at a time. The
 * collision and alert updates share the hostility and distance tests, and each reduces a list of
 * objects to one result: the nearest threat places the arrows, the highest danger selects the
 * alarm. The ticker runs apart from them as a small state machine over the message queue, freeing
 * a line and answering its script caller once it has scrolled out. Progress between calls lives in
 * globals such as the announced alert level and the ticker's start time.
 */
#include "flight/warnings.h"

#include <algorithm>

#include "engine3d/services.h"
#include "flight/cockpit.h"
#include "flight/hud_pens.h"
#include "script/services.h"
#include "sound/services.h"
#include "world/services.h"

namespace {
// Both flags use bit 15 but belong to different arguments of HUD_SetWarning: kKeepState to on,
// kForce to mode.
constexpr int32_t kKeepState = 0x8000;
constexpr int32_t kForce = 0x8000;
constexpr int16_t kWarningEffect = 1;
constexpr int16_t kAlarmNear = 923;
constexpr int16_t kAlarmMissile = 925;
constexpr int32_t kArrowBody = 10;
constexpr int32_t kCollisionRange = 520000;
constexpr int32_t kPanelSlot = 65;
constexpr uint32_t kTickerStyle = 1;
constexpr int32_t kTickerSpeed = 128; // pixels per second
constexpr HUDColour kTickerColours[2] = {{18, 27, 32}, {255, 255, 255}};

struct Arrow {
    int16_t slot;
    const char* name;
    int32_t angle;
    Fixed x, y; // the coordinate that slides is set per frame
    bool slidesAcross;
};
constexpr Arrow kArrows[4] = {
    {8, "I_COLLWARN1", 0xc000, -50, 0, false},
    {9, "I_COLLWARN2", 0x4000, 50, 0, false},
    {10, "I_COLLWARN3", 0, 0, -62, true},
    {11, "I_COLLWARN4", 0x8000, 0, 62, true},
};

void hide_arrows()
{
    for (const Arrow& arrow : kArrows)
        HUD_HideElement(arrow.slot);
}

// The arrows stand about 1000 * D / R from the centre, D the distance and R the two sizes doubled.
int32_t arrow_spread(int64_t d, int64_t r)
{
    if (r == 0)
        return 500;
    if (d <= 0)
        return 0;
    if (d >= r)
        return 1000;
    if (d > 65536)
        return static_cast<int32_t>(1000 * (d - r / 2) / r + 500);
    // Both formulas come to 1000 * d / r: with r 60000, a d of 45000 gives 1000 * 30000 / 120000 +
    // 500 = 750. Doubling d here, instead of halving r, keeps the odd unit of r.
    return static_cast<int32_t>(1000 * (2 * d - r) / (2 * r) + 500);
}

void notify_alert(int32_t value)
{
    if (!gGalaxyBase || !gGalaxyBase->worldInitialised)
        return;
    gGalaxyBase->answerFlag = 0;
    SE_CallFunction(18, 0, 2100, "NotifyAlert", 1, 1, value);
}

MessageLine* first_line()
{
    // The cast relies on the list node standing at the start of MessageLine.
    return reinterpret_cast<MessageLine*>(SYS_FirstNode(&gMessageLines));
}

void set_active(int32_t on)
{
    gTickerActive = on;
    gMessageLineShowing = on;
}
} // namespace

bool HUD_IsHostile(SAObject* first, SAObject* second)
{
    return SA_GetRelation(first, second) == -1 || SA_GetRelation(second, first) == -1;
}

int32_t HUD_ChebyshevDistance(const SAObject* a, const SAObject* b)
{
    // Without an instance there is no position; INT32_MAX fails the range tests of the callers
    // here.
    if (!a->inst || !b->inst)
        return INT32_MAX;
    return SA_MaxNormDistance(a->inst->worldPosition, b->inst->worldPosition);
}

void HUD_SetWarning(int32_t bit, int32_t on, int32_t mode)
{
    if (bit < 0 || bit > 31)
        return;
    const uint32_t mask = 1u << bit;
    if (on & kKeepState) {
        // Rewrites the bit with its present value, so that only the mode 1 sound can have an
        // effect.
        on = (gWarnings & mask) ? 1 : 0;
    } else if (mode & kForce) {
        mode &= ~kForce;
    } else {
        // An unchanged bit ends the call before the mode 1 sound as well; only kKeepState or
        // kForce gets past this test.
        if (((gWarnings & mask) != 0) == (on != 0))
            return;
        if (mode == 2)
            SFX_PlayEffect(kWarningEffect, 0);
    }
    if (mode == 1)
        SFX_PlayEffect(kWarningEffect, 0);
    if (on)
        gWarnings |= mask;
    else
        gWarnings &= ~mask;
}

void HUD_UpdateCollisionWarning()
{
    SAObject* ship = HUD_PlayerShip();
    SAObject* candidate = nullptr;
    int64_t best = kCollisionRange;
    if (HUD_InCockpitView() && ship->inst) {
        const SAShipData* data = SA_ShipData(ship);
        for (int i = 0; data && i < data->threatCount && i < kThreatSlots; ++i) {
            SAObject* o = data->threats[i];
            if (!o || !o->inst)
                continue;
            // Measured to the object's edge, so it turns negative when the ship is within the
            // object's size. On a tie the earlier entry stays.
            const int64_t d = static_cast<int64_t>(HUD_ChebyshevDistance(ship, o)) - o->inst->size;
            if (d < best) {
                best = d;
                candidate = o;
            }
        }
    }
    if (!candidate) {
        hide_arrows();
        return;
    }
    const int64_t s = candidate->inst->size;
    // A candidate exists only if the loop ran, so ship->inst is set here. Adding s back restores
    // the centre distance: sizes 20000 and 10000 with best 25000 give d 45000, r 60000 and a
    // spread of 750.
    const int32_t a = arrow_spread(best + s, 2 * s + 2 * static_cast<int64_t>(ship->inst->size));
    const bool hostile = HUD_IsHostile(candidate, ship);
    if (!gHUDVisible) {
        hide_arrows();
        return;
    }
    const Fixed ex = candidate->inst->viewPosition[0];
    const Fixed ey = candidate->inst->viewPosition[1];
    for (const Arrow& arrow : kArrows) {
        HUDElement& e = gHUDElements[arrow.slot];
        if (!e.shown)
            HUD_ShowElement(arrow.slot, kArrowBody, arrow.name);
        if (!e.instance)
            continue;
        // The sliding coordinate takes the spread on the side where the object appears in view, so
        // the arrows draw toward the centre as the distance shrinks.
        const Fixed x = arrow.slidesAcross ? (ex >= 100 ? a : -a) : arrow.x;
        const Fixed y = arrow.slidesAcross ? arrow.y : (ey >= 100 ? a : -a);
        B3D_InstSetPos(e.instance, x, y, 1000);
        B3D_InstSetRot(e.instance, 0, 0, arrow.angle);
        B3D_SetInstFixedLod(e.instance, hostile ? 0 : 1);
    }
}

void HUD_UpdateAlert()
{
    int32_t level = 0;
    SAObject* ship = HUD_PlayerShip();
    SAObject* sector = gObjectBase ? gObjectBase->sectors[0] : nullptr;
    if (ship && SA_IsInSector(ship) && sector) {
        // Once an alert is announced the range doubles, so an object hovering around 1,500,000
        // does not switch the alarm on and off.
        const int32_t range = gAlertAnnounced == 0 ? 1500000 : 3000000;
        for (ListNode* node = SYS_FirstNode(SA_Contents(sector)); node; node = SYS_NextNode(node)) {
            SAObject* o = SA_ObjectOf(node);
            if (o == ship || !HUD_IsHostile(ship, o))
                continue;
            const SAMissileData* missile = SA_MissileData(o);
            if (missile && missile->target == ship) {
                // Nothing ranks above a missile, so the search can stop; level 1 must go on, since
                // a missile may follow later in the list.
                level = 2;
                break;
            }
            if (HUD_ChebyshevDistance(ship, o) < range)
                level = 1;
        }
    }
    level = std::max<int32_t>(level, gAlertLevel);
    if (level != gAlertAnnounced) {
        // Moving between levels 1 and 2 only swaps the alarm samples; the script hears of an alert
        // starting or ending, not of its level.
        if (level == 2) {
            if (gAlertAnnounced == 1)
                SFX_StopSampleIfPlaying(kAlarmNear);
            else
                notify_alert(1);
            SFX_PlayEffect(kAlarmMissile, 0);
        } else if (level == 1) {
            if (gAlertAnnounced == 2)
                SFX_StopSampleIfPlaying(kAlarmMissile);
            else
                notify_alert(1);
            SFX_PlayEffect(kAlarmNear, 0);
        } else {
            SFX_StopSampleIfPlaying(gAlertAnnounced == 1 ? kAlarmNear : kAlarmMissile);
            notify_alert(0);
        }
        gAlertAnnounced = level;
    }
    // A level requested through gAlertLevel counts for one update and must be set again to last.
    gAlertLevel = 0;
}

void HUD_UpdateTicker()
{
    const int32_t now = SA_Now();
    // A queue emptied from outside ends the line on display.
    if (gTickerActive && !first_line())
        set_active(0);
    // From here on an active ticker means a non-empty queue, which lets the code below use
    // first_line() unchecked.
    if (!gTickerActive && first_line()) {
        set_active(1);
        gTickerWidth = first_line()->width;
        gTickerStart = now;
    }
    if (!gTickerActive && !gStaticTextChanged)
        return;
    // If the lock fails, gStaticTextChanged stays set and the static text is tried again on the
    // next call. After a successful lock, each way out must unlock.
    RBM* band = R3D_LockTexture(kPanelSlot, 1);
    if (!band)
        return;
    const int32_t w = band->width;
    const int32_t hb = band->height;
    HUD_UpdatePens(gTickerPens, band, kTickerColours);
    const int16_t background = gTickerPens.pens[0];
    const int16_t text = gTickerPens.pens[1];
    const auto top = static_cast<int16_t>(5 * hb / 8 - 1);
    RBM_RectFill(band, 0, top, static_cast<int16_t>(w), static_cast<int16_t>(hb / 8 + 1), background);
    if (!gTickerActive) {
        if (gFontOcr9_12)
            GUI_DrawText(gFontOcr9_12, band, gStaticText, 0, static_cast<int16_t>(5 * hb / 8 + 4),
                static_cast<int16_t>(w - 2), text, kTickerStyle);
        gStaticTextChanged = 0;
        R3D_LockTexture(kPanelSlot, 0);
        return;
    }
    // Pixels scrolled so far: 2500 ms give 320.
    int64_t s = static_cast<int64_t>(P_CmpTime(now, gTickerStart)) * kTickerSpeed / 1000;
    // The line has crossed the whole band and its own width: 300 pixels of text on a band of 256
    // end once s passes 556.
    if (s > static_cast<int64_t>(gTickerWidth) + w) {
        MessageLine* line = first_line();
        // Copied out because the line is freed before the reply is sent.
        const int32_t slot = line->replySlot;
        const int32_t context = line->replyContext;
        SYS_Remove(&line->node);
        SYS_FreeText(&line->text);
        SYS_FreeMem(line, sizeof(MessageLine));
        SE_ReplyToCaller(slot, context, 0);
        if (MessageLine* next = first_line()) {
            gTickerStart = now;
            gTickerWidth = next->width;
            // The next line starts at the right edge in this same call.
            s = 0;
        } else {
            set_active(0);
        }
    }
    if (gTickerActive && gFontOcr9_12) {
        const char* characters = first_line()->text;
        const auto row = static_cast<int16_t>(5 * hb / 8 + 1);
        if (s < w) {
            GUI_DrawText(gFontOcr9_12, band, characters, static_cast<int16_t>(w - s), row,
                static_cast<int16_t>(w - 2), text, kTickerStyle);
        } else {
            const int64_t over = s - w;
            int64_t t = gTickerWidth;
            // Drops whole characters until their width covers the part beyond the left edge, so
            // the drawing position is not negative. With characters 8 wide and over 20, three go
            // (24) and the rest starts at x 4.
            while (*characters && gTickerWidth - t < over) {
                const char one[2] = {*characters, 0};
                t -= GUI_TextLength(gFontOcr9_12, one, kTickerStyle);
                ++characters;
            }
            if (*characters)
                GUI_DrawText(gFontOcr9_12, band, characters, static_cast<int16_t>(gTickerWidth - t - over),
                    row, static_cast<int16_t>(w - 2), text, kTickerStyle);
        }
    }
    R3D_LockTexture(kPanelSlot, 0);
}

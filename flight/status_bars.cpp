/*
 * Paints the cockpit's status panel into its locked texture and sends the script events that
 * belong to the same readings. HUD_DrawStatusBars locks the sheets and the panel, refreshes the
 * pens and then draws speed, lasers, shields, lamps, icons and the missile count in turn. The
 * laser and shield parts both add up the ship's contents with sum_energy and turn the sum into
 * columns. Flags kept between frames (gEngaged, gLaserLowSent, gShieldLowSent, gTurboStart) make a
 * lasting condition send its first event once instead of on every draw.
 */
#include "flight/status_bars.h"

#include <algorithm>
#include <cstdlib>

#include "engine3d/services.h"
#include "flight/cockpit.h"
#include "flight/hud_pens.h"
#include "flight/hud_symbols.h"
#include "script/services.h"
#include "sound/services.h"
#include "world/services.h"

namespace {
constexpr HUDColour kStatusColours[2] = {{0, 255, 0}, {255, 0, 0}};
constexpr int16_t kNoTurboShieldEffect = 925;
constexpr int32_t kTurboGrace = 10000;
constexpr int16_t kWarpU[11] = {160, 192, 224, 0, 32, 64, 96, 128, 160, 192, 224};
constexpr int16_t kWarpV[11] = {192, 192, 192, 224, 224, 224, 224, 224, 224, 224, 224};
// Indexed by missile type 0 to 6; types 5 and 6 reuse the pictures of types 0 and 3.
constexpr int16_t kMissileIcon[7] = {0, 1, 2, 3, 4, 0, 3};

// Copies from a sheet into the panel; a missing sheet copies nothing and the copy cuts to both bitmaps.
void copy(RBM* sheet, RBM* panel, int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t w, int32_t h)
{
    if (!sheet || w <= 0 || h <= 0)
        return;
    RBM_BlitRect(sheet, panel, static_cast<int16_t>(sx), static_cast<int16_t>(sy), static_cast<int16_t>(dx),
        static_cast<int16_t>(dy), static_cast<int16_t>(w), static_cast<int16_t>(h));
}

void fill(RBM* panel, int64_t x, int32_t y, int32_t w, int32_t h, int16_t pen)
{
    // The 64-bit column is clamped before it is narrowed, so a mark far off the panel cannot wrap
    // round to a visible column; the clip then cuts it away.
    int32_t cx = static_cast<int32_t>(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX));
    int32_t cy = y, cw = w, ch = h;
    if (RBM_ClipRect(panel, &cx, &cy, &cw, &ch))
        RBM_RectFill(panel, static_cast<int16_t>(cx), static_cast<int16_t>(cy), static_cast<int16_t>(cw),
            static_cast<int16_t>(ch), pen);
}

int64_t fix_round(int64_t a, int64_t b)
{
    // Product of a 16.16 factor and a number, rounded by adding half before the shift: 0x8000
    // times 1000 gives 500.
    return (a * b + 0x8000) >> 16;
}

void notify(const char* name)
{
    SE_CallFunction(1, 0, 2100, name, 1, 0);
}

struct Energy {
    int64_t capacity, charge;
    int16_t iconSlot[2];
};

Energy sum_energy(SAObject* ship, uint16_t cls)
{
    // An icon slot of -1 stands for a mount without a laser; icon_column turns it into column 0.
    Energy e {0, 0, {-1, -1}};
    for (ListNode* node = SYS_FirstNode(SA_Contents(ship)); node; node = SYS_NextNode(node)) {
        SAObject* o = SA_ObjectOf(node);
        if (o->mainType != cls)
            continue;
        const SATypeRecord* type = SA_ObjectType(o);
        const int64_t capacity
            = type ? (cls == SAC_LASER ? type->laser.energyMax : type->shield.energyMax) : 0;
        Fixed charge = 0;
        // The charge is a 16.16 fraction of the type's capacity, so it is multiplied by that
        // capacity before summing. With two lasers on one mount, the later one in the list gives
        // the icon.
        if (const SALaserData* laser = SA_LaserData(o)) {
            charge = laser->charge;
            if (laser->mount == 1 || laser->mount == 2)
                e.iconSlot[laser->mount - 1] = o->subType;
        } else if (const SAShieldData* shield = SA_ShieldData(o)) {
            charge = shield->charge;
        }
        e.capacity += capacity;
        e.charge += fix_round(charge, capacity);
    }
    return e;
}

// k of 0..63 columns of a bar for the charge.
int32_t bar_columns(const Energy& e)
{
    // Divides by the capacity, so callers must check that it is above zero first. A charge of 500
    // out of 1000 gives 31 columns.
    return static_cast<int32_t>(std::clamp<int64_t>(e.charge * 63 / e.capacity, 0, 63));
}

int32_t icon_column(int16_t subType)
{
    return subType < 0 ? 0 : (subType % 3) * 20 + 20;
}

void draw_speed(SAObject* ship, RBM* bars, RBM* panel)
{
    copy(bars, panel, 0, 0, 0, 96, 128, 16);
    copy(bars, panel, 0, 0, 0, 112, 128, 16);
    if (!ship)
        return;
    const int64_t a = SA_GetMaxSpeed(ship);
    const int64_t b = ship->speed;
    const int64_t c = ship->desiredSpeed;
    const int64_t d = HUD_SpeedThreshold(ship);
    if (a != 0) {
        const HUDSpeedBar bar = HUD_SpeedBarColumns(static_cast<int32_t>(a), static_cast<int32_t>(b));
        copy(bars, panel, bar.first, 20, bar.first, 100, bar.width, 12);
        copy(bars, panel, bar.first, 20, bar.first, 112, bar.width, 12);
        const int64_t e = a + 2000;
        // The scale runs from -2000 at column 0 to the maximum speed at column 125, which leaves
        // room for the 3-column mark. With a maximum of 8000, a desired speed of 3000 lands at
        // 5000 * 125 / 10000 = 62.
        fill(panel, (c + 2000) * 125 / e, 96, 3, 31, gStatusPens.pens[1]);
        const SAShipData* data = SA_ShipData(ship);
        if (data && data->courseType == CoursePlayerLand && a > d) {
            // The threshold mark blinks with the time to or since the next course evaluation, and
            // stays lit once the speed is below the threshold.
            const int32_t phase = std::abs(P_CmpTime(data->nextEvalTime, SA_Now())) % 1000;
            if (b < d || phase > 500)
                fill(panel, (d + 2000) * 125 / e, 96, 3, 31, gStatusPens.pens[0]);
        }
    }
    // A gap above an eighth of the maximum speed starts the engage sound, for example more than
    // 1000 at a maximum of 8000. gEngaged holds it to one start and one end signal per gap.
    if (std::llabs(c - b) > a / 8) {
        if (!gEngaged) {
            if (gGalaxyBase)
                gGalaxyBase->answerFlag = 0;
            SE_CallFunction(18, 0, 1, "SFX_Engage", 1, 0);
            gEngaged = 1;
        }
    } else if (gEngaged) {
        GS_SignalEndEngage();
        gEngaged = 0;
    }
}

void draw_lasers(SAObject* ship, RBM* bars, RBM* icons, RBM* panel)
{
    copy(bars, panel, 0, 32, 64, 0, 64, 16);
    copy(bars, panel, 0, 32, 64, 16, 64, 16);
    if (!ship)
        return;
    const Energy e = sum_energy(ship, SAC_LASER);
    if (e.capacity > 0) {
        const int32_t k = bar_columns(e);
        // The source start slides while the target column stays at 64, so the drawn bar always
        // ends with the strip's last column. For k = 31, columns 32 to 63 go to 64 to 95; k = 0
        // still draws one column.
        copy(bars, panel, 63 - k, 52, 64, 4, k + 1, 12);
        copy(bars, panel, 63 - k, 52, 64, 16, k + 1, 12);
    }
    copy(icons, panel, icon_column(e.iconSlot[0]), 64, 44, 0, 20, 16);
    copy(icons, panel, icon_column(e.iconSlot[1]), 80, 44, 16, 20, 16);
    // Two limits keep the event from repeating around one value: it is sent below about 10 percent
    // and armed again above about 30. For a capacity of 1000 these are 100 and 300. Without lasers
    // both tests fail and the flag stays as it was.
    if (e.charge < fix_round(e.capacity, 0x1999)) {
        if (!gLaserLowSent)
            notify("NotifyLaserLow");
        gLaserLowSent = 1;
    } else if (e.charge > fix_round(e.capacity, 0x4ccc)) {
        gLaserLowSent = 0;
    }
}

void draw_shields(SAObject* ship, RBM* bars, RBM* icons, RBM* panel)
{
    copy(bars, panel, 64, 32, 64, 32, 64, 16);
    copy(bars, panel, 64, 32, 64, 48, 64, 16);
    if (!ship)
        return;
    Energy e = sum_energy(ship, SAC_SHIELD);
    // An open bay door counts as zero shield charge, so the bar shrinks and the low-shield event
    // can fire; the capacity is kept, so the turbo check below does not take the ship for
    // unshielded.
    if (ship->flags & SAF_BAYDOOR)
        e.charge = 0;
    if (e.capacity > 0) {
        const int32_t k = bar_columns(e);
        copy(bars, panel, 127 - k, 52, 64, 36, k + 1, 12);
        copy(bars, panel, 127 - k, 52, 64, 48, k + 1, 12);
    }
    const int32_t now = SA_Now();
    if (e.charge < fix_round(e.capacity, 0x1999)) {
        copy(icons, panel, now % 1000 < 500 ? 104 : 114, 64, 54, 32, 10, 32);
        if (!gShieldLowSent)
            notify("NotifyShieldLow");
        gShieldLowSent = 1;
    } else {
        copy(icons, panel, 114, 64, 54, 32, 10, 32);
        if (e.charge > fix_round(e.capacity, 0x4ccc))
            gShieldLowSent = 0;
    }
    // Flying above maximum speed without shield capacity warns at once and, after more than 10000
    // clock ticks, sends the second event on every draw until the condition ends.
    if (e.capacity == 0 && SA_GetMaxSpeed(ship) < ship->speed) {
        if (gTurboStart) {
            if (P_CmpTime(now, gTurboStart) > kTurboGrace)
                notify("DieNoTurboShield");
        } else {
            // Zero means that no timer runs, so a start at clock 0 is stored as 1.
            gTurboStart = now ? now : 1;
            notify("NotifyNoTurboShield");
            SFX_PlayEffect(kNoTurboShieldEffect, 0);
        }
    } else {
        gTurboStart = 0;
    }
}
} // namespace

int32_t HUD_SpeedThreshold(SAObject* ship)
{
    return std::max<int32_t>(SA_GetMaxSpeed(ship) / 4, 5000);
}

HUDSpeedBar HUD_SpeedBarColumns(int32_t maxSpeed, int32_t speed)
{
    // Both ends of the bar are inclusive, hence the + 1 in the widths. With a maximum of 8000 the
    // zero column is 25; speed 3000 covers columns 25 to 63, and speed -1000 covers 12 to 25.
    const int64_t e = static_cast<int64_t>(maxSpeed) + 2000;
    const auto z = static_cast<int32_t>(2000 * 127 / e);
    // A speed below -2000 would start the reverse bar left of the panel: it stops at column 0.
    if (speed >= 0) {
        const auto f = static_cast<int32_t>((std::min<int64_t>(speed, maxSpeed) + 2000) * 127 / e);
        return {z, z, f - z + 1};
    }
    const auto f = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(speed) + 2000, 0) * 127 / e);
    return {z, f, z - f + 1};
}

void HUD_DrawStatusBars(SAObject* ship)
{
    // With the scene off, nothing below runs, so the energy events and the turbo timer rest too.
    const B3DScene* scene = HUD_CockpitScene();
    if (!scene || !(scene->flags & B3DSF_ENABLED))
        return;
    RBM* marks = R3D_LockTexture(kPanelMarkSlot, 1);
    RBM* icons = R3D_LockTexture(kIconSheetSlot, 1);
    RBM* bars = R3D_LockTexture(kBarSheetSlot, 1);
    RBM* large = R3D_LockTexture(kSymbolSheetSlot, 1);
    // The bar and symbol sheets may be missing, since copy skips a null sheet; the mark sheet must
    // be present although no pixel is taken from it here.
    if (!marks || !icons)
        return;
    R3D_LockTexture(kPanelMarkSlot, 0);
    RBM* panel = R3D_LockTexture(kPanelSlot, 1);
    if (!panel)
        return;
    HUD_UpdatePens(gStatusPens, panel, kStatusColours);
    draw_speed(ship, bars, panel);
    draw_lasers(ship, bars, icons, panel);
    draw_shields(ship, bars, icons, panel);
    const int32_t now = SA_Now();
    copy(icons, panel, (gWarnings & (1u << kWarnMissile)) && now % 600 < 300 ? 80 : 92, 64, 32, 0, 12, 32);
    // Status 1 takes precedence over the door count.
    const int32_t door = gBayDoorStatus == 1 ? 32 : gBayDoorCount >= 1 ? 64 : 0;
    copy(large, panel, door, 192, 0, 32, 32, 32);
    if (HUD_PlayerShip()) {
        const int32_t display = gSystemBase ? gSystemBase->timeWarpDisplay : 0;
        // Displays 0 and 1 share the first picture and those above 11 use the last, which keeps
        // the index inside the 11 entries.
        const int32_t i = std::clamp(display - 1, 0, 10);
        copy(large, panel, kWarpU[i], kWarpV[i], 0, 0, 32, 32);
        if (gMissileType < 0 || gMissileType > 6)
            copy(icons, panel, 106, 106, 32, 32, 22, 22);
        else
            copy(icons, panel, 22 * kMissileIcon[gMissileType], 22, 32, 32, 22, 22);
        // Two digits are drawn, the tens and the ones from separate rows of the sheet: 7 appears
        // as 07, and 120 as 99.
        const int32_t n = std::clamp(gMissileCount, 0, 99);
        copy(icons, panel, (n / 10) * 11, 44, 32, 54, 11, 10);
        copy(icons, panel, (n % 10) * 11, 54, 43, 54, 11, 10);
    }
    R3D_LockTexture(kPanelSlot, 0);
}

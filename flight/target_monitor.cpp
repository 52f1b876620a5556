/*
 * Shows the current target's strength as a bar and its distance as text, and tells the scripts
 * when a hostile target crosses laser range. HUD_DrawTargetMonitor takes the strength from
 * HUD_TargetStrength and the range from monitor_distance, then picks the half and the pen from
 * relation and range. The bitmap is painted piecemeal, not redrawn as a whole, so gMonitorBlank
 * and gMonitorDistance remember what it shows, while gInLaserRange remembers which side of the
 * limit was last reported.
 */
#include "flight/target_monitor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine3d/services.h"
#include "flight/cockpit.h"
#include "flight/hud_pens.h"
#include "flight/warnings.h"
#include "script/services.h"
#include "world/services.h"

namespace {
// The values index both the colour table below and the pens made from it, so the two orders must
// match.
enum MonitorPen { FarHostile, FarOther, NearHostile, NearOther, Background };
constexpr HUDColour kMonitorColours[5]
    = {{143, 0, 0}, {52, 98, 143}, {207, 0, 0}, {88, 132, 207}, {0, 0, 17}};
constexpr int16_t kBarLeft[2] = {57, 121}; // hostile, other
constexpr int16_t kFieldLeft[2] = {1, 65};
constexpr int16_t kFieldWidth = 53;
constexpr int16_t kFieldTop = 50;
constexpr int16_t kFieldHeight = 12;
constexpr int16_t kBarTop = 2;
constexpr int16_t kBarHeight = 60;
constexpr int16_t kBarWidth = 5;
constexpr uint32_t kTextStyle = 1;

int64_t fix_round(int64_t a, int64_t b)
{
    return (a * b + 0x8000) >> 16;
}

// Adds up the shields directly inside the container. HUD_TargetStrength calls this for ships and
// other containers, and is called back here for the single shields.
HUDStrength shields_of(SAObject* container)
{
    HUDStrength total {0, 0};
    for (ListNode* node = SYS_FirstNode(SA_Contents(container)); node; node = SYS_NextNode(node)) {
        SAObject* o = SA_ObjectOf(node);
        if (o->mainType != SAC_SHIELD)
            continue;
        const HUDStrength s = HUD_TargetStrength(o);
        total.value += s.value;
        total.maximum += s.maximum;
    }
    return total;
}

// The distance of two instances: the components quartered below 0x6000, the root scaled back.
int64_t monitor_distance(const SAObject* a, const SAObject* b)
{
    int64_t d[3];
    // The subtraction is done in 64 bits, because two 32-bit positions can lie further apart than
    // 32 bits hold.
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<int64_t>(a->inst->worldPosition[k]) - b->inst->worldPosition[k];
    int64_t scale = 1;
    // With each component below 0x6000, the sum of squares stays under 1.82 thousand million and
    // fits the 32-bit root. A distance of 100000 along one axis is quartered twice to 6250, and
    // the root is multiplied by 16 again.
    while (std::llabs(d[0]) >= 0x6000 || std::llabs(d[1]) >= 0x6000 || std::llabs(d[2]) >= 0x6000) {
        for (int64_t& c : d)
            c /= 4;
        scale *= 4;
    }
    return static_cast<int64_t>(SYS_ISqrt(static_cast<uint32_t>(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])))
        * scale;
}

void fill(RBM* bitmap, int16_t x, int16_t y, int16_t w, int16_t h, int16_t pen)
{
    RBM_RectFill(bitmap, x, y, w, h, pen);
}

void notify(const char* name)
{
    SE_CallFunction(1, 0, 2100, name, 1, 0);
}
} // namespace

HUDStrength HUD_TargetStrength(SAObject* target)
{
    const SATypeRecord* type = SA_ObjectType(target);
    // The container test comes before the switch, so whatever SA_IsContainer accepts is measured
    // by its shields, whatever its class.
    if (target->mainType == SAC_SECTOR || target->mainType == SAC_SHIP || target->mainType == SAC_GATE
        || SA_IsContainer(target))
        return shields_of(target);
    switch (target->mainType) {
    case SAC_SHOT:
        // Value and maximum are equal, so such a target shows a full bar; the same holds for
        // planets, missiles and statics.
        return type ? HUDStrength {type->shot.damage, type->shot.damage} : HUDStrength {0, 0};
    case SAC_PLANET:
        return {10000000, 10000000};
    case SAC_SHIELD: {
        const SAShieldData* data = SA_ShieldData(target);
        const int64_t capacity = type ? type->shield.energyMax : 0;
        // The charge is a 16.16 fraction of the type's capacity. Without shield data the value is
        // 0 but the capacity still counts.
        return {data ? fix_round(data->charge, capacity) : 0, capacity};
    }
    case SAC_MISSILE:
        return type ? HUDStrength {type->missile.strength, type->missile.strength} : HUDStrength {0, 0};
    case SAC_STATIC:
        return {100000, 100000};
    case SAC_BEACON: {
        // Subtypes 3 and 4 get a maximum of 0, which the monitor draws as an empty bar.
        const int64_t v = target->subType == 3 || target->subType == 4 ? 0 : 100;
        return {v, v};
    }
    default:
        return {0, 0};
    }
}

void HUD_FormatDistance(char* text, int size, int32_t w, bool units)
{
    if (!units) {
        // The lower limits are exclusive except the top one: 1000 gives "1000 m", 10000 gives
        // "10.00 km", 12345 gives "12.3 km" and 100000 gives "100 km".
        if (w >= 100000)
            std::snprintf(text, static_cast<size_t>(size), "%d km", w / 1000);
        else if (w > 10000)
            std::snprintf(text, static_cast<size_t>(size), "%2.1f km", w * 0.001);
        else if (w > 1000)
            std::snprintf(text, static_cast<size_t>(size), "%1.2f km", w * 0.001);
        else
            std::snprintf(text, static_cast<size_t>(size), "%d m", w);
        return;
    }
    // World units step through K and M instead: 1500 gives "1.500 K" and 250000 gives "250.0 K".
    if (w >= 100000000)
        std::snprintf(text, static_cast<size_t>(size), "%d M", w / 1000000);
    else if (w >= 10000000)
        std::snprintf(text, static_cast<size_t>(size), "%3.1f M", w * 0.000001);
    else if (w >= 1000000)
        std::snprintf(text, static_cast<size_t>(size), "%1.3f M", w * 0.000001);
    else if (w >= 100000)
        std::snprintf(text, static_cast<size_t>(size), "%3.1f K", w * 0.001);
    else if (w > 10000)
        std::snprintf(text, static_cast<size_t>(size), "%2.2f K", w * 0.001);
    else if (w > 1000)
        std::snprintf(text, static_cast<size_t>(size), "%1.3f K", w * 0.001);
    else
        std::snprintf(text, static_cast<size_t>(size), "%d", w);
}

int32_t HUD_DrawTargetMonitor(SAObject* ship)
{
    const B3DScene* scene = HUD_CockpitScene();
    if (!scene || !(scene->flags & B3DSF_ENABLED))
        return 1;
    RBM* bitmap = R3D_LockTexture(kMonitorSlot, 1);
    if (!bitmap)
        return 0;
    HUD_UpdatePens(gMonitorPens, bitmap, kMonitorColours);
    const int16_t background = gMonitorPens.pens[Background];
    SAObject* target = gTarget;
    if (!target || !ship || !target->inst || !ship->inst) {
        // Both halves are erased once when the target goes; further frames without a target leave
        // the bitmap alone.
        if (!gMonitorBlank) {
            for (int half = 0; half < 2; ++half) {
                fill(bitmap, kBarLeft[half], kBarTop, kBarWidth, kBarHeight, background);
                fill(bitmap, kFieldLeft[half], kFieldTop, kFieldWidth, kFieldHeight, background);
            }
            gMonitorBlank = 1;
        }
        R3D_LockTexture(kMonitorSlot, 0);
        return 1;
    }
    HUDStrength strength = HUD_TargetStrength(target);
    const int64_t t = monitor_distance(ship, target);
    // Hostility from either side is enough.
    const bool hostile = SA_GetRelation(ship, target) == -1 || SA_GetRelation(target, ship) == -1;
    const bool near = t < kLaserRange;
    const int16_t pen
        = gMonitorPens.pens[near ? (hostile ? NearHostile : NearOther) : (hostile ? FarHostile : FarOther)];
    const int half = hostile ? 0 : 1;
    // Entering needs less than the range and leaving needs more, so a distance of exactly 200000
    // changes nothing. The flag follows every target, but the scripts hear about hostile ones
    // only.
    if (near && !gInLaserRange) {
        if (hostile)
            notify("NotifyIntoLaserRange");
        gInLaserRange = 1;
    } else if (t > kLaserRange && gInLaserRange) {
        if (hostile)
            notify("NotifyOutofLaserRange");
        gInLaserRange = 0;
    }
    const bool units = gObjectBase && (gObjectBase->baseFlags & SABF_UNITS);
    // 294 / 65536 turns world units into metres, so the laser range of 200000 reads as 897 m. The
    // cap keeps the result within 32 bits.
    const auto w = static_cast<int32_t>(std::min<int64_t>(units ? t : (t * 294 + 0x8000) >> 16, INT32_MAX));
    // The text is redrawn only when it is off by more than a thousandth: at 5000 the change must
    // exceed 5, while below 1000 any change counts.
    if (std::llabs(static_cast<int64_t>(gMonitorDistance) - w) > w / 1000) {
        char text[32];
        HUD_FormatDistance(text, sizeof text, w, units);
        fill(bitmap, kFieldLeft[half], kFieldTop, kFieldWidth, kFieldHeight, background);
        if (gFontOcr9_12)
            GUI_DrawTextBlock(gFontOcr9_12, bitmap, text, kFieldLeft[half], kFieldTop,
                static_cast<int16_t>(kFieldLeft[half] + kFieldWidth), pen, kTextStyle);
        gMonitorDistance = w;
    }
    strength.value = std::min(strength.value, strength.maximum);
    // A maximum of 1 avoids the division by zero, and the value, already cut to the old maximum,
    // ends as 0.
    if (strength.maximum <= 0)
        strength.maximum = 1;
    strength.value = std::clamp<int64_t>(strength.value, 0, strength.maximum);
    // The bar grows upwards from row 61. Half strength gives 30 rows: background in rows 2 to 31
    // and the pen in rows 32 to 61.
    const auto h = static_cast<int16_t>(strength.value * kBarHeight / strength.maximum);
    const int16_t bx = kBarLeft[half];
    if (h < kBarHeight)
        fill(bitmap, bx, kBarTop, kBarWidth, static_cast<int16_t>(kBarHeight - h), background);
    if (h > 0)
        fill(bitmap, bx, static_cast<int16_t>(62 - h), kBarWidth, h, pen);
    gMonitorBlank = 0;
    R3D_LockTexture(kMonitorSlot, 0);
    return 1;
}

#pragma once
// The two radar pictures of the cockpit: the scanner (texture slot 66), the sector's objects in the
// ship's own frame with range circles, an automatic zoom toward the nearest objects and the new target
// blinking; and the nav-map radar (texture slot 61), the top-down view at a fixed range.

#include <cstdint>

#include "system/services.h"

struct RBM;
struct SAObject;

constexpr int32_t kScannerSlot = 66;
constexpr int32_t kNavMapTextureSlot = 61;
constexpr int32_t kRadarBackgroundSlot = 158;
constexpr int kScannerDistances = 20;

// The scanner's distance list of the last frame: the smallest distances in ascending order (0 empty)
// and the number of insertions.
struct HUDDistanceList {
    int32_t entries[kScannerDistances];
    int32_t count;
};
extern HUDDistanceList gScannerDistances;

void HUD_DrawScanner(SAObject* ship);
void HUD_DrawNavMapRadar(SAObject* ship);
// A dotted ellipse of 16 (8 when small) two-pixel dots centred at (w / 2, h / 2), radii c * w and
// c * h / 2 (c a 16.16 fraction).
void HUD_DrawRangeCircle(RBM* bitmap, int32_t w, int32_t h, Fixed c, int16_t pen);
// Puts the distance into the list (ascending, the largest dropping out when full).
void HUD_InsertDistance(HUDDistanceList& list, int32_t d);
// The range goal after a frame's distances (the automatic zoom's choice).
int32_t HUD_ChooseRangeGoal(const HUDDistanceList& list, int32_t goal);

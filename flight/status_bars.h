#pragma once
// The status panel (texture slot 65): the speed bar with its desired-speed and boost marks, the laser and
// shield bars with their icons and lamps, the missile lamp, the time-warp and bay-door icons and the
// current missile with its count, copied together from the sprite sheets 46, 47 and 219; and the script
// events of the ship's energy state.

#include <cstdint>

struct SAObject;

constexpr int32_t kPanelSlot = 65;
constexpr int32_t kBarSheetSlot = 47;
constexpr int32_t kPanelMarkSlot = 57;

void HUD_DrawStatusBars(SAObject* ship);
// A quarter of the ship's maximum speed, at least 5000.
int32_t HUD_SpeedThreshold(SAObject* ship);
// The panel's reverse and forward speed bar: the columns [first, first + width) of the bar.
struct HUDSpeedBar {
    int32_t zero, first, width;
};
HUDSpeedBar HUD_SpeedBarColumns(int32_t maxSpeed, int32_t speed);

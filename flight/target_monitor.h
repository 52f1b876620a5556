#pragma once
// The target monitor (texture slot 56): the target's strength bar and its distance as text, in the left
// half for a hostile target and the right half for any other, coloured by relation and laser range; and
// the script events of entering and leaving laser range.

#include <cstdint>

struct SAObject;

constexpr int32_t kMonitorSlot = 56;
constexpr int32_t kLaserRange = 200000;

// 0 without the monitor bitmap, else 1 (also when the cockpit scene is missing or disabled and nothing
// is drawn).
int32_t HUD_DrawTargetMonitor(SAObject* ship);
// The object's strength and its maximum.
struct HUDStrength {
    int64_t value, maximum;
};
HUDStrength HUD_TargetStrength(SAObject* target);
// The distance text of the monitor for w metres (world units when `units`), into the buffer.
void HUD_FormatDistance(char* text, int size, int32_t w, bool units);

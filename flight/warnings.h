#pragma once
// The cockpit's warnings and notices: the warning mask with its switch sound, the four collision arrows
// toward the nearest object of the player ship's near list, the alert level with its alarms and the
// script event "NotifyAlert", and the ticker that scrolls the queued message lines through the band of
// the status panel.

#include <cstdint>

struct SAObject;

// Sets (on non-zero) or clears the warning bit; on with bit 15 keeps the bit's state. Mode 0 is silent,
// 1 sounds on every application, 2 on a change; mode with bit 15 applies even without a change. Bits
// outside 0..31 are ignored.
void HUD_SetWarning(int32_t bit, int32_t on, int32_t mode);
// The per-frame steps.
void HUD_UpdateCollisionWarning();
void HUD_UpdateAlert();
void HUD_UpdateTicker();

// Foe in either direction: the first party's view of the second, then the other way round.
bool HUD_IsHostile(SAObject* first, SAObject* second);
// max(|dx|, |dy|, |dz|) of the two objects' instances' world positions.
int32_t HUD_ChebyshevDistance(const SAObject* a, const SAObject* b);

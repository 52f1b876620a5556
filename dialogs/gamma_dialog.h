#pragma once
// The gamma dialog: one slider per colour channel shapes the display's gamma ramp, shown at once;
// OK keeps the ramp in the settings.

#include <cstdint>

#include "platform/os/os.h"

constexpr int32_t kGammaMinimum = 1;
constexpr int32_t kGammaMaximum = 30000;
constexpr int32_t kGammaPage = 1000;
constexpr int32_t kGammaStraight = 15000; // the position of the straight ramp
constexpr int32_t kGammaShownOffset = 17768; // the shown position is entry 127 minus this

// A channel's curve for a slider position p: entry k is 256 k + (p - 15000)(1 - ((k - 128) / 128)^2),
// truncated toward zero.
void DLG_GammaCurve(int32_t position, uint16_t channel[256]);
// The slider position a channel shows.
int32_t DLG_GammaPosition(const uint16_t channel[256]);
// Every button that ends it ends it with 1.
intptr_t DLG_GammaProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

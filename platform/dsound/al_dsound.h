#pragma once
// Controls of the OpenAL Soft sound device that tests and benchmarks use: the loopback device renders
// the mix into memory on request, so exact samples can be checked with no sound card.

#include <cstdint>

// While on, the OpenAL device opens as a loopback device: 16-bit stereo at the rate asked by open.
void PLAT_UseOpenAlLoopback(bool on);
// Mixes `frames` stereo frames of the open loopback device into `samples` (left, right, ...); false when
// the device is no loopback device.
bool PLAT_RenderOpenAlLoopback(int16_t* samples, uint32_t frames);

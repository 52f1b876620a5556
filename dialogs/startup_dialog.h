#pragma once
// The start-up dialog shown before the game opens its screen: whether the stored settings are used,
// whether the game runs in a window, and the compatibility mode for weak 3-D drivers.

#include <cstdint>

#include "platform/os/os.h"

// Direct3D flags the compatibility mode switches off: automatic quality control, multi-texturing and
// motion blur.
constexpr uint32_t kD3DAutoQuality = 0x800000;
constexpr uint32_t kD3DMultiTexture = 0x10000000;
constexpr uint32_t kD3DMotionBlur = 0x4000000;

intptr_t DLG_StartupProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The stored video flags' window bit ORed with the stored Direct3D flags' compatibility bit; a missing
// key or value gives 0.
uint32_t DLG_ReadWindowFlags();
// Copies the three check boxes into the settings record.
void DLG_ApplyStartupChoices(PlatWindow window);
// Runs the dialog directly, over a window of its own (the main window does not exist yet); answers 1
// for Start (the choices applied to the settings), 0 for Cancel; 1 with the settings unchanged when the
// dialog cannot be shown at all.
int32_t DLG_RunStartupDialog();

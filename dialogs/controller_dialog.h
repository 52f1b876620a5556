#pragma once
// The controller dialog: the joystick, the force-feedback strength, the dead zone and the stick and
// mouse steering options. Both buttons ask for the input to be opened again, which applies them.

#include <cstdint>

#include "platform/dinput/dinput.h"
#include "platform/os/os.h"

// The input option bits the dialog sets, in the settings and in the open input base.
constexpr uint32_t kControllerFlags = 0x70C000E0;
constexpr int32_t kDeadZoneMinimum = 5;
constexpr int32_t kDeadZoneMaximum = 50;
constexpr int32_t kDeadZonePage = 5;

// Enumeration callback: lists the joystick under its product name with a copy of its GUID. Answers
// true (go on).
bool DLG_AddJoystick(const uint8_t guid[kGuidBytes], const char* name, void* dialog);
// Moves the slider to the percentage and shows it as "%d%%".
void DLG_ShowDeadZone(int32_t percent);
// OK ends with 1, Cancel with 0.
intptr_t DLG_ControllerProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t DLG_OpenControllerDialog(PlatWindow owner);

#pragma once
// The input device on SDL2: keyboard and mouse from SDL's events, joysticks and their haptic effects (or
// rumble) through SDL's joystick and haptic subsystems.

#include "platform/dinput/dinput.h"

extern const PlatformDInput kSdlDInput;

// The DirectInput key code of an SDL scancode (both are positional), 0 for none.
int PLAT_DikOfScancode(int scancode);

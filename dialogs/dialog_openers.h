#pragma once
// Dialogs the window procedure opens from menu commands and the menu loop.

#include <cstdint>

void DLG_FlipToGDISurface();
void DLG_OpenGraphics();
void DLG_OpenSoundOptions();
void DLG_OpenControls();
// The in-game options menu, opened by the game's loops for the options-menu button; answers the
// dialog's result.
int32_t DLG_OpenOptionsMenu();

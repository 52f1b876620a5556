#pragma once
// Dialogs the window procedure opens from menu commands and the menu loop.

void DLG_FlipToGDISurface();
void DLG_OpenGraphics();
void DLG_OpenSoundOptions();
void DLG_OpenControls();

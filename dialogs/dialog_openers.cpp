#include "dialogs/dialog_openers.h"

// First form: the option dialogs come with the dialog machinery; the screen is always drawn by the game,
// so there is no desktop surface to flip to.
void DLG_FlipToGDISurface() { }
void DLG_OpenGraphics() { }
void DLG_OpenSoundOptions() { }
void DLG_OpenControls() { }
int32_t DLG_OpenOptionsMenu()
{
    return 0;
}

#include "dialogs/dialog_openers.h"

#include "dialogs/controls_dialog.h"
#include "dialogs/graphics_dialog.h"
#include "dialogs/sound_options_dialog.h"

// The screen is always drawn by the game, so there is no desktop surface to flip to.
void DLG_FlipToGDISurface() { }
void DLG_OpenGraphics()
{
    DLG_OpenGraphicsDialog(0);
}
void DLG_OpenSoundOptions()
{
    DLG_OpenSoundOptionsDialog(0);
}
void DLG_OpenControls()
{
    DLG_OpenControlsDialog(0);
}

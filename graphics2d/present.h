#pragma once
// The per-frame present of the screen.

// Presents the back bitmap and clears the 3-D viewports for the next frame.
void GUI_RefreshScreen();

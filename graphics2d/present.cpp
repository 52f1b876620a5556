#include "graphics2d/present.h"

// First form: nothing is drawn yet, so nothing is presented.
void GUI_RefreshScreen() { }

#include "graphics2d/pens.h"

// First form: the pens come with the bitmap record.
void GUI_InitPens() { }

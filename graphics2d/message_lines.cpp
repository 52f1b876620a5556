#include "graphics2d/message_lines.h"

// First form: no message line is queued yet.
void GUI_FreeMessageLines() { }

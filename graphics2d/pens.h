#pragma once
// The GUI palette and pens.

void GUI_InitPens();

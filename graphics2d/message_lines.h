#pragma once
// Cockpit message lines.

void GUI_FreeMessageLines();

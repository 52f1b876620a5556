#pragma once
// The start-up dialog shown before the game opens its screen.

#include <cstdint>

// Runs the dialog; 1 Start (its check boxes applied to the settings), 0 Cancel.
int32_t DLG_RunStartupDialog();

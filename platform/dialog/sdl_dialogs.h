#pragma once
// The real dialog device: Dear ImGui over SDL2 and OpenGL 3, drawn over the game's window (its last
// picture behind the dialog) or in a small window of its own before the game's window exists; and
// what integration tests need to look at it.

#include <cstdint>
#include <vector>

#include "platform/dialog/dialog_device.h"

extern const PlatformDialogs kSdlDialogs;

// For tests: after this many frames without an action the device closes the dialog as Esc does, and
// gives it up when it stays open (0, the default: no limit); the pixels of the last frame drawn
// (0xRRGGBB, rows top-down) are kept.
void PLAT_SetDialogFrameLimit(int32_t frames);
bool PLAT_LastDialogPixels(int32_t* width, int32_t* height, std::vector<uint32_t>* pixels);

#pragma once
// The personal logo dialog: one of five built-in logos chosen on a slider, or a picture of the player's
// own imported from a file (BMP, JPEG, GIF, TIFF, PNG, TGA or PCX) and resampled to 128 x 128. The
// choice becomes the logo picture and slot 160's texture when the dialog ends.

#include <cstdint>
#include <optional>

#include "platform/image/image.h"
#include "platform/os/os.h"

// The most bytes a picture file may have.
constexpr int64_t kMaxPictureFileBytes = 64 << 20;

// The loader of a file name: its last four characters, letter case ignored, against ".BMP", ".JPG",
// ".GIF", ".TIF", ".PNG", ".TGA" and ".PCX"; none for any other ending.
std::optional<PictureFormat> DLG_PictureFormatOf(const char* path);
// The picture of a file (a data file's name or any path) by its ending; false when it does not read.
bool DLG_LoadPicture(const char* path, RgbPicture* picture);
// The built-in logo file of an index 0..4: "images\logo01.jpg" .. "images\logo05.jpg".
const char* DLG_BuiltInLogoFile(int32_t index);

// Shows logo `index` (-1: the imported picture) in the preview, sets the controls to match and makes it
// gLogoIndex.
void DLG_ShowLogo(int32_t index);
// Both buttons end it with 1.
intptr_t DLG_LogoProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t DLG_OpenLogoDialog(PlatWindow owner);

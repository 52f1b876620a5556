#pragma once
// The player's personal logo: a 128 x 128 picture kept in memory (saved with the game) and written into
// the texture of slot 160 whenever the logo dialog ends and whenever the display opens again.

#include <cstdint>
#include <vector>

struct RBM;

constexpr int32_t kLogoSide = 128;
constexpr int32_t kLogoBytes = kLogoSide * kLogoSide * 3;
constexpr int32_t kLogoTextureSlot = 160;
constexpr int32_t kBuiltInLogos = 5;

// The logo picture: kLogoBytes of red, green, blue, row after row; empty when no logo was chosen (slot 160
// then shows its standard texture).
extern std::vector<uint8_t> gLogoPicture;
// 0..4 for a built-in logo, -1 for an imported picture; starts at 0 and is never stored.
extern int32_t gLogoIndex;

// Writes the logo picture into slot 160's texture and its mip levels, or loads the slot's standard
// texture when there is no logo.
void RBM_BuildLogoTexture();
// Fills the bitmap's top-left min(width, 128) x min(height, 128) pixels from the 128 x 128 picture, in
// the bitmap's 16-, 24- or 32-bit layout; 8-bit bitmaps stay as they are.
void DLG_FillLogoBitmap(const uint8_t* pixels, RBM* bitmap);

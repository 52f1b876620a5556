#pragma once
// The player's personal logo texture.

// Rebuilds the logo texture from the logo buffer.
void RBM_BuildLogoTexture();

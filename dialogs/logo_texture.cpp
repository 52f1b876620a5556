#include "dialogs/logo_texture.h"

// First form: there is no logo texture slot yet.
void RBM_BuildLogoTexture() { }

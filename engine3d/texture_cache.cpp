#include "engine3d/texture_cache.h"

// First form: the cache's pages are made on the 3-D device's texture surfaces; until the renderer builds
// them there is no entry to mark.
void R3D_MarkTextureCacheEmpty() { }

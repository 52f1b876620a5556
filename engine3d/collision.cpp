#include "engine3d/collision.h"

// First form: builds the body's oriented-box tree and destroys it again; no body gets a model yet, so
// there is none to destroy.
void B3D_BuildCollisionModel(B3DInstance*, int32_t) { }
void B3D_FreeCollisionModel(B3DCollisionModel*) { }

#pragma once
// What the game world gives the other subsystems: the object base with the SA_ library and the galaxy
// base with the GS_ library.
// Other folders include this header and none deeper.

#include "world/galaxy_base.h"
#include "world/object_base.h"

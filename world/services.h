#pragma once
// What the game world gives the other subsystems: the object base with the SA_ library, the objects'
// models made again after a device re-open, and the galaxy base with the GS_ library.
// Other folders include this header and none deeper.

#include "world/galaxy_base.h"
#include "world/object_base.h"
#include "world/object_models.h"

#pragma once
// What the game world gives the other subsystems: the object base with its objects, classes and type
// tables, their creation, placement and removal, relations and searches, laser fire and missile launch,
// the SA_ library, the cockpit displays its scripts set, the views and the player object, the objects'
// models made again after a device re-open, the galaxy base with the GS_ library, and the hooks through
// which the world reaches the cockpit; the steering kit, the motion pass, the movement integration and
// the world step.
//
// Other folders include this header and none deeper.

#include "world/cockpit_displays.h"
#include "world/cut_scenes.h"
#include "world/docking.h"
#include "world/galaxy_base.h"
#include "world/hangars.h"
#include "world/galaxy_map.h"
#include "world/hooks.h"
#include "world/laser_fire.h"
#include "world/missile_launch.h"
#include "world/motion_pass.h"
#include "world/movement.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_creation.h"
#include "world/object_kill.h"
#include "world/object_models.h"
#include "world/object_removal.h"
#include "world/placement.h"
#include "world/relations.h"
#include "world/sa_library.h"
#include "world/stations.h"
#include "world/steering.h"
#include "world/strength.h"
#include "world/texture_drawing.h"
#include "world/views.h"
#include "world/world_constants.h"
#include "world/world_step.h"

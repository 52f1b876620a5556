#pragma once
// What the 3-D engine gives the other subsystems: its base and the B3D_ library, instances, lights and
// cameras, scenes and the scene slots of the views, tree operations and text instances, bodies,
// keyframe jobs, takes and cuts, the Direct3D device with meshes, materials and texture slots, collision
// models, timed effects and the dust field, and the hooks through which the engine reaches the layers
// above.
// Other folders include this header and none deeper.

#include "engine3d/b3d_base.h"
#include "engine3d/b3d_library.h"
#include "engine3d/bodies.h"
#include "engine3d/collision.h"
#include "engine3d/cut_files.h"
#include "engine3d/direction_angles.h"
#include "engine3d/hooks.h"
#include "engine3d/instance_tree.h"
#include "engine3d/instances.h"
#include "engine3d/jobs.h"
#include "engine3d/lens_flares.h"
#include "engine3d/materials.h"
#include "engine3d/meshes.h"
#include "engine3d/quality_control.h"
#include "engine3d/quaternions.h"
#include "engine3d/r3d_device.h"
#include "engine3d/renderer.h"
#include "engine3d/scene.h"
#include "engine3d/scene_slots.h"
#include "engine3d/takes.h"
#include "engine3d/text_fields.h"
#include "engine3d/text_instances.h"
#include "engine3d/texture_cache.h"
#include "engine3d/texture_effects.h"
#include "engine3d/texture_slots.h"
#include "engine3d/timed_effects.h"

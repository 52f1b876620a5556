#pragma once
// What the 3-D engine gives the other subsystems: its base and the B3D_ library, scenes and the scene
// slots of the views, the Direct3D device, texture slots and timed effects.
// Other folders include this header and none deeper.

#include "engine3d/b3d_base.h"
#include "engine3d/cut_files.h"
#include "engine3d/quaternions.h"
#include "engine3d/r3d_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_slots.h"
#include "engine3d/text_fields.h"
#include "engine3d/texture_slots.h"
#include "engine3d/timed_effects.h"

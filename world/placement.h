#pragma once
// Putting objects into the world and moving them there directly, without flying: entering and leaving a
// sector with the instances joining and leaving its scene, position, rotation, light colour and count,
// free ("safe") places near an object or a point, the place in a container's bay, and the ring test.

#include <cstdint>

#include "system/services.h"

struct SAObject;

// Moves the object into the sector's contents and, while the world is shown, its instance (with the
// object's light) into the sector's scene; nothing when it is there already.
void SA_StartObject(SAObject* sector, SAObject* object);
// Takes the object out of its container and scene to the end of the base's top-level list.
void SA_LeaveObject(SAObject* object);
void SA_SetPos(SAObject* object, Fixed x, Fixed y, Fixed z);
void SA_SetRot(SAObject* object, int32_t alpha, int32_t beta, int32_t gamma);
void SA_SetLight(SAObject* object, int16_t red, int16_t green, int16_t blue);
void SA_SetCount(SAObject* object, int32_t count);
// Faces the object out of the container's docking bay, one eighth of its size before the bay's point;
// nothing without a bay.
void SA_SetToHangarPos(SAObject* object, SAObject* container);
// 0 outside the ring's size, else 1 before its plane and -1 on or behind it.
int32_t SA_CheckRing(SAObject* object, SAObject* ring);
// 1 when no object of the sector (the object itself included) lies within radius + twice the object's
// size of the point (dx, dy, dz) in the object's own frame; 0 outside a sector.
int32_t SA_IsSafePos(SAObject* object, Fixed dx, Fixed dy, Fixed dz, int32_t radius);
// A free random place around the other object (or the origin); 1 found, 0 after ten tries, the object
// then at the last try.
int32_t SA_PlaceSafeNear(SAObject* object, SAObject* near);
// The point when it is free, else a free random place around it; 1 found, 0 after ten tries.
int32_t SA_PlaceSafeAt(SAObject* object, Fixed x, Fixed y, Fixed z);

#pragma once
// The collision pass, first of the world step's passes for a sector: every pair of the sector's
// objects is compared once a frame; touching objects go to the collision response, the player's ship
// near a planet gets the planet warning, a ship in docking position at a friendly container gets
// "CanLand" and one passing through a gate "CanWarp" (either ends the pass for the player's ship), and
// ships on a collision course get "CollisionWarn" at the end of the pass. An object takes part from its
// second frame on (the pass clears SAF_NEW).

#include <cstdint>

struct SAObject;

void SA_DetectCollisions(SAObject* sector);

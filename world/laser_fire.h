#pragma once
// Laser fire: every laser of a ship that has recharged and has the energy makes one shot at its mount,
// aimed where the target will be when the shot arrives, and started in the ship's sector. The lasers
// take turns across calls.

#include <cstdint>

struct SAObject;

// Fires the ship's ready lasers once, at the target or straight ahead (null target).
void SA_FireOnObject(SAObject* ship, SAObject* target);

// Shots fired near the player's ship so far; every so many of them carry a light, by the detail level.
extern uint32_t gNearShotCount;

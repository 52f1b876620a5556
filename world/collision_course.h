#pragma once
// The collision-course test: whether another object lies in a cone around a ship's forward direction
// whose half-angle grows with the two sizes and shrinks with the distance. The collision pass collects
// the objects found in the ship's threat list (at most five a frame) and flags the ship.

#include <cstdint>

struct SAObject;

// Adds the object to the ship's threats and flags the ship collided and to be warned when the ship
// heeds it and it lies on the ship's course; a ship already avoiding counts every avoidable object
// within four times the summed sizes plus 50,000. `distance` is the pass's Euclidean distance.
void SA_CheckCollisionCourse(SAObject* ship, SAObject* other, int32_t distance);
// 1 when the object lies on the ship's collision course, else 0.
int32_t SA_IsOnCollisionCourse(SAObject* ship, SAObject* other, int32_t distance);

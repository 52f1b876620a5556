#pragma once
// The steering kit shared by the course handlers, the collision code and the script functions: turning
// an object toward a point by its remaining turn angles, a clamped linear ramp, cheap distances, vector
// normalisation in 16.16, the speed, acceleration and step getters with a ship's upgrades, a container
// search and the answer to a waiting script. Nothing here keeps state.

#include <cstdint>

#include "system/services.h"
#include "world/object_base.h"

// Sets the remaining turn angles toward the point by the manoeuvre the type's turn steps suit: a type
// that rolls at least as fast as its slower turning axis banks into the turn.
void SA_TurnToPoint(SAObject* object, const Fixed point[3]);
// Yaw, then pitch once the point lies within a quarter turn; a point within 100 units in every axis
// clears the turn.
void SA_TurnYawPitch(SAObject* object, const Fixed point[3]);
// Roll the point into the nearer side, then yaw; a point within 100 units changes nothing.
void SA_TurnRollYaw(SAObject* object, const Fixed point[3]);
// Roll the point above or below, then pitch; a point within 100 units changes nothing.
void SA_TurnRollPitch(SAObject* object, const Fixed point[3]);

// From `from` at `lo` to `to` at `hi`, linear between, clamped outside; the midpoint when lo = hi.
int32_t SA_Ramp(int32_t lo, int32_t hi, int32_t from, int32_t to, int32_t value);
// The largest magnitude of the three, up to 0x7fffffff (INT32_MIN counts as 0x7fffffff).
int32_t SA_MaxNorm(int32_t a, int32_t b, int32_t c);
// The largest magnitude of the coordinate differences, taken in 64 bits, up to 0x7fffffff.
int32_t SA_MaxNormDistance(const Fixed a[3], const Fixed b[3]);
// Scales the vector to length 1.0; a zero vector stays.
void SA_VecNormalize(Fixed v[3]);
// Scales the vector to the length; a zero vector stays.
void SA_VecScaleTo(Fixed v[3], Fixed length);
// The row vector (a, b, e) times the matrix.
void SA_VecMulMatRows(Fixed a, Fixed b, Fixed e, Fixed* r1, Fixed* r2, Fixed* r3, const Fixed m[9]);

// The type's maximum speed, times (1.0 + extraSpeed) for a ship.
Fixed SA_GetMaxSpeed(SAObject* object);
// Ships (with their extra speed) and missiles by type, a camera object 40000, anything else 0.
Fixed SA_GetAcceleration(SAObject* object);
// The type's pitch, yaw and roll steps, each times (1.0 + extraRotSpeed) for a ship.
Fixed SA_GetStepX(SAObject* object);
Fixed SA_GetStepY(SAObject* object);
Fixed SA_GetStepZ(SAObject* object);
// Whether the object's container is a sector object.
bool SA_IsInSector(const SAObject* object);
// The first object after `start` (or from the first of the contents when null) that the predicate
// accepts; null at the end or for a null container.
SAObject* SA_FindInContainer(SAObject* container, bool (*predicate)(const SAObject*), SAObject* start);
// Answers a script waiting on the object with the value and clears the wait.
void SA_StopObject(SAObject* object, int32_t value);

// The square root of a 64-bit number, rounded down.
uint32_t SA_ISqrt64(uint64_t n);

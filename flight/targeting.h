#pragma once
// The targeting computer: the lock state machine with its target, the cross-hair and the four corner
// cursors that close in on a target while it locks and frame it once locked, the nearest-hostile search,
// and the two tracking triangles that point from the view's centre toward the target.

#include <cstdint>

struct SAObject;

// Moves the lock state machine: 0 off, 1 search under the cross-hair, 2 lock onto the object, 3 locked
// on the object, 4 search the nearest hostile. States 2 and 3 without an object change nothing.
void HUD_SetTargetLock(int32_t state, SAObject* object);
// The target, or none.
SAObject* HUD_TrackedTarget();
// The per-frame steps.
void HUD_UpdateTargetCursor();
void HUD_UpdateTrackingTriangles();
// The nearest hostile object of the current sector within 1,500,000, or none.
SAObject* HUD_FindNearestHostile();

// The 16-bit angle of the vector (a, b), measured from the direction of positive a toward positive b;
// 0 for the zero vector.
int32_t HUD_VectorAngle(int64_t a, int64_t b);

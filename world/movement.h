#pragma once
// Movement integration: once per frame and sector, every object of the sector advances its rotation
// angles (time-optimally toward the remaining angles while it steers), gets its velocity from its speed
// and forward direction, moves by velocity plus glide, lets the glide decay and counts the player's
// distance; while the world is shown it also lays the smoke trails near the camera and keeps the
// instance's engine sound volume and the size of the engine glows.

#include <cstdint>

#include "system/services.h"

struct SAObject;

// Instance flag of a ship's child instances that are engine glows.
constexpr uint32_t kInstEngineGlow = 0x800;
// The player's flown distance counts in units of this many world units.
constexpr int32_t kDistanceUnit = 222000;
// A glide fades out over this many milliseconds.
constexpr int32_t kGlideFadeMs = 5000;

// Moves every object of the sector object's contents by one frame of the frame delay.
void SA_IntegrateMovement(SAObject* sector);
// One frame of a time-optimal turn of `remaining` (> 0) at speed v with the limit c, which is both the
// largest speed and the acceleration per second: it accelerates, cruises and brakes so as to stop at the
// remaining angle. Gives the new speed and the distance travelled in the frame of dt ms.
void SA_ComputeTravel(
    int32_t remaining, int32_t v, int32_t c, int32_t* newSpeed, int32_t* travelled, int32_t dt);
// The frame delay of the world step in ms (the flight loop keeps it at most 1000; 0 without a system base).
int32_t SA_FrameDelay();

#pragma once
// Docking with containers (stations, carriers, gates) and leaving their bays: the tests the docking
// commands share, and the handlers of those commands for the motion pass. A ship flies to an approach
// point before the container, then into its dock point; the script that gave the commands moves it into
// the container. While an approach runs, the container carries SAF_APPROACHED for the stations pass.

#include <cstdint>

#include "world/motion_pass.h"

struct SAObject;
struct B3DInstance;

// 0 too far, 1 in the approach zone, 2 in docking position, 3 passing through a gate; `distance` is the
// caller's measure between ship and container.
int16_t SA_IsInApproach(SAObject* ship, SAObject* container, int32_t distance);
// 1 while a large ship (kinds 5, 6, 7) launches from the container, else 0. An object that cannot hold
// ships raises the script error and counts as blocked.
int16_t SA_IsDockingBlocked(SAObject* container);
// The container's docking-bay child instance, or null.
B3DInstance* SA_FindDockingBay(SAObject* container);
// The handlers of the docking, landing and clearing commands.
void SA_AddDockingCourses(SACourseHandler courses[]);

#pragma once
// Explosion effects and smoke instances that live for a set time.

#include "system/services.h"

extern ListHead gTimedEffects;
extern ListHead gTimedInstances;

// Frees every node of both lists with its instance (and a timed instance's name).
void B3D_EmptyTimedLists();

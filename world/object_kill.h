#pragma once
// Killing an object: it is flagged dead and freed at the end of the world step.

#include <cstdint>

struct SAObject;

// Flags the object dead; the killer and the kill mode are for the destruction effects.
void SA_KillObject(SAObject* object, int32_t mode, SAObject* killer);

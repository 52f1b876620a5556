#pragma once
// The world step: one frame of the simulated world over the four sector slots. Phase 1, while the
// world runs, takes each present slot in turn through its passes; phase 2, on every call, moves the
// objects of each slot, frees those flagged dead and ends a finished take. Death is deferred: an object
// killed in phase 1 is still moved in phase 2 and freed at the end of the same frame.

struct SAObject;

void SA_WorldStep();
// Whether the sector's take has finished: no scene, or nothing of its scene (camera included) still
// runs a job.
bool SA_TakeFinished(SAObject* sector);

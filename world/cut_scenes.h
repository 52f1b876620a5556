#pragma once
// Cut scenes from scripts: loading a cut and placing its origin in the world, freeing it, playing a whole
// take in a sector slot (actors, lights and the camera on the cut's rows, the calling script waiting
// until every row has ended), and dropping all bodies to load again what the world still shows.

#include <cstdint>

struct SAObject;

// The row id that shows the player's own ship.
constexpr int32_t kPlayerShipRow = 124;

// Fills the sector's scene with the take of the cut: 1 when a job of the take still runs after the start,
// else 0 (also when the cut does not load or the sector has no scene).
int32_t SA_StartTake(SAObject* sector, int32_t cut);
// Frees every body and loads again what the enabled scenes and the world's objects show; the time spent
// does not count as a frame delay.
void SA_FreeAllBodies();

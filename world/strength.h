#pragma once
// The laser and shield values of objects, by which scripts judge opponents: what shots and missiles carry,
// what the equipment in a carrier's contents holds now and at most, and the setters that fill a carrier's
// lasers or shields evenly. A carrier of equipment is a ship, a sector, a gate or any container.

#include <cstdint>

struct SAObject;

// Whether the object sums the lasers and shields of its contents.
bool SA_IsEquipmentCarrier(const SAObject* object);
// The laser part: a shot's damage, a missile's strength, a carrier's charged laser energy; else 0.
int32_t SA_GetLaser(SAObject* object);
// The same with the lasers full.
int32_t SA_GetMaxLaser(SAObject* object);
// The shield part: a shot's damage, a missile's strength, fixed values of planets, static objects and
// beacons, a shield's or a carrier's charged shield energy; else 0.
int32_t SA_GetShield(SAObject* object);
// The shield part with the shields full, and the capacity of wares by their count.
int32_t SA_GetMaxShield(SAObject* object);
// Laser part plus shield part.
int32_t SA_GetStrength(SAObject* object);
// Fill every laser (shield) of a carrier to the same part of the value over their summed maximum energy;
// the value is lowered to that maximum. Answer the value set, 0 without such equipment.
int32_t SA_SetLaser(SAObject* object, int32_t value);
int32_t SA_SetShield(SAObject* object, int32_t value);

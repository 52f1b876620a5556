#pragma once
// The one factory of game objects: the record, its class data with their starting values, its 3-D
// instance with body, collision model and sub-instances, its lights, name and id.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;
struct SAObject;

// Instance flags the world sets on the instances of its objects.
constexpr uint32_t kInstNoCollisionModel = 0x4000;
constexpr uint32_t kInstSubInstance = 0x8000;
constexpr uint32_t kInstSunOrPlayer = 0x100000;
constexpr uint32_t kInstWorldPointLight = 0x400000;
constexpr uint32_t kInstSunLight = 0x800000;
constexpr uint32_t kInstLaserShot = 0x2000000;
// Sub-instance marks (B3DInstance::worldMarks).
constexpr int16_t kMarkSubInstance = 1;
constexpr int16_t kMarkDockingBay = 4;

// A new object in the base's list, not yet in any sector; null for class 2, a class above 20, a subtype
// outside its table (sector objects: outside 0..3), or when memory or ids ran out. Nothing stays
// allocated on failure.
SAObject* SA_AllocObject(int16_t mainType, int16_t subType);
// The same, for the front end.
SAObject* SA_NewObject(int16_t mainType, int16_t subType);
// The sub-instances that the type's cut places on planets, stations, ships and gates.
void SA_BuildSubInstances(SAObject* object);
// A world point light of the colour with the range and the name (the lights of planets and shots), or null
// when none can be made.
B3DInstance* SA_MakePointLight(int32_t red, int32_t green, int32_t blue, Fixed range, const char* name);

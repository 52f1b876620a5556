#pragma once
// Explosions, hit flashes, debris and smoke: short-lived instances that belong to no game object. Each
// recipe enters its instances into the scene of the object's instance and hangs a node for each into the
// 3-D engine's timed-effect list or smoke list, whose per-frame pass moves, sizes and finally frees them.

#include <cstdint>

#include "system/services.h"

struct SAObject;
struct B3DScene;
struct TimedEffect;

// The bodies and cuts of the recipes.
constexpr int32_t kLargeExplosionBody = 340;
constexpr int32_t kSecondExplosionBody = 50;
constexpr int32_t kExplosionRingBody = 144;
constexpr int32_t kSmallExplosionBody = 116;
constexpr int32_t kShieldFlashBody = 109;
constexpr int32_t kEngineSmokeBody = 100;
constexpr int32_t kShotSmokeBody = 107;
constexpr int32_t kDebrisSceneBody = 505;
inline constexpr int32_t kDebrisBodies[] = {116, 337, 338, 339, 340};
constexpr int32_t kStationDebrisCut = 2104;

// The destruction explosion: a flash, one flare per part of the body's first detail group (farther parts
// later), a second flash, a growing ring and the body itself for a second. 1 made, 0 when the object's
// instance is in no scene.
int32_t SA_ExplodeObject(SAObject* object);
// The flying debris of a destroyed station or ship: the explosion cut of its kind played by pieces under
// one main instance. 1 made, 0 for other classes, no scene, or the player's ship seen from the cockpit.
int32_t SA_ExplodeScene(SAObject* object);
// The flash and sparks of a hit at the smaller of the two objects, with the shield's flash when the third
// object is a shield of explosion kind 1. 1 made, 0 when nothing is shown.
int32_t SA_ShowHitEffect(SAObject* hit, SAObject* hitter, SAObject* shield);
// An explosion of the body at the position, a quarter of the size, for four seconds; null without memory.
TimedEffect* SA_PlaceExplosionEffect(B3DScene* scene, int32_t body, const Fixed position[3], Fixed size);
// The smoke trail of a ship, missile or laser shot by the distance flown since its last puff. 1 for an
// object of a smoking kind, else 0.
int32_t SA_EmitSmoke(SAObject* object);

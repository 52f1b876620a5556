#pragma once
// Killing an object: it explodes (unless it is a laser shot or removed silently), is flagged dead for the
// world step to free at the end of the frame, and every reference to it is cleared.

#include <cstdint>

struct SAObject;

// Kill modes (16-bit): by a laser shot, by contact, expired, by a missile; 17 and 18 remove silently.
constexpr int32_t kKillByShot = 2;
constexpr int32_t kKillByContact = 3;
constexpr int32_t kKillExpired = 4;
constexpr int32_t kKillByMissile = 5;
constexpr int32_t kKillSilent = 17;
constexpr int32_t kKillSilent2 = 18;

// Kills the object; killing a dead object raises the script error and does nothing else. The killer is
// for the scripts only.
void SA_KillObject(SAObject* object, int32_t mode, SAObject* killer);
// The explosion sound of the object by its size (a missile's by its type), heard from the camera of the
// object's scene.
void SA_PlayExplosionSound(SAObject* object);
// That sound: 920 above an instance size of 100,000, 918 up to 20,000, 919 between; 0 for none.
int32_t SA_ExplosionSound(SAObject* object);

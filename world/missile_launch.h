#pragma once
// Missile launch: a missile leaves its shooter forwards (or backwards at a target behind a rear
// launcher), armed, with its type's body, and is started in the shooter's sector; the shooter and the
// target hear of it, and the player is warned of a missile on the way.

#include <cstdint>

#include "world/cockpit_displays.h" // gMissileType and gMissileCount, the current missile and those left

struct SAObject;

// Whether a shooter launches at the target backwards: only a rear launcher, at a target behind it.
bool SA_LaunchesBackwards(const SAObject* shooter, const SAObject* target);
// Launches a missile of the type from the shooter at the target. Answers the missile, or null when none
// could be made or the scripts told of it freed it again; `launched` tells whether one was made.
SAObject* SA_ShootMissileOnObject(
    SAObject* shooter, SAObject* target, bool backwards, int16_t missileType, bool* launched = nullptr);
// The player's side of a launch: the launch heard at the shooter and, for a missile at the player's
// ship, the cockpit's missile warning and "NotifyMissileAlert".
void SA_NotifyMissileAlert(SAObject* missile);
void SA_SetCurrentMissile(int16_t type, int32_t value);

#pragma once
// Friend and foe from group masks and their setters, the nearest enemy, the ships' obstacle test, the
// next and previous target of the flight controls, and the searches by class and subtype in the player's
// sector.

#include <cstdint>

#include "system/services.h"

struct SAObject;

// 1 friend, -1 foe, 0 neutral: the owner's opinion of the member's group (one-sided).
int32_t SA_GetRelation(SAObject* a, SAObject* b);
// 1 when the ship steers around the other object.
int32_t SA_ShouldAvoid(SAObject* ship, SAObject* other);
// The object to target next (upward) or before (downward), or null.
SAObject* SA_FindNextTarget(SAObject* viewer, SAObject* current, bool upward);
// The nearest foe of the object in its sector, nearer than the bound, that is no shot; the earlier in the
// sector's list on a tie; null outside a sector.
SAObject* SA_FindNearestEnemy(SAObject* object, int32_t bound);
// The same among the foes whose strength lies strictly between the two values.
SAObject* SA_FindNearestEnemyByStrength(
    SAObject* object, int32_t minStrength, int32_t maxStrength, int32_t bound);
// The owner's opinion of the group: foe (negative), friend (positive) or neutral (0). Only planets,
// stations and ships hold opinions; another object raises the script error. The player's ship and an
// object's own group are always neutral; making them foes raises the script error.
void SA_SetGroupRelation(SAObject* object, int32_t group, int16_t relation);
// The opinion of a about b's group.
void SA_SetRelation(SAObject* a, SAObject* b, int16_t relation);
// The object's group. A class 6 station joining group 9 shows that group's markings.
void SA_SetGroup(SAObject* object, uint16_t group);
// The first object of the class (and subtype) in sector slot 0 after `after`, or null.
SAObject* SA_FindObjectType(int32_t mainType, SAObject* after);
SAObject* SA_FindObjectSubTypeNext(int32_t mainType, int32_t subType, SAObject* after);
// The same inside one container's contents.
SAObject* SA_FindInContainer(
    SAObject* container, int32_t mainType, int32_t subType, bool bySubType, SAObject* after);
// The distance of two points: the differences are quartered until each lies within -0x5fff..0x5fff, and
// the integer square root of their squares is scaled back; 0x7fffffff when it does not fit.
int32_t SA_ScaledDistance(const Fixed a[3], const Fixed b[3]);
// The distance of the two instances' world positions; 0 when either has no instance.
int32_t SA_ObjectDistance(const SAObject* a, const SAObject* b);

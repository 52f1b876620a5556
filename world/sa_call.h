#pragma once
// One call of the SA_ library as its rows see it: the caller pair, the arguments and the ways to answer.

#include <cstdint>

#include "script/services.h"

struct SAObject;

struct SACall {
    int32_t slot;
    int32_t handle;
    int32_t count;
    int32_t* args;
    bool answered = false;

    // Whether argument k (1 = the first) was given.
    bool has(int32_t k) const { return k <= count; }
    // Argument k; a missing one reads 0 and raises the script error.
    int32_t arg(int32_t k) const;
    int16_t s16(int32_t k) const { return static_cast<int16_t>(arg(k)); }
    uint16_t u16(int32_t k) const { return static_cast<uint16_t>(arg(k)); }
    // An optional argument, or its default when the count says it is absent.
    int32_t optional(int32_t k, int32_t fallback) const { return has(k) ? arg(k) : fallback; }
    // The object named by argument k; an unknown id raises the script error and gives null.
    SAObject* object(int32_t k) const;
    // The answer at once.
    void reply(int32_t value);
    // Keeps the caller waiting on the object. A caller that already waited there is answered 3 first, so
    // that no task waits for good.
    void wait(SAObject* object);
};

// The script error of a bad argument, with the running script's position.
void SA_ScriptError();

// A row of the table: it answers through the call, at once or later.
using SARow = void (*)(SACall& call);

// The rows of each group, by function index; null where the group has none.
void SA_AddObjectRows(SARow rows[]);
void SA_AddQueryRows(SARow rows[]);
void SA_AddTypeRows(SARow rows[]);
void SA_AddCourseRows(SARow rows[]);
void SA_AddCockpitRows(SARow rows[]);
void SA_AddMotionRows(SARow rows[]);
void SA_AddDockingRows(SARow rows[]);
void SA_AddPlacementRows(SARow rows[]);
void SA_AddWeaponRows(SARow rows[]);
void SA_AddStrengthRows(SARow rows[]);
void SA_AddHangarRows(SARow rows[]);
void SA_AddScreenRows(SARow rows[]); // views, textures, cuts and the galaxy map
void SA_AddCombatRows(SARow rows[]);

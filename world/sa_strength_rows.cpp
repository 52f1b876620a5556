// The SA_ rows of the enemy searches, the laser and shield values and the relations between objects and
// groups.

#include "world/object_base.h"
#include "world/relations.h"
#include "world/sa_call.h"
#include "world/strength.h"

namespace {
// Script access to enemy searches, laser and shield values, and relations. Rows resolve their
// objects, then leave the work to the relation and strength functions, which are not called with a
// null object. Two templates cover the plain value rows, with the function to call chosen in
// SA_AddStrengthRows.
constexpr int32_t kNoBound = 0x7fffffff;

int32_t id_of(const SAObject* object)
{
    return object ? object->id : 0;
}

// Without a second argument the bound is the largest int32_t, so the search is practically
// unlimited.
void find_nearest_enemy(SACall& c)
{
    SAObject* object = c.object(1);
    const int32_t bound = c.optional(2, kNoBound);
    c.reply(object ? id_of(SA_FindNearestEnemy(object, bound)) : 0);
}

// The strength limits lo and hi are required; only the bound after them may be left out.
void find_nearest_enemy_by_strength(SACall& c)
{
    SAObject* object = c.object(1);
    const int32_t lo = c.arg(2);
    const int32_t hi = c.arg(3);
    const int32_t bound = c.optional(4, kNoBound);
    c.reply(object ? id_of(SA_FindNearestEnemyByStrength(object, lo, hi, bound)) : 0);
}

template<int32_t (*Getter)(SAObject*)> void get_value(SACall& c)
{
    SAObject* object = c.object(1);
    c.reply(object ? Getter(object) : 0);
}

// Answers what the setter returns, which need not be the value passed in.
template<int32_t (*Setter)(SAObject*, int32_t)> void set_value(SACall& c)
{
    SAObject* object = c.object(1);
    const int32_t value = c.arg(2);
    c.reply(object ? Setter(object, value) : 0);
}

// The order of the two objects is passed on unchanged, and the relation is read as a signed 16-bit
// value.
void set_relation(SACall& c)
{
    SAObject* a = c.object(1);
    SAObject* b = c.object(2);
    const int16_t relation = c.s16(3);
    if (a && b)
        SA_SetRelation(a, b, relation);
    c.reply(0);
}

// The group is read here as a full 32-bit number, while set_group reads an unsigned 16-bit one.
void set_group_relation(SACall& c)
{
    SAObject* object = c.object(1);
    const int32_t group = c.arg(2);
    const int16_t relation = c.s16(3);
    if (object)
        SA_SetGroupRelation(object, group, relation);
    c.reply(0);
}

void set_group(SACall& c)
{
    SAObject* object = c.object(1);
    const uint16_t group = c.u16(2);
    if (object)
        SA_SetGroup(object, group);
    c.reply(0);
}
} // namespace

void SA_AddStrengthRows(SARow rows[])
{
    rows[13] = find_nearest_enemy;
    rows[14] = find_nearest_enemy_by_strength;
    rows[55] = set_relation;
    rows[56] = set_group_relation;
    rows[57] = set_group;
    rows[93] = get_value<SA_GetShield>;
    rows[94] = get_value<SA_GetMaxShield>;
    rows[95] = set_value<SA_SetShield>;
    rows[97] = get_value<SA_GetLaser>;
    rows[98] = get_value<SA_GetMaxLaser>;
    rows[99] = set_value<SA_SetLaser>;
    rows[100] = get_value<SA_GetStrength>;
}

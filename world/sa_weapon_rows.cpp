// The SA_ rows of the weapons: laser fire.

#include "world/laser_fire.h"
#include "world/sa_call.h"

namespace {
// Both ids must name objects.
void fire_on_object(SACall& c)
{
    SAObject* ship = c.object(1);
    SAObject* target = c.object(2);
    if (!ship || !target) {
        c.reply(0);
        return;
    }
    SA_FireOnObject(ship, target);
    c.reply(1);
}
} // namespace

void SA_AddWeaponRows(SARow rows[])
{
    rows[19] = fire_on_object;
}

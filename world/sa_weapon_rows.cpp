// The SA_ rows of the weapons: laser fire and missile launch.

#include "world/laser_fire.h"
#include "world/missile_launch.h"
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

// 1 launched, 4 when no missile could be made (an unknown type among others).
void shoot_missile(SACall& c)
{
    SAObject* shooter = c.object(1);
    SAObject* target = c.object(2);
    if (!shooter || !target) {
        c.reply(0);
        return;
    }
    const auto type = static_cast<int16_t>(c.optional(3, -1));
    bool launched = false;
    SA_ShootMissileOnObject(shooter, target, SA_LaunchesBackwards(shooter, target), type, &launched);
    c.reply(launched ? 1 : 4);
}

void set_current_missile(SACall& c)
{
    SA_SetCurrentMissile(c.s16(1), c.arg(2));
    c.reply(0);
}
} // namespace

void SA_AddWeaponRows(SARow rows[])
{
    rows[19] = fire_on_object;
    rows[22] = shoot_missile;
    rows[23] = set_current_missile;
}

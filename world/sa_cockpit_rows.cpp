// The SA_ rows that switch and fill the cockpit's displays.

#include "world/cockpit_displays.h"
#include "world/object_base.h"
#include "world/sa_call.h"

namespace {
void set_bay_door_content(SACall& c)
{
    gBayDoorContent[0] = c.s16(1);
    gBayDoorContent[1] = c.s16(2);
    gBayDoorCount = c.arg(3);
    c.reply(0);
}

// A player's ship with open bay doors counts as unshielded.
void set_bay_door_status(SACall& c)
{
    gBayDoorStatus = c.arg(1);
    if (SAObject* ship = gObjectBase ? gObjectBase->playerShip : nullptr) {
        if (gBayDoorStatus)
            ship->flags |= SAF_BAYDOOR;
        else
            ship->flags &= ~SAF_BAYDOOR;
    }
    c.reply(0);
}

void set_grid(SACall& c)
{
    gGridOn = c.arg(1);
    c.reply(0);
}

void get_grid(SACall& c)
{
    c.reply(gGridOn);
}
} // namespace

void SA_AddCockpitRows(SARow rows[])
{
    rows[113] = set_bay_door_content;
    rows[114] = set_bay_door_status;
    rows[163] = set_grid;
    rows[164] = get_grid;
}

// The SA_ rows of hangars: parking ships for launch, launching them all and ending the docking flights
// into a container.

#include "world/hangars.h"
#include "world/object_base.h"
#include "world/object_removal.h"
#include "world/sa_call.h"

namespace {
// The script waits on the parked object until its launch. A container that cannot hold the object (no
// contents list, the object itself or inside it) refuses with the script error.
void start_in_hangar(SACall& c)
{
    SAObject* object = c.object(1);
    SAObject* container = c.object(2);
    if (!object || !container || !SA_CanHold(container, object)) {
        if (object && container)
            SA_ScriptError();
        c.reply(0);
        return;
    }
    SA_StartInHangar(object, container);
    c.wait(object);
}

void start_all_ships_from_hangar(SACall& c)
{
    if (SAObject* container = c.object(1))
        SA_StartAllShipsFromHangar(container);
    c.reply(0);
}

void land_all_objects_in_hangar(SACall& c)
{
    if (SAObject* container = c.object(1))
        SA_LandAllObjectsInHangar(container);
    c.reply(0);
}
} // namespace

void SA_AddHangarRows(SARow rows[])
{
    rows[36] = start_in_hangar;
    rows[37] = start_all_ships_from_hangar;
    rows[143] = land_all_objects_in_hangar;
}

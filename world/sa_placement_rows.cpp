// The SA_ rows that put objects into the world and move them there directly, and the safe-place and
// ring tests.

#include "world/object_base.h"
#include "world/placement.h"
#include "world/sa_call.h"

namespace {
// Into the sector of slot 0, when there is one.
void start_object(SACall& c)
{
    SAObject* object = c.object(1);
    SAObject* sector = gObjectBase->sectors[0];
    if (object && sector)
        SA_StartObject(sector, object);
    c.reply(0);
}

void leave_object(SACall& c)
{
    SA_LeaveObject(c.object(1));
    c.reply(0);
}

void set_pos(SACall& c)
{
    SA_SetPos(c.object(1), c.arg(2), c.arg(3), c.arg(4));
    c.reply(0);
}

void set_rot(SACall& c)
{
    SA_SetRot(c.object(1), c.arg(2), c.arg(3), c.arg(4));
    c.reply(0);
}

void set_light(SACall& c)
{
    SA_SetLight(c.object(1), c.s16(2), c.s16(3), c.s16(4));
    c.reply(0);
}

void set_count(SACall& c)
{
    SA_SetCount(c.object(1), c.arg(2));
    c.reply(0);
}

// Two arguments: near an object (none for 0 or an unknown id); four: at a point; else anywhere near the
// origin. The script never learns whether a free place was found.
void set_safe_pos(SACall& c)
{
    SAObject* object = c.object(1);
    if (object && c.count == 4) {
        SA_PlaceSafeAt(object, c.arg(2), c.arg(3), c.arg(4));
    } else if (object) {
        const int32_t nearId = c.count == 2 ? c.arg(2) : 0;
        SA_PlaceSafeNear(object, nearId ? SA_FindObject(nearId) : nullptr);
    }
    c.reply(0);
}

void check_ring(SACall& c)
{
    SAObject* object = c.object(1);
    SAObject* ring = c.object(2);
    c.reply(SA_CheckRing(object, ring));
}

void is_safe_pos(SACall& c)
{
    SAObject* object = c.object(1);
    c.reply(SA_IsSafePos(object, c.arg(2), c.arg(3), c.arg(4), c.arg(5)));
}

void set_to_hangar_pos(SACall& c)
{
    SAObject* object = c.object(1);
    SAObject* container = c.object(2);
    SA_SetToHangarPos(object, container);
    c.reply(0);
}
} // namespace

void SA_AddPlacementRows(SARow rows[])
{
    rows[24] = start_object;
    rows[25] = set_pos;
    rows[26] = set_rot;
    rows[27] = set_light;
    rows[28] = set_count;
    rows[58] = set_safe_pos;
    rows[62] = leave_object;
    rows[111] = check_ring;
    rows[152] = is_safe_pos;
    rows[194] = set_to_hangar_pos;
}

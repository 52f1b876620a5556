// The SA_ rows that give ships their course commands. A command stores its course and parameters in the
// ship and keeps the caller waiting on it until the course ends; invalid arguments answer 0 at once.

#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/sa_call.h"
#include "world/sa_library.h"

namespace {
constexpr int32_t kSpreadMs = 1000;
constexpr int32_t kTurnDistance = 400000;
constexpr int32_t kPlayerLandDeadline = 60000;
constexpr int32_t kGlideDivisor = 222;
constexpr int32_t kFullTurn = 0x10000;

// The result lies 0 to 999 ms after now, so ships ordered in the same tick need not all make their
// first evaluation together.
int32_t spread_time()
{
    return SYS_ClockAdd(SA_Now(), SA_RandomBelow(kSpreadMs));
}

// The three fields hold whatever the course needs: a point for move_pos, three angles for
// rotate_to_angles.
void set_destination(SAShipData* ship, int32_t x, int32_t y, int32_t z)
{
    ship->destX = x;
    ship->destY = y;
    ship->destZ = z;
}

// The ship of argument 1 and, when wanted, the target of argument 2; null when the command is invalid,
// which has then been answered 0.
SAShipData* command_ship(SACall& c, SAObject** ship, SAObject** target, bool withTarget)
{
    *ship = c.object(1);
    // Without a wanted target the caller's pointer is left untouched, which is why rows that pass
    // false set theirs to null first.
    if (withTarget)
        *target = c.object(2);
    SAShipData* data = SA_ShipData(*ship);
    // Nothing has been written to the ship at this point, so a refused command leaves its running
    // course and its waiting caller alone.
    if (!data || (withTarget && !*target)) {
        c.reply(0);
        return nullptr;
    }
    return data;
}

// Comes last in a row, once the fields of the course are stored. The wait answers a caller already
// waiting on this ship with 3, so a new command takes over from the old one.
void command(SACall& c, SAObject* ship, SAShipData* data, uint16_t course)
{
    data->courseType = course;
    c.wait(ship);
}

// Attack, attack big and capture: target and a spread first evaluation.
template<uint16_t Course> void pursue(SACall& c)
{
    SAObject *ship, *target;
    SAShipData* data = command_ship(c, &ship, &target, true);
    if (!data)
        return;
    data->target = target;
    data->nextEvalTime = spread_time();
    command(c, ship, data, Course);
}

void clear_from_carrier(SACall& c)
{
    SAObject *ship, *carrier;
    SAShipData* data = command_ship(c, &ship, &carrier, true);
    if (!data)
        return;
    // A target of another class is refused before the ship is changed, and the course it is flying
    // goes on.
    if (carrier->mainType != SAC_SHIP) {
        c.reply(0);
        return;
    }
    data->target = carrier;
    command(c, ship, data, CourseClearFromCarrier);
}

void clear_from_hangar(SACall& c)
{
    SAObject *ship, *station;
    SAShipData* data = command_ship(c, &ship, &station, true);
    if (!data)
        return;
    // Either of the two station classes will do; anything else answers 0 and changes nothing.
    if (station->mainType != SAC_STATION && station->mainType != SAC_STATION2) {
        c.reply(0);
        return;
    }
    data->target = station;
    command(c, ship, data, CourseClearFromHangar);
}

// The course takes no target, and data->target keeps what an earlier command left there.
void fly_out_of_sector(SACall& c)
{
    SAObject *ship, *unused = nullptr;
    if (SAShipData* data = command_ship(c, &ship, &unused, false))
        command(c, ship, data, CourseFlyOutOfSector);
}

void escort(SACall& c)
{
    SAObject *ship, *target;
    SAShipData* data = command_ship(c, &ship, &target, true);
    if (!data)
        return;
    data->target = target;
    // Arguments 3 to 6 are not optional: a missing one raises the script error and reads 0, yet
    // the escort still starts with that 0.
    set_destination(data, c.arg(3), c.arg(4), c.arg(5));
    data->courseParam = c.arg(6);
    data->nextEvalTime = spread_time();
    command(c, ship, data, CourseEscort);
}

// Settles two callers: the one waiting on the object receives argument 2, the one that asked for
// the stop receives 0.
void stop_object(SACall& c)
{
    SAObject* object = c.object(1);
    const int32_t value = c.arg(2);
    if (SAShipData* data = SA_ShipData(object))
        data->courseType = CourseNone;
    // This stands outside the ship test, so an object without ship data releases its waiting
    // caller too. A waitSlot of 0 means that nobody waits.
    if (object && object->waitSlot) {
        const int32_t slot = object->waitSlot;
        // The slot is kept in a local and cleared first, so the object no longer counts as waited
        // on while the reply goes out.
        object->waitSlot = 0;
        SE_ReplyToCaller(slot, object->waitHandle, value);
        object->waitHandle = 0;
    }
    c.reply(0);
}

void turn_to_object(SACall& c)
{
    SAObject *ship, *target;
    SAShipData* data = command_ship(c, &ship, &target, true);
    if (!data)
        return;
    data->target = target;
    // When the count leaves out argument 3, the default of 400000 applies without a script error.
    data->courseParam = c.optional(3, kTurnDistance);
    command(c, ship, data, CourseTurnToObject);
}

void move_pos(SACall& c)
{
    SAObject *ship, *unused = nullptr;
    SAShipData* data = command_ship(c, &ship, &unused, false);
    if (!data)
        return;
    set_destination(data, c.arg(2), c.arg(3), c.arg(4));
    data->courseParam = c.arg(5);
    command(c, ship, data, CourseMovePos);
}

// Answers at once instead of waiting on the ship. Id 0, or an id that finds no object, ends the
// player's course and clears its target; otherwise the landing course starts with its evaluation
// time 60 seconds ahead.
void set_player_land(SACall& c)
{
    const int32_t id = c.arg(1);
    SAObject* container = id ? SA_LookupObject(id) : nullptr;
    SAObject* player = gObjectBase->playerShip;
    if (SAShipData* data = SA_ShipData(player)) {
        data->courseType = container ? CoursePlayerLand : CourseNone;
        data->target = container;
        if (container)
            data->nextEvalTime = SYS_ClockAdd(SA_Now(), kPlayerLandDeadline);
    }
    c.reply(0);
}

void follow(SACall& c)
{
    SAObject *ship, *target;
    SAShipData* data = command_ship(c, &ship, &target, true);
    if (!data)
        return;
    data->target = target;
    data->courseParam = c.arg(3);
    data->nextEvalTime = spread_time();
    command(c, ship, data, CourseFollow);
}

// Stores the same fields as follow and also argument 4 in rowId; the separate course type tells
// the two apart.
void follow_by_cut(SACall& c)
{
    SAObject *ship, *target;
    SAShipData* data = command_ship(c, &ship, &target, true);
    if (!data)
        return;
    data->target = target;
    data->courseParam = c.arg(3);
    data->rowId = c.arg(4);
    data->nextEvalTime = spread_time();
    command(c, ship, data, CourseFollowByCut);
}

// Sets the same course type as fly_before_container in the docking rows, but takes the point from
// the script instead of working it out from the container.
void fly_big_ship_before_dock_pos(SACall& c)
{
    SAObject *ship, *target;
    SAShipData* data = command_ship(c, &ship, &target, true);
    if (!data)
        return;
    data->target = target;
    set_destination(data, c.arg(3), c.arg(4), c.arg(5));
    command(c, ship, data, CourseFlyBeforeContainer);
}

void rotate_to_angles(SACall& c)
{
    SAObject *ship, *unused = nullptr;
    SAShipData* data = command_ship(c, &ship, &unused, false);
    if (!data)
        return;
    // Only gamma is brought onto the circle; alpha and beta stay as given.
    int64_t gamma = c.arg(4) % kFullTurn;
    // The remainder keeps the sign of the argument: -0x4000 is still negative here and becomes
    // 0xC000, while 0x12000 has already been reduced to 0x2000.
    if (gamma < 0)
        gamma += kFullTurn;
    set_destination(data, c.arg(2), c.arg(3), static_cast<int32_t>(gamma));
    command(c, ship, data, CourseRotateToAngles);
}

void glide_pos(SACall& c)
{
    SAObject *ship, *unused = nullptr;
    SAShipData* data = command_ship(c, &ship, &unused, false);
    if (!data)
        return;
    set_destination(data, c.arg(2), c.arg(3), c.arg(4));
    // Cleared before the course is set, so no values from an earlier glide carry over.
    ship->glideX = ship->glideY = ship->glideZ = 0;
    // Two values share courseParam, each divided by 222 and held in 16 bits: arguments 2220 and
    // 4440 give 10 and 20, packed as 0x0014000A. The mask keeps a negative low value from spilling
    // into the high half.
    const auto low = static_cast<uint32_t>(c.arg(5) / kGlideDivisor) & 0xffff;
    const auto high = static_cast<uint32_t>(c.arg(6) / kGlideDivisor) << 16;
    data->courseParam = static_cast<int32_t>(high | low);
    command(c, ship, data, CourseGlidePos);
}
} // namespace

void SA_AddCourseRows(SARow rows[])
{
    rows[9] = clear_from_carrier;
    rows[10] = clear_from_hangar;
    rows[11] = fly_out_of_sector;
    rows[15] = pursue<CourseAttack>;
    rows[16] = pursue<CourseAttackBig>;
    rows[17] = escort;
    rows[18] = pursue<CourseCapture>;
    rows[20] = stop_object;
    rows[21] = turn_to_object;
    rows[50] = move_pos;
    rows[130] = set_player_land;
    rows[145] = follow;
    rows[146] = follow_by_cut;
    rows[197] = fly_big_ship_before_dock_pos;
    rows[198] = rotate_to_angles;
    rows[199] = glide_pos;
}

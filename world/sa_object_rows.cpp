// The SA_ rows of the objects' life, containers, searches, relations, flags and the base's values.

#include "engine3d/services.h"
#include "input/services.h"
#include "sound/services.h"
#include "world/hooks.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_creation.h"
#include "world/object_removal.h"
#include "world/relations.h"
#include "world/sa_call.h"

namespace {
// Script calls reach the object code through these rows. A row takes its arguments from the
// SACall, turns ids into object pointers, reads or changes the object, and hands one integer back
// with c.reply. SA_AddObjectRows binds the rows to their numbers in the table. An id that finds
// nothing comes through as null, so the rows test the pointer and mostly answer 0.
constexpr int32_t kDoorOpenTime = 15000;
constexpr uint32_t kInputSpeedKeys = 0x40000; // the player's speed keys own the desired speed
// Both limits count tenths: 999 stands for 99.9 and 2457 for 245.7.
constexpr int32_t kExtraSpeedLimit = 999;
constexpr int32_t kExtraRotSpeedLimit = 2457;

// Gives scripts 0 where the engine has null, so a failed search or allocation reads as "no
// object".
int32_t id_of(const SAObject* object)
{
    return object ? object->id : 0;
}

// An optional object argument: absent or 0 gives null without a lookup.
SAObject* optional_object(SACall& c, int32_t k)
{
    return c.has(k) && c.arg(k) ? c.object(k) : nullptr;
}

void alloc_object(SACall& c)
{
    c.reply(id_of(SA_AllocObject(c.s16(1), c.s16(2))));
}

// The answer is 0 whether or not an object was freed, so a script cannot tell the two apart.
void free_object(SACall& c)
{
    if (SAObject* object = c.object(1))
        SA_FreeObject(object);
    c.reply(0);
}

// The raw number goes to SA_FindObject; the answer is the found object's id or 0, which lets a
// script test whether an id still exists.
void find_object(SACall& c)
{
    c.reply(id_of(SA_FindObject(c.arg(1))));
}

// The second argument is stored as a plain number: it is not looked up or checked here.
void set_event_object(SACall& c)
{
    SAObject* object = c.object(1);
    const int32_t scriptObject = c.arg(2);
    if (object)
        object->eventObject = scriptObject;
    c.reply(0);
}

void get_event_object(SACall& c)
{
    SAObject* object = c.object(1);
    c.reply(object ? object->eventObject : 0);
}

// The moves answer 0 with a second script error for an unknown id, and with the script error refuse a
// container without contents list and a move into the object itself or its own contents.
int32_t move_into(SAObject* object, SAObject* container)
{
    if (!object || !container || !SA_CanHold(container, object)) {
        SA_ScriptError();
        return 0;
    }
    return SA_MoveObjectIntoContainer(object, container);
}

void move_object_into_container(SACall& c)
{
    SAObject* object = c.object(1);
    SAObject* container = c.object(2);
    c.reply(move_into(object, container));
}

// The mount is written after the move and does not depend on its answer; an object without laser
// data only goes through the move.
void move_laser_into_container(SACall& c)
{
    SAObject* laser = c.object(1);
    SAObject* ship = c.object(2);
    const int16_t mount = c.s16(3);
    c.reply(move_into(laser, ship));
    if (SALaserData* data = SA_LaserData(laser))
        data->mount = mount;
}

void get_laser_position(SACall& c)
{
    const SALaserData* data = SA_LaserData(c.object(1));
    c.reply(data ? data->mount : 0);
}

// The optional third argument is the object to search on from. The 0 and false fill the subtype
// places, where find_subtype_in_container passes a real subtype and true.
void find_type_in_container(SACall& c)
{
    SAObject* container = c.object(1);
    const int16_t mainType = c.s16(2);
    SAObject* after = optional_object(c, 3);
    c.reply(container ? id_of(SA_FindInContainer(container, mainType, 0, false, after)) : 0);
}

void find_type(SACall& c)
{
    const int16_t mainType = c.s16(1);
    SAObject* after = optional_object(c, 2);
    c.reply(id_of(SA_FindObjectType(mainType, after)));
}

void find_subtype_in_container(SACall& c)
{
    SAObject* container = c.object(1);
    const int16_t mainType = c.s16(2);
    const int16_t subType = c.s16(3);
    SAObject* after = optional_object(c, 4);
    c.reply(container ? id_of(SA_FindInContainer(container, mainType, subType, true, after)) : 0);
}

void find_subtype(SACall& c)
{
    const int16_t mainType = c.s16(1);
    const int16_t subType = c.s16(2);
    SAObject* after = optional_object(c, 3);
    c.reply(id_of(SA_FindObjectSubTypeNext(mainType, subType, after)));
}

// A missing second argument counts as 1. 1 sets the flag, 0 clears it, and a different value
// leaves it as it was.
void force_move(SACall& c)
{
    SAObject* object = c.object(1);
    const int32_t on = c.optional(2, 1);
    if (object && on == 1)
        object->flags |= SAF_MOVEDEXTERN;
    else if (object && on == 0)
        object->flags &= ~SAF_MOVEDEXTERN;
    c.reply(0);
}

// Null is passed on only when the argument is absent. An unknown id dumps nothing, so it cannot
// turn into the call without an object.
void dump_object(SACall& c)
{
    if (!c.has(1))
        SA_DumpObject(nullptr);
    else if (SAObject* object = c.object(1))
        SA_DumpObject(object);
    c.reply(0);
}

// Names every instance of the sector scene by its type; nothing is shown.
void dump_sector_scene(SACall& c)
{
    B3DScene* scene = gSceneSlots ? gSceneSlots->scenes[SCENE_SECTOR] : nullptr;
    for (ListNode* node = scene ? SYS_FirstNode(&scene->instances) : nullptr; node; node = SYS_NextNode(node))
        SA_GetBodyTypeName(B3D_InstOf(node)->bodyNumber);
    c.reply(0);
}

// Answers 0 when either object is missing, without asking SA_GetRelation.
void get_relation(SACall& c)
{
    SAObject* a = c.object(1);
    SAObject* b = c.object(2);
    c.reply(a && b ? SA_GetRelation(a, b) : 0);
}

void set_glide(SACall& c)
{
    SAObject* object = c.object(1);
    const int32_t gx = c.arg(2);
    const int32_t gy = c.arg(3);
    const int32_t gz = c.arg(4);
    if (object) {
        object->glideX = gx;
        object->glideY = gy;
        object->glideZ = gz;
    }
    c.reply(0);
}

// The object stands at an offset in the reference's frame; its rotation stays.
void set_relative_pos(SACall& c)
{
    SAObject* object = c.object(1);
    SAObject* ref = c.object(2);
    const Fixed offset[3] = {c.arg(3), c.arg(4), c.arg(5)};
    // Both objects need an instance: the reference supplies the frame and position, the object
    // receives the result.
    if (object && object->inst && ref && ref->inst) {
        Fixed turned[3];
        SYS_FixVecMulMat(offset, ref->inst->rotation, turned);
        const Fixed* base = ref->inst->position;
        // The sums run in uint32_t, where overflow wraps by definition, while signed overflow
        // would be undefined. Per axis the result is reference position plus turned offset: a base
        // of 1000 and a turned offset of -200 give 800.
        B3D_InstSetPos(object->inst,
            static_cast<Fixed>(static_cast<uint32_t>(base[0]) + static_cast<uint32_t>(turned[0])),
            static_cast<Fixed>(static_cast<uint32_t>(base[1]) + static_cast<uint32_t>(turned[1])),
            static_cast<Fixed>(static_cast<uint32_t>(base[2]) + static_cast<uint32_t>(turned[2])));
    }
    c.reply(0);
}

// The docking-close test has no work: it answers 0.
void check_docking_close(SACall& c)
{
    c.object(1);
    c.object(2);
    c.reply(0);
}

// Echoes the stored value; an object that is no ship answers 0 and stores nothing.
void set_max_avoid_shield(SACall& c)
{
    SAShipData* ship = SA_ShipData(c.object(1));
    const int32_t value = c.arg(2);
    if (!ship) {
        c.reply(0);
        return;
    }
    ship->maxAvoidShield = value;
    c.reply(value);
}

// Replaces the whole flag word, unlike force_move, which touches one bit. A script that wants to
// keep the other flags must read them with get_flags and pass them back.
void set_flags(SACall& c)
{
    SAObject* object = c.object(1);
    const auto flags = static_cast<uint32_t>(c.arg(2));
    if (object)
        object->flags = flags;
    c.reply(object ? static_cast<int32_t>(flags) : 0);
}

void get_flags(SACall& c)
{
    SAObject* object = c.object(1);
    c.reply(object ? static_cast<int32_t>(object->flags) : 0);
}

// The answer depends on the object, not on its class: for an object without station data, value 5
// is answered as 5 though nothing is stored.
void set_ware_id(SACall& c)
{
    SAObject* object = c.object(1);
    const int32_t value = c.arg(2);
    if (SAStationData* station = SA_StationData(object))
        station->wareId = value;
    c.reply(object ? value : 0);
}

void get_camera_object(SACall& c)
{
    c.reply(gObjectBase ? id_of(gObjectBase->cameraObject) : 0);
}

void get_tracking_aim(SACall& c)
{
    c.reply(id_of(SA_TrackedTarget()));
}

void set_hit_rappel_delay(SACall& c)
{
    SA_SetHitRappelDelay(c.arg(1));
    c.reply(0);
}

void set_desired_speed(SACall& c)
{
    SAObject* object = c.object(1);
    const Fixed speed = c.arg(2);
    if (!object) {
        c.reply(0);
        return;
    }
    // On the player's ship the speed keys give up the desired speed first; otherwise they would
    // still own the value set below.
    if (object == gObjectBase->playerShip && gInputBase)
        gInputBase->flags &= ~kInputSpeedKeys;
    object->desiredSpeed = speed;
    c.reply(1);
}

// Writes the current speed only; desiredSpeed and the speed-key flag stay as they are.
void set_speed(SACall& c)
{
    SAObject* object = c.object(1);
    const Fixed speed = c.arg(2);
    if (object)
        object->speed = speed;
    c.reply(object ? 1 : 0);
}

// tenths * 65536 / 10 up to the limit; a bad object or value is a script error and changes nothing.
void set_extra(SACall& c, int32_t limit, Fixed SAShipData::*field)
{
    SAShipData* ship = SA_ShipData(c.object(1));
    const int32_t tenths = c.arg(2);
    if (!ship || tenths > limit) {
        SA_ScriptError();
        c.reply(0);
        return;
    }
    // The product is formed in 64 bits before the division, which drops the remainder: 15 tenths
    // give 15 * 65536 / 10 = 98304, and 1 tenth gives 6553.
    ship->*field = static_cast<Fixed>(static_cast<int64_t>(tenths) * kFixedOne / 10);
    c.reply(0);
}

void set_extra_speed(SACall& c)
{
    set_extra(c, kExtraSpeedLimit, &SAShipData::extraSpeed);
}

void set_extra_rot_speed(SACall& c)
{
    set_extra(c, kExtraRotSpeedLimit, &SAShipData::extraRotSpeed);
}

// The caller gets its answer before SA_StopTake runs, so the reply precedes whatever the stop sets
// off. Objects other than sectors are ignored.
void stop_take(SACall& c)
{
    SAObject* sector = c.object(1);
    c.reply(0);
    if (sector && sector->mainType == SAC_SECTOR)
        SA_StopTake(sector);
}

// One instance is made for each counter; the member pointer is fixed at compile time, so a new
// counter needs only a new table entry.
template<int32_t ObjectBase::*Field> void get_statistic(SACall& c)
{
    c.reply(gObjectBase ? gObjectBase->*Field : 0);
}

// A nonzero argument sets the flag, 0 clears it.
void set_player_boost(SACall& c)
{
    if (c.arg(1))
        gObjectBase->baseFlags |= SABF_BOOST;
    else
        gObjectBase->baseFlags &= ~SABF_BOOST;
    c.reply(0);
}

// Only raises the flag, and does so before P_PrepareInterruption runs, so that call already sees
// the paused state.
void set_pause(SACall& c)
{
    gObjectBase->baseFlags |= SABF_PAUSED;
    P_PrepareInterruption();
    c.reply(0);
}

void get_mass(SACall& c)
{
    SAObject* object = c.object(1);
    c.reply(object ? object->mass : 0);
}

void set_mass(SACall& c)
{
    SAObject* object = c.object(1);
    const int32_t mass = c.arg(2);
    if (object)
        object->mass = mass;
    c.reply(object ? mass : 0);
}

// Moves the bay's createTime to 15000 clock units after the present. A repeated call counts again
// from the current time, so the spans do not add up. Containers without bay data are left alone.
void open_hangar_doors(SACall& c)
{
    SAObject* object = c.object(1);
    if (object && SA_IsContainer(object))
        if (SABayData* bay = SA_BayData(object))
            bay->createTime = SYS_ClockAdd(SA_Now(), kDoorOpenTime);
    c.reply(0);
}
} // namespace

// The index is the number of the script call, so moving an entry changes what scripts reach. The
// highest index here is 195, and the table must be large enough for it. The other SA_Add functions
// fill the same numbering: 58, for example, belongs to the placement rows.
void SA_AddObjectRows(SARow rows[])
{
    rows[0] = alloc_object;
    rows[1] = free_object;
    rows[2] = find_object;
    rows[3] = set_event_object;
    rows[4] = get_event_object;
    rows[29] = move_object_into_container;
    rows[30] = move_laser_into_container;
    rows[31] = get_laser_position;
    rows[32] = find_type_in_container;
    rows[33] = find_type;
    rows[34] = find_subtype_in_container;
    rows[35] = find_subtype;
    rows[51] = force_move;
    rows[52] = dump_object;
    rows[53] = dump_sector_scene;
    rows[54] = get_relation;
    rows[66] = get_tracking_aim;
    rows[59] = set_relative_pos;
    rows[85] = set_glide;
    rows[90] = check_docking_close;
    rows[96] = set_max_avoid_shield;
    rows[124] = set_flags;
    rows[125] = get_flags;
    rows[141] = set_ware_id;
    rows[147] = get_camera_object;
    rows[149] = set_hit_rappel_delay;
    rows[150] = set_desired_speed;
    rows[151] = set_speed;
    rows[153] = set_extra_speed;
    rows[154] = set_extra_rot_speed;
    rows[156] = stop_take;
    rows[158] = get_statistic<&ObjectBase::lasersFired>;
    rows[159] = get_statistic<&ObjectBase::missilesFired>;
    rows[160] = get_statistic<&ObjectBase::laserHits>;
    rows[161] = get_statistic<&ObjectBase::missileHits>;
    rows[162] = get_statistic<&ObjectBase::totalDistance>;
    rows[165] = set_player_boost;
    rows[166] = set_pause;
    rows[191] = get_mass;
    rows[192] = set_mass;
    rows[195] = open_hangar_doors;
}

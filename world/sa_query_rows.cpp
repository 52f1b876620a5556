// The SA_ rows that read an object's fields, its instance and the scenes.

#include <algorithm>
#include <cstdlib>

#include "engine3d/services.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/relations.h"
#include "world/sa_call.h"
#include "world/world_constants.h"

namespace {
// Answers script questions about an object's own fields, its 3-D instance, its class data and the
// scenes. A row resolves the id, follows the pointer it needs and replies with a neutral value
// when a link is missing: 0, or -1 for body numbers. A few rows do more than read: set_galaxy
// starts or ends a take, recalculate_rot rewrites angles and matrix, and get_collision_objects
// allocates a script array.
constexpr int32_t kUnknownBody = -1;

// Folds "no object" and "object without instance" into one null, so callers need a single test.
const B3DInstance* inst_of(const SAObject* object)
{
    return object ? object->inst : nullptr;
}

// Reads the flag without clearing it, so repeated calls give the same answer until other code
// changes it.
void collision_object(SACall& c)
{
    SAObject* object = c.object(1);
    c.reply(object && (object->flags & SAF_COLLIDED) ? 1 : 0);
}

void get_main_type(SACall& c)
{
    SAObject* object = c.object(1);
    c.reply(object ? object->mainType : 0);
}

void get_sub_type(SACall& c)
{
    SAObject* object = c.object(1);
    c.reply(object ? object->subType : 0);
}

void get_type(SACall& c)
{
    SAObject* object = c.object(1);
    // The class goes into the upper 16 bits and the subtype into the lower: class 7 with subtype 3
    // gives 0x70003, or 458755. This holds for subtypes from 0 up, since a negative one would
    // spread its sign over the class.
    c.reply(object ? static_cast<int32_t>(static_cast<uint32_t>(object->mainType) << 16
                | static_cast<uint32_t>(static_cast<int32_t>(object->subType)))
                   : 0);
}

void get_size(SACall& c)
{
    const B3DInstance* inst = inst_of(c.object(1));
    c.reply(inst ? inst->size : 0);
}

void get_count(SACall& c)
{
    SAObject* object = c.object(1);
    if (!object) {
        c.reply(0);
        return;
    }
    // The cast reads the first int32_t of the class record, so count must stay the first member
    // for each class from SAC_LASER to SAC_WARE_LAST. Cameras keep theirs elsewhere, and other
    // objects count as 1.
    if (object->mainType >= SAC_LASER && object->mainType <= SAC_WARE_LAST && object->classData)
        c.reply(*static_cast<const int32_t*>(object->classData)); // count opens these records
    else if (SACameraData* camera = SA_CameraData(object))
        c.reply(camera->count);
    else
        c.reply(1);
}

void get_speed(SACall& c)
{
    SAObject* object = c.object(1);
    c.reply(object ? object->speed : 0);
}

void get_scene(SACall& c)
{
    // Scripts number the scenes by their place in this list, so its order must stay: n = 4 picks
    // kSlots[3], the cockpit scene. Number 9 lies outside the slots and comes from gB3DBase.
    constexpr int kSlots[] = {SCENE_SECTOR, SCENE_GALAXY, SCENE_CUT, SCENE_COCKPIT, SCENE_COMP, SCENE_DUST,
        SCENE_CUT2, SCENE_COMP2};
    const int32_t n = c.arg(1);
    const B3DScene* scene = nullptr;
    if (n >= 1 && n <= 8 && gSceneSlots)
        scene = gSceneSlots->scenes[kSlots[n - 1]];
    else if (n == 9 && gB3DBase)
        scene = gB3DBase->flareCheckScene;
    c.reply(scene ? scene->id : 0);
}

// The galaxy scene plays the cut as its take; cut 0 ends the take that plays.
void set_galaxy(SACall& c)
{
    const int32_t cut = c.arg(1);
    if (cut == 0) {
        J3D_FreeCurrentTake();
        c.reply(0);
        return;
    }
    B3DScene* scene = gSceneSlots ? gSceneSlots->scenes[SCENE_GALAXY] : nullptr;
    c.reply(SA_SetGalaxy(scene, static_cast<int16_t>(cut)));
}

// The body number is answered as an unsigned 16-bit value, 0 to 65535, which keeps -1 free to mean
// that there is no instance.
void get_body(SACall& c)
{
    const B3DInstance* inst = inst_of(c.object(1));
    c.reply(inst ? static_cast<uint16_t>(inst->bodyNumber) : kUnknownBody);
}

// A compBody of 0 in the type record means none is given; the body of the object's own instance
// then takes its place.
void get_comp_body(SACall& c)
{
    SAObject* object = c.object(1);
    const SATypeRecord* type = SA_ObjectType(object);
    if (type && type->compBody)
        c.reply(type->compBody);
    else
        c.reply(object && object->inst ? static_cast<uint16_t>(object->inst->bodyNumber) : kUnknownBody);
}

// The type record comes first; a sector without one gets the fixed sector text.
void get_object_text_id(SACall& c)
{
    SAObject* object = c.object(1);
    const SATypeRecord* type = SA_ObjectType(object);
    if (type)
        c.reply(type->textId);
    else
        c.reply(object && object->mainType == SAC_SECTOR ? kSectorTextId : 0);
}

void distance(SACall& c)
{
    const B3DInstance* a = inst_of(c.object(1));
    const B3DInstance* b = inst_of(c.object(2));
    c.reply(a && b ? SA_ScaledDistance(a->position, b->position) : 0);
}

// Answers the largest difference along a single axis, in raw position units, whereas distance uses
// SA_ScaledDistance. Differences of 3, -8 and 5 give 8.
void max_distance(SACall& c)
{
    const B3DInstance* a = inst_of(c.object(1));
    const B3DInstance* b = inst_of(c.object(2));
    if (!a || !b) {
        c.reply(0);
        return;
    }
    int64_t largest = 0;
    for (int i = 0; i < 3; ++i)
        largest
            = std::max<int64_t>(largest, std::llabs(static_cast<int64_t>(a->position[i]) - b->position[i]));
    // Two 32-bit positions can lie up to 0xffffffff apart, hence the 64-bit arithmetic and the cap
    // at the largest int32_t.
    c.reply(static_cast<int32_t>(std::min<int64_t>(largest, 0x7fffffff)));
}

void get_inst_3d(SACall& c)
{
    const B3DInstance* inst = inst_of(c.object(1));
    c.reply(inst ? inst->id : 0);
}

void recalculate_rot(SACall& c)
{
    SAObject* object = c.object(1);
    if (object && object->inst) {
        // The matrix is the source: the angles are taken from it, then it is rebuilt from them so
        // that both agree. In the reverse order outdated angles would overwrite the rotation.
        SYS_FixAnglesFromMatrix(
            object->inst->rotation, &object->rotAlpha, &object->rotBeta, &object->rotGamma);
        SYS_FixMatrixFromAngles(object->inst->rotation, object->rotAlpha, object->rotBeta, object->rotGamma);
    }
    c.reply(0);
}

template<int I> void get_pos(SACall& c)
{
    const B3DInstance* inst = inst_of(c.object(1));
    c.reply(inst ? inst->position[I] : 0);
}

// Takes the direction from elements 6 to 8, the last three of the nine in the rotation matrix.
template<int I> void get_dir(SACall& c)
{
    const B3DInstance* inst = inst_of(c.object(1));
    c.reply(inst ? inst->rotation[6 + I] : 0);
}

// Reads the object itself, so it also works without an instance; recalculate_rot brings the angles
// in line with the matrix.
template<int32_t SAObject::*Field> void get_field(SACall& c)
{
    SAObject* object = c.object(1);
    c.reply(object ? object->*Field : 0);
}

void get_course_type(SACall& c)
{
    const SAShipData* ship = SA_ShipData(c.object(1));
    c.reply(ship ? ship->courseType : 0);
}

void get_collision_objects(SACall& c)
{
    const SAShipData* ship = SA_ShipData(c.object(1));
    // The count is capped at kThreatSlots so the loop below cannot read past the slots.
    const int32_t n = ship ? std::min<int32_t>(ship->threatCount, kThreatSlots) : 0;
    if (n <= 0) {
        c.reply(0);
        return;
    }
    // Array positions match the threat slots, and an empty slot leaves its element unwritten. If
    // the allocation gives 0, the loop is skipped and 0 is answered.
    const int32_t array = SE_ArrayAlloc(n);
    for (int32_t i = 0; array && i < n; ++i)
        if (ship->threats[i])
            SE_ArrayWrite(array, i, ship->threats[i]->id);
    c.reply(array);
}

void get_destination(SACall& c)
{
    const SAShipData* ship = SA_ShipData(c.object(1));
    c.reply(ship && ship->target ? ship->target->id : 0);
}

// Only ships, containers, sectors and gates answer their cutId; other classes give 0.
void get_cut_id(SACall& c)
{
    SAObject* object = c.object(1);
    const bool has = object
        && (object->mainType == SAC_SHIP || SA_IsContainer(object) || object->mainType == SAC_SECTOR
            || object->mainType == SAC_GATE);
    c.reply(has ? object->cutId : 0);
}
} // namespace

void SA_AddQueryRows(SARow rows[])
{
    rows[7] = collision_object;
    rows[39] = get_main_type;
    rows[40] = get_sub_type;
    rows[41] = get_type;
    rows[42] = get_size;
    rows[43] = get_count;
    rows[44] = get_speed;
    rows[61] = set_galaxy;
    rows[65] = get_scene;
    rows[68] = get_body;
    rows[69] = get_comp_body;
    rows[77] = get_object_text_id;
    rows[87] = distance;
    rows[88] = max_distance;
    rows[110] = get_inst_3d;
    rows[112] = recalculate_rot;
    rows[115] = get_pos<0>;
    rows[116] = get_pos<1>;
    rows[117] = get_pos<2>;
    rows[118] = get_field<&SAObject::rotAlpha>;
    rows[119] = get_field<&SAObject::rotBeta>;
    rows[120] = get_field<&SAObject::rotGamma>;
    rows[121] = get_dir<0>;
    rows[122] = get_dir<1>;
    rows[123] = get_dir<2>;
    rows[126] = get_course_type;
    rows[127] = get_collision_objects;
    rows[128] = get_destination;
    rows[129] = get_cut_id;
}

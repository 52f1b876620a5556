/*
 * Builds one game object in a fixed sequence: check class and subtype, allocate the cleared record
 * and its class data, fill the class data, then add instance, name, lights and sub-instances.
 * fill_class writes the starting values and returns a Plan, from which make_instance and the
 * naming step take flags, bodies, detail, sound and text. The finished object is linked into the
 * base's list, then given its id, and a sector is also entered in its slot. Failure before linking
 * is undone by discard, failure after it by SA_FreeObject.
 */
#include "world/object_creation.h"

#include <algorithm>
#include <iterator>

#include "engine3d/services.h"
#include "script/services.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_models.h"
#include "world/object_removal.h"
#include "world/world_constants.h"

namespace {
constexpr const char* kUnnamed = "Unnamed Object";
// In 16.16 fixed point this is about 15258.8 (1000000000 / 65536).
constexpr Fixed kPlanetLightRange = 1000000000;
constexpr int32_t kWarpDelay = 1000;
constexpr int32_t kEvalTickMs = 50;

// Converts to 16.16 fixed point, rounding to nearest. The cast cuts toward zero, so half a step is
// added away from zero first: -1.1 gives -72089.6, then -72090.1, then -72090.
constexpr Fixed fixed(double value)
{
    return static_cast<Fixed>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
}

// What the factory decided for the class.
struct Plan {
    uint32_t flags = 0;
    int32_t body = kNoBody;
    int32_t glowBody = 0;
    // Passed to B3D_BuildCollisionModel. SA_RebuildObjectModels picks its own value by class, so a
    // change here has to be made there too.
    int32_t detail = 1;
    int32_t sound = 0; // 0: no sound block
    int32_t textId = 0;
};

// Sectors are checked by slot range because they may have no type record. For the other classes a
// true answer means the record exists, which lets fill_class read it without a null check.
bool subtype_valid(int32_t mainType, int32_t subType)
{
    if (mainType == SAC_SECTOR)
        return subType >= 0 && subType < kSectorSlots;
    return SA_TypeRecord(mainType, subType) != nullptr;
}

// The slot must already be in range. Without scene slots the sector simply has no scene, a case
// leave_scene and SA_StopTake check for.
B3DScene* sector_scene(int32_t slot)
{
    constexpr int kScenes[kSectorSlots] = {SCENE_SECTOR, SCENE_CUT, SCENE_CUT2, SCENE_COMP2};
    return gSceneSlots ? gSceneSlots->scenes[kScenes[slot]] : nullptr;
}

void set_point(Fixed point[3], Fixed x, Fixed y, Fixed z)
{
    point[0] = x;
    point[1] = y;
    point[2] = z;
}

// Cleared memory is not enough for the bay: its list head has to be initialised before objects can
// be linked into it.
void open_bay(SABayData* bay, int32_t now)
{
    SYS_InitList(&bay->contents);
    bay->createTime = now;
}

// A station docks at its body's first docking point when the body has one, and is approached from 2.0
// in front of it; otherwise at the type's points on the z axis.
void set_station_points(SABayData* bay, const SATypeRecord* type)
{
    const B3DBody* body = B3D_LoadBody(type->body);
    if (!body || body->pointCount < 1 || !body->points) {
        set_point(bay->dockPoint, 0, 0, type->station.dockZ);
        set_point(bay->approachPoint, 0, 0, type->station.approachZ);
        return;
    }
    const Fixed* dock = body->points[0].position;
    set_point(bay->dockPoint, dock[0], dock[1], dock[2]);
    // Subtracting as unsigned makes an extreme z wrap instead of overflowing a signed value, which
    // would be undefined. A dock z of 5.0 gives an approach z of 3.0.
    const auto approachZ
        = static_cast<Fixed>(static_cast<uint32_t>(dock[2]) - static_cast<uint32_t>(2 * kFixedOne));
    set_point(bay->approachPoint, dock[0], dock[1], approachZ);
}

// Fills the class data and answers the plan of the instance.
Plan fill_class(SAObject* object, const SATypeRecord* type, int32_t now)
{
    Plan plan;
    // The type's body and text are only defaults, which the class cases below may replace. A
    // sector can arrive here without a record.
    if (type) {
        plan.body = type->body;
        plan.textId = type->textId;
    }
    void* data = object->classData;
    switch (object->mainType) {
    case SAC_SHOT:
        static_cast<SAShotData*>(data)->expiryTime = SYS_ClockAdd(now, type->shot.lifetime);
        plan.flags = SAF_NOTOBSTACLE | SAF_NOAVOID | SAF_PROJECTILE | SAF_SHOT;
        break;
    case SAC_SECTOR: {
        auto* sector = static_cast<SASectorData*>(data);
        SYS_InitList(&sector->contents);
        sector->scene = sector_scene(object->subType);
        plan.textId = kSectorTextId;
        break;
    }
    case SAC_SUN:
        plan.flags = SAF_NOTOBSTACLE | SAF_ACTOR;
        plan.body = kSunBody;
        break;
    case SAC_PLANET:
        plan.flags = SAF_NOTOBSTACLE | SAF_NOAVOID;
        break;
    case SAC_STATION:
    case SAC_STATION2: {
        auto* station = static_cast<SAStationData*>(data);
        open_bay(&station->bay, now);
        set_station_points(&station->bay, type);
        if (object->mainType == SAC_STATION2)
            station->bay.bayState = 3;
        plan.flags = SAF_CONTAINER;
        plan.sound = type->station.ambientSound;
        break;
    }
    case SAC_SHIP: {
        auto* ship = static_cast<SAShipData*>(data);
        open_bay(&ship->bay, now);
        set_point(ship->bay.dockPoint, 0, 0, fixed(-1.1));
        set_point(ship->bay.approachPoint, 0, 0, fixed(-5.0));
        // The product is formed in 64 bits and then narrowed. With 20 ticks the interval is 20 *
        // 50 = 1000, and the first evaluation falls one interval after creation.
        ship->evalInterval = static_cast<int32_t>(static_cast<int64_t>(type->ship.evalTicks) * kEvalTickMs);
        ship->nextEvalTime = SYS_ClockAdd(now, ship->evalInterval);
        ship->warpTime = SYS_ClockAdd(now, kWarpDelay);
        // A container ship differs twice from other ships: it gets the container flag, and its
        // collision model is built with detail 0 instead of 1.
        const bool container = SA_IsContainerKind(type->kind);
        plan.flags = SAF_SHIPMARK | SAF_SHIPMARK2 | (container ? SAF_CONTAINER : 0);
        plan.detail = container ? 0 : 1;
        plan.glowBody = type->ship.glowBody;
        plan.sound = type->ship.ambientSound;
        break;
    }
    case SAC_LASER: {
        auto* laser = static_cast<SALaserData*>(data);
        laser->charge = kFixedOne;
        laser->nextFireTime = now;
        plan.flags = SAF_NOAVOID;
        break;
    }
    case SAC_SHIELD:
        static_cast<SAShieldData*>(data)->charge = kFixedOne;
        plan.flags = SAF_NOAVOID;
        break;
    case SAC_MISSILE:
        static_cast<SAMissileData*>(data)->expiryTime = SYS_ClockAdd(now, type->missile.flightTime);
        plan.flags = SAF_PROJECTILE;
        // Replaces the body taken from the type record above, so a new missile does not show its
        // type's own body yet.
        plan.body = kPreLaunchMissileBody;
        plan.glowBody = type->missile.glowBody;
        plan.sound = type->missile.ambientSound;
        break;
    case SAC_STATIC:
        plan.flags = SAF_NOAVOID | SAF_BAYDOOR;
        break;
    case SAC_GATE: {
        auto* gate = static_cast<SAGateData*>(data);
        open_bay(&gate->bay, now);
        set_point(gate->bay.dockPoint, 0, fixed(-0.3), fixed(-0.1));
        set_point(gate->bay.approachPoint, 0, fixed(-0.5), fixed(-4.0));
        plan.flags = SAF_NOAVOID | SAF_CONTAINER;
        break;
    }
    case SAC_CAMERA:
        static_cast<SACameraData*>(data)->count = 1;
        plan.flags = SAF_NOTOBSTACLE | SAF_ACTOR | SAF_NOAVOID;
        plan.body = kCameraObjectBody;
        break;
    case SAC_BEACON:
        plan.flags = SAF_NOAVOID;
        plan.detail = 0;
        break;
    default: // wares
        static_cast<SAWareData*>(data)->count = 1;
        plan.flags = SAF_NOAVOID;
        break;
    }
    return plan;
}

// A shot's collision model comes from its type's extents, a sun gets none and is flagged so, and
// the rest are built from the body with the plan's detail. Null leaves the object without an
// instance and its mass at the cleared 0.
B3DInstance* make_instance(SAObject* object, const SATypeRecord* type, const Plan& plan)
{
    B3DInstance* inst = B3D_InstAlloc();
    if (!inst)
        return nullptr;
    if (object->mainType == SAC_SUN) {
        inst->flags |= kInstNoCollisionModel | kInstSunOrPlayer;
        B3D_InstSetBody(inst, plan.body);
    } else if (object->mainType == SAC_SHOT) {
        B3D_InstSetBody(inst, plan.body);
        SA_BuildShotModel(inst, type);
        inst->flags |= kInstLaserShot;
    } else {
        if (plan.glowBody)
            inst->glowBody = static_cast<int16_t>(plan.glowBody);
        B3D_InstSetBody(inst, plan.body);
        B3D_BuildCollisionModel(inst, plan.detail);
    }
    // Read only after the body is set and the model built, so that the mass reflects the finished
    // instance.
    object->mass = inst->size;
    if (plan.sound)
        B3D_InstSetBodyExtra(inst, plan.sound);
    return inst;
}

// Expects the sun's instance to be placed already, since rotation and position are copied once.
// The light is not hung under the instance, so it must be taken out of a scene and freed
// separately, through the pointer kept in the class data.
void make_sun_light(SAObject* object)
{
    B3DInstance* light = B3D_LightAlloc();
    if (!light)
        return;
    B3D_AddLensFlare(light);
    B3D_InstSetName(light, "Sun Light");
    std::copy(std::begin(object->inst->rotation), std::end(object->inst->rotation), light->rotation);
    std::copy(std::begin(object->inst->position), std::end(object->inst->position), light->position);
    light->flags |= kInstSunLight;
    static_cast<SASunData*>(object->classData)->light = light;
}

// A colour of 0, 0, 0 in the type means the planet has no light. One non-zero component is enough
// to make one.
void make_planet_light(SAObject* object, const SATypeRecord* type)
{
    const SAPlanetType& colour = type->planet;
    if (!colour.lightRed && !colour.lightGreen && !colour.lightBlue)
        return;
    static_cast<SAPlanetData*>(object->classData)->light = SA_MakePointLight(
        colour.lightRed, colour.lightGreen, colour.lightBlue, kPlanetLightRange, "Planet Light");
}

// The returned text is not the caller's to free. The factory stores a copy of it, which the object
// owns.
const char* object_name(int32_t textId)
{
    if (textId <= 0)
        return kUnnamed;
    const int32_t handle = SE_ReadText(textId);
    return handle ? SE_GetStringText(handle) : kUnnamed;
}

bool no_model_body(int32_t body)
{
    return std::find(std::begin(kNoModelBodies), std::end(kNoModelBodies), body) != std::end(kNoModelBodies);
}

const DockingBayRow* docking_bay(int32_t body)
{
    for (const DockingBayRow& row : kDockingBays)
        if (row.body == body)
            return &row;
    return nullptr;
}

// A child of the parent showing the row's body, named, marked and on the row's path; null when no
// instance could be made.
B3DInstance* make_sub_instance(B3DInstance* parent, J3DCut* cut, int32_t row, const char* name)
{
    const int32_t body = cut->rows[row].rowId32;
    B3DInstance* inst = B3D_InstAlloc();
    if (!inst)
        return nullptr;
    B3D_InstSetBody(inst, body);
    B3D_InstAddToInst(inst, parent);
    B3D_InstSetName(inst, name);
    inst->flags |= kInstSubInstance;
    inst->worldMarks = kMarkSubInstance;
    // Bodies in the no-model list are also flagged, while the two bare bodies merely go without a
    // model. The rest are built with detail 0, the same value rebuild_children uses later.
    if (no_model_body(body))
        inst->flags |= kInstNoCollisionModel;
    if (!(inst->flags & kInstNoCollisionModel) && body != kBareBodyA && body != kBareBodyB)
        B3D_BuildCollisionModel(inst, 0);
    J3D_JobStart(inst, cut, row);
    return inst;
}

// If the parts cut cannot be loaded, the dock stays an ordinary sub-instance. Otherwise it loses
// that flag but keeps its mark, so worldMarks becomes 1 | 4 = 5, and the parts become its
// children.
void build_bay_parts(B3DInstance* dock, int32_t bayBody, int32_t bayCut)
{
    J3DCut* cut = J3D_LoadCut(bayCut + kDockingBayPartsCut);
    if (!cut)
        return;
    dock->worldMarks |= kMarkDockingBay;
    dock->flags &= ~kInstSubInstance;
    B3D_InstSetName(dock, "dockbody");
    for (int32_t row = 0; row < cut->rowCount; ++row) {
        const int32_t body = cut->rows[row].rowId32;
        // The bay's own body is already shown by the dock itself, so a second copy is not hung
        // under it.
        if (body != kNoBody && body != bayBody)
            make_sub_instance(dock, cut, row, "sub-sub");
    }
}

// Zero stands for no cut, whether the class has none or the type's field is 0.
int32_t type_cut(const SAObject* object, const SATypeRecord* type)
{
    switch (object->mainType) {
    case SAC_PLANET:
        return type->planet.cutId;
    case SAC_STATION:
    case SAC_STATION2:
        return type->station.cutId;
    case SAC_SHIP:
        return type->ship.cutId;
    case SAC_GATE:
        return type->gate.cutId;
    default:
        return 0;
    }
}

// Only for an object that is not yet linked into a list and has no id, because neither is undone
// here. The class data size must be the one used for the allocation, so mainType has to be set
// first.
void discard(SAObject* object)
{
    if (object->inst)
        B3D_InstFree(object->inst);
    SYS_FreeText(&object->name);
    if (object->classData)
        SYS_FreeMem(object->classData, SA_ClassDataSize(object->mainType));
    SYS_FreeMem(object, sizeof(SAObject));
}
} // namespace

// The light belongs to the caller and is in no scene and under no parent yet.
B3DInstance* SA_MakePointLight(int32_t red, int32_t green, int32_t blue, Fixed range, const char* name)
{
    B3DInstance* light = B3D_LightAlloc();
    if (!light)
        return nullptr;
    B3D_LightSetColor(light, red, green, blue);
    light->flags |= kInstWorldPointLight;
    light->lightAttenuation[0] = 0;
    light->lightAttenuation[1] = kFixedOne;
    light->lightAttenuation[2] = 0;
    light->lightRange = range;
    B3D_InstSetName(light, name);
    return light;
}

void SA_BuildSubInstances(SAObject* object)
{
    const SATypeRecord* type = SA_ObjectType(object);
    if (!type || !object->inst)
        return;
    // Stored even when it is 0 or the cut then fails to load.
    object->cutId = type_cut(object, type);
    if (object->cutId == 0)
        return;
    J3DCut* cut = J3D_LoadCut(object->cutId);
    if (!cut)
        return;
    for (int32_t row = 0; row < cut->rowCount; ++row) {
        const int32_t body = cut->rows[row].rowId32;
        // The object's own instance already shows its body, so only the other rows become
        // children.
        if (body == kNoBody || body == object->inst->bodyNumber)
            continue;
        B3DInstance* sub = make_sub_instance(object->inst, cut, row, "sub");
        const DockingBayRow* bay = docking_bay(body);
        if (sub && bay && bay->cut)
            build_bay_parts(sub, body, bay->cut);
    }
}

SAObject* SA_AllocObject(int16_t mainType, int16_t subType)
{
    ObjectBase* base = gObjectBase;
    if (!base || mainType < 0 || mainType >= kClassCount || mainType == SAC_UNUSED)
        return nullptr;
    // Whatever subtype the caller passes for these two is replaced by 0 before the check, so a sun
    // asked for with subtype 7 is made with 0.
    if (mainType == SAC_SUN || mainType == SAC_CAMERA)
        subType = 0;
    if (!subtype_valid(mainType, subType))
        return nullptr;
    // The clearing matters: discard and SA_FreeObject tell what has been set up so far by which
    // pointers, ids and wait slots are still zero.
    auto* object = static_cast<SAObject*>(SYS_AllocMem(sizeof(SAObject), MEMF_CLEAR));
    if (!object)
        return nullptr;
    object->mainType = static_cast<uint16_t>(mainType);
    object->subType = subType;
    object->marker = kObjectMarker;
    object->group = kNoGroup;
    object->classData = SYS_AllocMem(SA_ClassDataSize(mainType), MEMF_CLEAR);
    if (!object->classData) {
        discard(object);
        return nullptr;
    }
    const SATypeRecord* type = SA_TypeRecord(mainType, subType);
    const int32_t now = SA_Now();
    const Plan plan = fill_class(object, type, now);
    object->flags = plan.flags;
    // A sector is represented by a scene in its class data, so it has no instance and skips the
    // placing, light and sub-instance steps below.
    if (mainType != SAC_SECTOR)
        object->inst = make_instance(object, type, plan);
    object->name = SYS_CopyText(object_name(plan.textId));
    if (object->inst) {
        B3D_InstSetName(object->inst, object->name);
        B3D_InstSetRot(object->inst, 0, 0, 0);
        B3D_InstSetPos(object->inst, 0, 0, 0);
        if (mainType == SAC_SUN)
            make_sun_light(object);
        else if (mainType == SAC_PLANET)
            make_planet_light(object, type);
        // The range test depends on the numeric order of the classes. A sun falls inside it, but
        // type_cut answers 0 for it, so nothing is built.
        if ((mainType >= SAC_SUN && mainType <= SAC_SHIP) || mainType == SAC_GATE)
            SA_BuildSubInstances(object);
    }
    if (SA_IsContainer(object))
        if (SABayData* bay = SA_BayData(object))
            bay->bayState = 3;
    object->flags |= SAF_NEW;
    // Linking comes before the id because the failure path below uses SA_FreeObject, which unlinks
    // the node. The sector slot is filled last, so that path never leaves a slot pointing at a
    // freed sector.
    SYS_AddTail(&base->objects, &object->node);
    object->id = SYS_IdTableNewId(base->ids, reinterpret_cast<intptr_t>(object));
    if (object->id == 0) {
        // No id left: an object no script could name would only leak.
        SA_FreeObject(object);
        return nullptr;
    }
    if (mainType == SAC_SECTOR) {
        SAObject*& slot = base->sectors[subType];
        // An occupied slot is reported, yet the new sector still takes it. The earlier one stays
        // in the base's list, and freeing it later does not disturb the slot, since SA_FreeObject
        // clears only slots that hold the freed object.
        if (slot) {
            SE_ReportScriptError();
            SE_GetDebugAddress();
        }
        slot = object;
    }
    return object;
}

SAObject* SA_NewObject(int16_t mainType, int16_t subType)
{
    return SA_AllocObject(mainType, subType);
}

#pragma once
// The object base and the game objects: every thing of the simulated world is an SAObject of one of 21
// classes, hung from the base's list or from a container's contents list, named by an id of the base's
// id table. The base keeps the four sector slots the world step simulates, the player's ship and the
// mailbox for script answers addressed to the base.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;

// Object flags.
constexpr uint32_t SAF_NOTOBSTACLE = 0x00000001;
constexpr uint32_t SAF_NEW = 0x00000004;
constexpr uint32_t SAF_SHIPMARK = 0x00000020; // every ship; only scripts read it
constexpr uint32_t SAF_LAUNCHING = 0x00000080;
constexpr uint32_t SAF_REARLAUNCH = 0x00000100;
constexpr uint32_t SAF_HELD = 0x00000200;
constexpr uint32_t SAF_ACTOR = 0x00000400;
constexpr uint32_t SAF_NOAVOID = 0x00000800;
constexpr uint32_t SAF_COLLIDED = 0x00001000;
constexpr uint32_t SAF_WARNCOLLISION = 0x00002000;
constexpr uint32_t SAF_PROJECTILE = 0x00004000; // missiles and shots; only scripts read it
constexpr uint32_t SAF_SHIPMARK2 = 0x00020000; // every ship; only scripts read it
constexpr uint32_t SAF_PLAYER = 0x00040000;
constexpr uint32_t SAF_STEERING = 0x00080000;
constexpr uint32_t SAF_CONTAINER = 0x00100000;
constexpr uint32_t SAF_INAPPROACH = 0x00400000;
constexpr uint32_t SAF_MOVEDEXTERN = 0x00800000;
constexpr uint32_t SAF_ARMED = 0x01000000;
constexpr uint32_t SAF_GATEUSE = 0x02000000;
constexpr uint32_t SAF_DEAD = 0x08000000;
constexpr uint32_t SAF_APPROACHED = 0x10000000;
constexpr uint32_t SAF_BAYDOOR = 0x20000000;
constexpr uint32_t SAF_SHOT = 0x40000000;

// The object classes (mainType).
enum SAClass : uint16_t {
    SAC_SHOT = 0,
    SAC_SECTOR = 1,
    SAC_UNUSED = 2,
    SAC_SUN = 3,
    SAC_PLANET = 4,
    SAC_STATION = 5,
    SAC_STATION2 = 6,
    SAC_SHIP = 7,
    SAC_LASER = 8,
    SAC_SHIELD = 9,
    SAC_MISSILE = 10,
    SAC_WARE_FIRST = 11,
    SAC_WARE_LAST = 16,
    SAC_STATIC = 17,
    SAC_GATE = 18,
    SAC_CAMERA = 19,
    SAC_BEACON = 20,
};
constexpr int kClassCount = 21;

constexpr int16_t kNoGroup = -2;
constexpr uint16_t kObjectMarker = 0xcafe;
constexpr int kSectorSlots = 4;

struct SAObject {
    ListNode node; // next, prev: in the base's list or a container's contents
    int32_t id; // 0 when no id was free
    char* name;
    Fixed speed;
    Fixed desiredSpeed;
    int32_t rotAlpha;
    int32_t rotBeta;
    int32_t rotGamma;
    int32_t reserved1;
    int32_t reserved2;
    int32_t reserved3;
    int32_t reserved4;
    int32_t yawSpeed;
    int32_t pitchSpeed;
    int32_t rollSpeed;
    int32_t yawLeft;
    int32_t pitchLeft;
    int32_t rollLeft;
    int16_t group;
    uint32_t flags;
    uint16_t mainType;
    int16_t subType;
    void* classData; // the record of the class (object_classes.h); null for classes 2 and 17 only
    SAObject* container; // null while in the base's list
    Fixed glideX;
    Fixed glideY;
    Fixed glideZ;
    B3DInstance* inst; // null for sector objects (and when no instance could be made)
    int32_t reserved5;
    int32_t waitSlot; // 0: no script waits on the object
    int32_t waitHandle;
    int16_t answerFlag;
    int32_t answerValue;
    int32_t eventObject;
    int32_t reserved6;
    int32_t viewAngle;
    int32_t cutId;
    uint16_t marker;
    int32_t mass;
    // How many references of other objects' class data point at this object (SARef keeps it), so that
    // freeing an object nobody refers to need not search the world for holders.
    int32_t referenceCount;
    // The search index of the object's own contents (contents_index.h), or null; and the object's entry
    // in the index of its container.
    struct SAContentsIndex* contentsIndex;
    int32_t indexEntry;
};

// A reference from one object's class data to another object. Assigning keeps the target's
// referenceCount, so every holder field must be of this type; a cleared record holds no reference.
struct SARef {
    SAObject* object;

    SARef& operator=(SAObject* target)
    {
        if (object)
            --object->referenceCount;
        object = target;
        if (target)
            ++target->referenceCount;
        return *this;
    }
    SARef& operator=(const SARef& other) { return *this = other.object; }
    operator SAObject*() const { return object; }
    SAObject* operator->() const { return object; }
};

inline SAObject* SA_ObjectOf(ListNode* node)
{
    return reinterpret_cast<SAObject*>(node);
}

struct ObjectBase {
    int32_t worldShown;
    int32_t worldRunning;
    ListHead objects; // the top-level objects, sector objects among them
    IdTable* ids;
    SAObject* sectors[kSectorSlots];
    int16_t answerFlag;
    int32_t answerValue;
    int32_t galaxyMirror;
    SAObject* playerShip;
    SAObject* cameraObject;
    uint32_t baseFlags;
    int32_t viewAngle;
    int32_t lasersFired;
    int32_t missilesFired;
    int32_t laserHits;
    int32_t missileHits;
    int32_t distanceFraction;
    int32_t totalDistance;
};

// Bits of baseFlags.
constexpr uint32_t SABF_PAUSED = 0x1;
constexpr uint32_t SABF_UNITS = 0x2; // the target monitor shows world units
constexpr uint32_t SABF_BOOST = 0x4;

extern ObjectBase* gObjectBase;

// The base with its id table, the SA_ library registered in its slot; null without memory.
ObjectBase* SA_OpenObjectBase();
// Frees every object, the id table and the base.
void SA_CloseObjectBase();
// The completion callback of the library: handle 0 is the base's mailbox, any other handle an object id.
void SA_ScriptAnswer(int32_t handle, int32_t value);
// The object of the id; an id that names none raises the script error.
SAObject* SA_LookupObject(int32_t id);
// The same without the script error.
SAObject* SA_FindObject(int32_t id);
// Walks the object's tree (all top-level objects for null), forming each line for its depth; prints
// nothing.
void SA_DumpObject(SAObject* object);
// The cockpit shakes until the game clock + delay.
void SA_SetHitRappelDelay(int32_t delay);
// Hides the HUD and slides the cockpit out, unless an outer-view camera object exists.
void SA_SlideCockpitOut();

// The game clock in milliseconds (0 without a system base).
int32_t SA_Now();
// Whether an object of this class carries a contents list (sectors, stations, ships, gates and
// containers).
bool SA_HasContents(const SAObject* object);
// The object's contents list, or null for an object without one.
ListHead* SA_Contents(SAObject* object);
// SAF_CONTAINER of the object.
inline bool SA_IsContainer(const SAObject* object)
{
    return (object->flags & SAF_CONTAINER) != 0;
}

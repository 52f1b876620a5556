#pragma once
// The static type records of the object classes, the tables that hold them, and the class-specific
// record every object owns. The tables are read-only data compiled into the program; tests put their own
// in place through SA_SetTypeTables.
//
// Class data are listed field by field in the order the save file writes them, one word each (object
// and instance pointers as their ids, a list header as its three words).

#include <cstdint>

#include "system/services.h"
#include "world/object_base.h"

struct B3DInstance;
struct B3DScene;

constexpr int kTypeClassWords = 22;

// The class words of the type records, by class.
struct SAShotType {
    int32_t damage, shotEnergy, hitSound, lifetime;
    Fixed maxSpeed;
    int32_t smokeKind, lightRed, lightGreen, lightBlue;
    Fixed extentX, extentY, extentZ;
    int32_t spare[10];
};
struct SAPlanetType {
    int32_t lightRed, lightGreen, lightBlue, cutId;
    int32_t spare[18];
};
struct SAStationType {
    int32_t ambientSound;
    Fixed dockZ, approachZ;
    int32_t soundLevel, cutId;
    int32_t spare[17];
};
struct SAShipType {
    Fixed maxSpeed, acceleration;
    int32_t ambientSound, evalTicks, smokeKind, glowBody, powerGeneration, spare1, engineLevel, cutId,
        cockpitBody, maxLaserType, maxLasers, maxShieldType, maxShields, maxRocketType, maxRockets,
        maxExtraSpeed, maxExtraRotSpeed, tradeContainerSize, maxTradeContainerSize, dockBaySize;
};
struct SALaserType {
    int32_t refireDelay, fireSound, shotType, energyMax;
    Fixed rechargeRate;
    int32_t spare[17];
};
struct SAShieldType {
    int32_t spare1, energyMax, explosionKind;
    Fixed rechargeRate;
    int32_t spare[18];
};
struct SAMissileType {
    Fixed maxSpeed, acceleration;
    int32_t launchSound, ambientSound, spare1, strength, spare2, flightTime, spare3, glowBody, explosionSound,
        spare4, engineLevel;
    int32_t spare[9];
};
struct SAGateType {
    int32_t cutId;
    int32_t spare[21];
};

struct SATypeRecord {
    int32_t body; // -1: none
    int32_t compBody; // 0: none
    Fixed yawStep;
    Fixed pitchStep;
    Fixed rollStep;
    int16_t kind; // ships: the ship kind 0..10; -1 for none
    int32_t textId; // -1: none
    int32_t volume;
    int32_t relValue;
    int32_t priMaxP;
    int32_t secMaxP;
    union {
        SAShotType shot;
        SAPlanetType planet;
        SAStationType station;
        SAShipType ship;
        SALaserType laser;
        SAShieldType shield;
        SAMissileType missile;
        SAGateType gate;
        int32_t words[kTypeClassWords];
    };
};
static_assert(sizeof(SAShipType) == kTypeClassWords * 4 && sizeof(SAShotType) == kTypeClassWords * 4
    && sizeof(SAMissileType) == kTypeClassWords * 4 && sizeof(SAStationType) == kTypeClassWords * 4);

// A table per class and its number of records; a class without table has null and 0.
struct SATypeTables {
    const SATypeRecord* tables[kClassCount];
    uint16_t counts[kClassCount];
};

// The tables in force (the compiled-in sample tables unless a test put others in place).
const SATypeTables& SA_TypeTables();
// Puts tables in place; null restores the compiled-in ones.
void SA_SetTypeTables(const SATypeTables* tables);
// The record of the class and subtype, or null when either lies outside the tables.
const SATypeRecord* SA_TypeRecord(int32_t mainType, int32_t subType);
// The record of the object's type, or null.
const SATypeRecord* SA_ObjectType(const SAObject* object);

// Ship kinds 0, 2 and 3 are containers.
constexpr bool SA_IsContainerKind(int16_t kind)
{
    return kind == 0 || kind == 2 || kind == 3;
}

// The class data. A contents list header opens the record of every class that has contents.
struct SAShotData {
    int32_t expiryTime;
    SARef shooter;
    int32_t smokeDistance;
    B3DInstance* light;
};
struct SASectorData {
    ListHead contents;
    B3DScene* scene;
};
struct SASunData {
    B3DInstance* light;
};
struct SAPlanetData {
    uint32_t friendMask;
    uint32_t foeMask;
    B3DInstance* light;
};
// What stations, ships and gates share after the contents list.
struct SABayData {
    ListHead contents;
    int32_t createTime; // also the time until which the bay doors stay open
    Fixed dockPoint[3]; // in units of the body's size
    Fixed approachPoint[3];
    int32_t lightIndex;
    int32_t lightTimer;
    int32_t bayState; // 0 opening, 1 closing, 2 open, 3 closed
};
struct SAStationData {
    SABayData bay;
    uint32_t friendMask;
    uint32_t foeMask;
    int32_t wareId;
};
// The course commands of ships (SAShipData::courseType); values without a name carry no command.
enum CourseType : uint16_t {
    CourseNone = 0,
    CourseFlyBeforeContainer = 4,
    CourseFlyIntoContainer = 5,
    CourseTurnToObject = 6,
    CourseWarpAway = 8,
    CourseFlyOutOfSector = 9,
    CourseHoldHeading = 10,
    CourseAttack = 16,
    CourseAttackBig = 17,
    CourseAvoidCollision = 18,
    CourseEscort = 20,
    CourseFollow = 21,
    CourseFollowByCut = 22,
    CourseCapture = 24,
    CourseMovePos = 25,
    CoursePlayerLand = 27,
    CourseClearFromCarrier = 28,
    CourseIdle = 29,
    CourseClearFromHangar = 30,
    CourseRotateToAngles = 31,
    CourseGlidePos = 32,
};

constexpr int kThreatSlots = 5;
struct SAShipData {
    SABayData bay;
    int16_t threatCount;
    SARef threats[kThreatSlots];
    int32_t evalInterval;
    int32_t nextEvalTime;
    int32_t warpTime;
    int16_t warpStage;
    uint32_t friendMask;
    uint32_t foeMask;
    SARef target;
    int32_t destX;
    int32_t destY;
    int32_t destZ;
    uint16_t courseType;
    int32_t smokeDistance;
    int32_t courseParam;
    int32_t rowId;
    B3DInstance* spotlight;
    int32_t maxAvoidShield;
    Fixed extraRotSpeed;
    Fixed extraSpeed;
};
struct SALaserData {
    int32_t count;
    Fixed charge; // part of energyMax, 1.0 full
    int16_t mount; // 0: none
    int32_t nextFireTime;
};
struct SAShieldData {
    int32_t count;
    Fixed charge;
};
struct SAMissileData {
    int32_t count;
    int16_t word;
    int32_t expiryTime;
    SARef shooter;
    SARef target;
    int32_t smokeDistance;
};
struct SAWareData {
    int32_t count;
};
struct SAStaticData {
    int16_t word;
};
struct SAGateData {
    SABayData bay;
    B3DInstance* glowA;
    int32_t reserved;
    int32_t effectTime;
    B3DInstance* glowB;
    int32_t partsShown;
};
struct SACameraData {
    SARef viewed;
    int32_t distance;
    int32_t count;
};
struct SABeaconData {
    int32_t specialParameter;
};

// The size of the class data of a class; 0 for class 2 and classes outside 0..20.
uint32_t SA_ClassDataSize(int32_t mainType);

// The class data of the object when it is of the class, else null.
SAShipData* SA_ShipData(SAObject* object);
SABayData* SA_BayData(SAObject* object); // stations, ships and gates
SAStationData* SA_StationData(SAObject* object);
SASectorData* SA_SectorData(SAObject* object);
SAShotData* SA_ShotData(SAObject* object);
SAMissileData* SA_MissileData(SAObject* object);
SACameraData* SA_CameraData(SAObject* object);
SALaserData* SA_LaserData(SAObject* object);
SAShieldData* SA_ShieldData(SAObject* object);

// The type queries.
Fixed SA_GetTypeMaxSpeed(int32_t mainType, int32_t subType);
// The name text of the type (a script string's text), "--- NO TEXT ---" without table or record.
const char* SA_GetTypeName(int32_t mainType, int32_t subType);
// The first class and record whose body is the number; 1 found, 0 not.
int32_t SA_FindTypeByBody(int32_t body, int32_t* mainType, int32_t* subType);
// The name of the first record whose body, or compBody above 0, is the number; "--- Unknown Body ---".
const char* SA_GetBodyTypeName(int32_t body);

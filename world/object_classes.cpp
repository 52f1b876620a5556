/*
 * Answers questions about object types and gives typed access to each object's class record. Type
 * queries go through SA_TypeRecord, which checks class and subtype against the tables in force,
 * while the two searches by body scan those tables directly. The SA_...Data accessors compare
 * mainType before casting classData, so callers can pass any object, or null, and test the result.
 */
#include "world/object_classes.h"

#include "script/services.h"

extern const SATypeTables kSampleTypeTables;

namespace {
const SATypeTables* gTables = &kSampleTypeTables;

constexpr Fixed kCameraObjectMaxSpeed = 120000;
constexpr const char* kNoText = "--- NO TEXT ---";
constexpr const char* kUnknownBody = "--- Unknown Body ---";

// The cast itself is unchecked: the caller's condition must admit only classes whose record is, or
// begins with, a T.
template<typename T> T* data_of(SAObject* object, bool wanted)
{
    return object && wanted ? static_cast<T*>(object->classData) : nullptr;
}

const char* type_text(const SATypeRecord* record)
{
    return record->textId > 0 ? SE_GetTextString(record->textId) : kNoText;
}
} // namespace

const SATypeTables& SA_TypeTables()
{
    return *gTables;
}

void SA_SetTypeTables(const SATypeTables* tables)
{
    // Only the pointer is kept, so the caller's tables must stay alive while in force. Null falls
    // back to the samples, which keeps gTables from ever being null.
    gTables = tables ? tables : &kSampleTypeTables;
}

const SATypeRecord* SA_TypeRecord(int32_t mainType, int32_t subType)
{
    // A negative class or subtype is refused before it can index a table; a subtype equal to the
    // count is already outside.
    if (mainType < 0 || mainType >= kClassCount || subType < 0)
        return nullptr;
    if (!gTables->tables[mainType] || subType >= gTables->counts[mainType])
        return nullptr;
    return &gTables->tables[mainType][subType];
}

const SATypeRecord* SA_ObjectType(const SAObject* object)
{
    return object ? SA_TypeRecord(object->mainType, object->subType) : nullptr;
}

uint32_t SA_ClassDataSize(int32_t mainType)
{
    // These sizes must agree with the record types the accessors cast to: a class given a larger
    // record in one place needs it in the other too.
    switch (mainType) {
    case SAC_SHOT:
        return sizeof(SAShotData);
    case SAC_SECTOR:
        return sizeof(SASectorData);
    case SAC_SUN:
        return sizeof(SASunData);
    case SAC_PLANET:
        return sizeof(SAPlanetData);
    case SAC_STATION:
    case SAC_STATION2:
        return sizeof(SAStationData);
    case SAC_SHIP:
        return sizeof(SAShipData);
    case SAC_LASER:
        return sizeof(SALaserData);
    case SAC_SHIELD:
        return sizeof(SAShieldData);
    case SAC_MISSILE:
        return sizeof(SAMissileData);
    case SAC_STATIC:
        return sizeof(SAStaticData);
    case SAC_GATE:
        return sizeof(SAGateData);
    case SAC_CAMERA:
        return sizeof(SACameraData);
    case SAC_BEACON:
        return sizeof(SABeaconData);
    default:
        return mainType >= SAC_WARE_FIRST && mainType <= SAC_WARE_LAST ? sizeof(SAWareData) : 0;
    }
}

SAShipData* SA_ShipData(SAObject* object)
{
    return data_of<SAShipData>(object, object && object->mainType == SAC_SHIP);
}

SABayData* SA_BayData(SAObject* object)
{
    if (!object)
        return nullptr;
    const uint16_t c = object->mainType;
    // Station, ship and gate records all begin with their SABayData member, so one cast serves the
    // four classes.
    return data_of<SABayData>(
        object, c == SAC_STATION || c == SAC_STATION2 || c == SAC_SHIP || c == SAC_GATE);
}

SAStationData* SA_StationData(SAObject* object)
{
    return data_of<SAStationData>(
        object, object && (object->mainType == SAC_STATION || object->mainType == SAC_STATION2));
}

SASectorData* SA_SectorData(SAObject* object)
{
    return data_of<SASectorData>(object, object && object->mainType == SAC_SECTOR);
}

SAShotData* SA_ShotData(SAObject* object)
{
    return data_of<SAShotData>(object, object && object->mainType == SAC_SHOT);
}

SAMissileData* SA_MissileData(SAObject* object)
{
    return data_of<SAMissileData>(object, object && object->mainType == SAC_MISSILE);
}

SACameraData* SA_CameraData(SAObject* object)
{
    return data_of<SACameraData>(object, object && object->mainType == SAC_CAMERA);
}

SALaserData* SA_LaserData(SAObject* object)
{
    return data_of<SALaserData>(object, object && object->mainType == SAC_LASER);
}

SAShieldData* SA_ShieldData(SAObject* object)
{
    return data_of<SAShieldData>(object, object && object->mainType == SAC_SHIELD);
}

Fixed SA_GetTypeMaxSpeed(int32_t mainType, int32_t subType)
{
    // Cameras take a fixed speed and are answered before the lookup, so they need no type record.
    if (mainType == SAC_CAMERA)
        return kCameraObjectMaxSpeed;
    const SATypeRecord* record = SA_TypeRecord(mainType, subType);
    if (!record)
        return 0;
    // The class selects the valid union member; for classes without a speed word the result is 0
    // rather than another class's data.
    switch (mainType) {
    case SAC_SHOT:
        return record->shot.maxSpeed;
    case SAC_SHIP:
        return record->ship.maxSpeed;
    case SAC_MISSILE:
        return record->missile.maxSpeed;
    default:
        return 0;
    }
}

const char* SA_GetTypeName(int32_t mainType, int32_t subType)
{
    const SATypeRecord* record = SA_TypeRecord(mainType, subType);
    return record ? type_text(record) : kNoText;
}

// Classes are searched in ascending order, then subtypes, so the lowest class wins when records
// share a body. The outputs are left untouched when nothing matches.
int32_t SA_FindTypeByBody(int32_t body, int32_t* mainType, int32_t* subType)
{
    for (int32_t c = 0; c < kClassCount; ++c) {
        for (int32_t t = 0; gTables->tables[c] && t < gTables->counts[c]; ++t) {
            if (gTables->tables[c][t].body == body) {
                *mainType = c;
                *subType = t;
                return 1;
            }
        }
    }
    return 0;
}

const char* SA_GetBodyTypeName(int32_t body)
{
    for (int32_t c = 0; c < kClassCount; ++c) {
        for (int32_t t = 0; gTables->tables[c] && t < gTables->counts[c]; ++t) {
            const SATypeRecord& record = gTables->tables[c][t];
            // A compBody of 0 means none, so a search for body 0 can match only through the body
            // field. Both fields are tested per record, so an earlier compBody match beats a later
            // body match.
            if (record.body == body || (record.compBody > 0 && record.compBody == body))
                return type_text(&record);
        }
    }
    return kUnknownBody;
}

/*
 * Carries the galaxy, the objects, the timed effects, the dust and the logo between the running
 * game and a save file, with SaveWorld as the plain copy in between: capture then write on saving,
 * parse then apply on loading. Objects travel as flattened trees, each object followed by its
 * contents, and name one another and their 3D instances by id, 0 for none. Applying looks up
 * instances and scenes by id, so those have to be loaded before it; references between objects
 * wait until all objects have been made.
 */
#include "savegame/save_world.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "dialogs/services.h"
#include "engine3d/services.h"
#include "savegame/save_stream.h"
#include "script/services.h"
#include "system/services.h"
#include "world/services.h"

namespace {
// The fixed words of one object. Its extra words and name come on top, so the bytes left divided
// by this is an upper bound for any object count in the file.
constexpr uint32_t kObjectBytes = 4 * kSaveObjectWords;
constexpr int kReservedSectorWords = 8;
// Bounds the levels of nested contents in parse_objects, whose stack would otherwise grow as deep
// as a damaged file claims.
constexpr size_t kMaxTreeDepth = 256;
// Main types 0 to 20 have a word count in SAV_ClassExtraWords; an object of a type outside them
// fails the parse.
constexpr int32_t kClassCountSaved = 21;

// Where the class words keep their references to other objects and instances.
constexpr int kShotShooter = 1, kShotLight = 3;
constexpr int kSectorScene = 3;
constexpr int kPlanetLight = 2;
constexpr int kStationFriend = 11;
// Places in the ship's 35 words: 0 is the contents count, 1 to 10 the bay, 11 the threat count, 12
// to 16 the threats and 17 to 34 the rest, where the target is the seventh (17 + 6 = 23) and the
// spotlight the sixteenth (17 + 15 = 32). A word added in capture_extra shifts all those behind
// it, here and in apply_extra, and changes the total.
constexpr int kShipThreatCount = 11, kShipThreats = 12, kShipEval = 17, kShipTarget = 23, kShipSpotlight = 32;
constexpr int kGateGlowA = 11, kGateGlowB = 14;
constexpr int kMissileShooter = 3, kMissileTarget = 4;

// Null becomes 0, which cannot clash with a saved object, since check_objects takes ids from 1 up.
int32_t id_of(const SAObject* object)
{
    return object ? object->id : 0;
}

int32_t inst_id(const B3DInstance* inst)
{
    return inst ? inst->id : 0;
}

// The types whose first extra word is their contents count. This list and capture_extra have to
// agree: otherwise the parser would take some other word for a count, or miss one, and misread the
// nesting from there on.
bool has_contents(int32_t mainType)
{
    return mainType == SAC_SECTOR || mainType == SAC_STATION || mainType == SAC_STATION2
        || mainType == SAC_SHIP || mainType == SAC_GATE;
}

int32_t main_type(const SaveObject& o)
{
    return (o.words[SOW_TYPE] >> 16) & 0xff;
}

// Appends ten words in the order get_bay reads them. The bay's contents list is not among them; it
// fills again when the loaded objects are linked into their containers.
void put_bay(std::vector<int32_t>& w, const SABayData& bay)
{
    w.push_back(bay.createTime);
    for (Fixed v : bay.dockPoint)
        w.push_back(v);
    for (Fixed v : bay.approachPoint)
        w.push_back(v);
    w.push_back(bay.lightIndex);
    w.push_back(bay.lightTimer);
    w.push_back(bay.bayState);
}

void get_bay(const int32_t* w, SABayData* bay)
{
    bay->createTime = w[0];
    for (int k = 0; k < 3; ++k) {
        bay->dockPoint[k] = w[1 + k];
        bay->approachPoint[k] = w[4 + k];
    }
    bay->lightIndex = w[7];
    bay->lightTimer = w[8];
    bay->bayState = w[9];
}

// Counts the direct contents only, by the same walk capture_tree makes. The number stands in front
// of the children in the file, and the parser takes exactly that many objects as belonging here.
int32_t count_contents(SAObject* object)
{
    int32_t n = 0;
    if (ListHead* contents = SA_Contents(object))
        for (ListNode* c = SYS_FirstNode(contents); c; c = SYS_NextNode(c))
            ++n;
    return n;
}

// Gives the words that depend on the object's class. There must be exactly SAV_ClassExtraWords of
// them, because the file holds no length for them and the parser reads by that count. A gate has 1
// contents count, 10 bay words and 5 of its own, which makes 16.
std::vector<int32_t> capture_extra(SAObject* o)
{
    std::vector<int32_t> w;
    void* data = o->classData;
    const int32_t c = o->mainType;
    // The parser expects the class's words whether or not the object had class data, so zeros fill
    // their place.
    if (!data && SAV_ClassExtraWords(c) > 0)
        return std::vector<int32_t>(static_cast<size_t>(SAV_ClassExtraWords(c)), 0);
    switch (c) {
    case SAC_SHOT: {
        auto* d = static_cast<SAShotData*>(data);
        w = {d->expiryTime, id_of(d->shooter), d->smokeDistance, inst_id(d->light)};
        break;
    }
    case SAC_SECTOR:
        w = {count_contents(o), 0, 0,
            static_cast<SASectorData*>(data)->scene ? static_cast<SASectorData*>(data)->scene->id : 0};
        break;
    case SAC_SUN:
        w = {inst_id(static_cast<SASunData*>(data)->light)};
        break;
    case SAC_PLANET: {
        auto* d = static_cast<SAPlanetData*>(data);
        w = {static_cast<int32_t>(d->friendMask), static_cast<int32_t>(d->foeMask), inst_id(d->light)};
        break;
    }
    case SAC_STATION:
    case SAC_STATION2: {
        auto* d = static_cast<SAStationData*>(data);
        w = {count_contents(o)};
        put_bay(w, d->bay);
        w.insert(w.end(), {static_cast<int32_t>(d->friendMask), static_cast<int32_t>(d->foeMask), d->wareId});
        break;
    }
    case SAC_SHIP: {
        auto* d = static_cast<SAShipData*>(data);
        w = {count_contents(o)};
        put_bay(w, d->bay);
        w.push_back(d->threatCount);
        // All slots are written whatever the count, which keeps the words behind them at fixed
        // places. Slots past the count go out as 0 and their pointers are not followed.
        for (int k = 0; k < kThreatSlots; ++k)
            w.push_back(k < d->threatCount ? id_of(d->threats[k]) : 0);
        w.insert(w.end(),
            {d->evalInterval, d->nextEvalTime, d->warpTime, d->warpStage, static_cast<int32_t>(d->friendMask),
                static_cast<int32_t>(d->foeMask), id_of(d->target), d->destX, d->destY, d->destZ,
                d->courseType, d->smokeDistance, d->courseParam, d->maxAvoidShield, d->rowId,
                inst_id(d->spotlight), d->extraRotSpeed, d->extraSpeed});
        break;
    }
    case SAC_LASER: {
        auto* d = static_cast<SALaserData*>(data);
        w = {d->count, d->charge, d->mount, d->nextFireTime};
        break;
    }
    case SAC_SHIELD: {
        auto* d = static_cast<SAShieldData*>(data);
        w = {d->count, d->charge};
        break;
    }
    case SAC_MISSILE: {
        auto* d = static_cast<SAMissileData*>(data);
        w = {d->count, d->word, d->expiryTime, id_of(d->shooter), id_of(d->target), d->smokeDistance};
        break;
    }
    case SAC_GATE: {
        auto* d = static_cast<SAGateData*>(data);
        w = {count_contents(o)};
        put_bay(w, d->bay);
        w.insert(w.end(), {inst_id(d->glowA), d->reserved, d->effectTime, inst_id(d->glowB), d->partsShown});
        break;
    }
    case SAC_CAMERA: {
        auto* d = static_cast<SACameraData*>(data);
        w = {id_of(d->viewed), d->distance, d->count};
        break;
    }
    case SAC_BEACON:
        w = {static_cast<SABeaconData*>(data)->specialParameter};
        break;
    default:
        if (c >= SAC_WARE_FIRST && c <= SAC_WARE_LAST)
            w = {static_cast<SAWareData*>(data)->count};
        break;
    }
    return w;
}

// Appends the object and then, depth first, all it contains. A sector with two ships, the first
// carrying a laser, comes out as sector, first ship, laser, second ship; the parser gets the
// nesting back from the contents counts.
void capture_tree(SAObject* o, std::vector<SaveObject>* out)
{
    SaveObject s {};
    int32_t* w = s.words;
    w[SOW_ID] = o->id;
    w[SOW_SPEED] = o->speed;
    w[SOW_DESIRED_SPEED] = o->desiredSpeed;
    const int32_t rotation[] = {o->rotAlpha, o->rotBeta, o->rotGamma};
    const int32_t reserved[] = {o->reserved1, o->reserved2, o->reserved3, o->reserved4};
    const int32_t turn[] = {o->yawSpeed, o->pitchSpeed, o->rollSpeed, o->yawLeft, o->pitchLeft, o->rollLeft};
    std::memcpy(w + SOW_ROTATION, rotation, sizeof rotation);
    std::memcpy(w + SOW_RESERVED, reserved, sizeof reserved);
    // Six words in one copy: the three speeds and then the three remaining turns. make_object
    // reads the second three from SOW_TURN_LEFT, so that has to lie right behind the speeds.
    std::memcpy(w + SOW_TURN_SPEED, turn, sizeof turn);
    w[SOW_FLAGS] = static_cast<int32_t>(o->flags);
    w[SOW_CONTAINER] = id_of(o->container);
    w[SOW_GLIDE] = o->glideX;
    w[SOW_GLIDE + 1] = o->glideY;
    w[SOW_GLIDE + 2] = o->glideZ;
    w[SOW_INST] = inst_id(o->inst);
    w[SOW_RESERVED5] = o->reserved5;
    w[SOW_WAIT_SLOT] = o->waitSlot;
    w[SOW_WAIT_HANDLE] = o->waitHandle;
    w[SOW_ANSWER_VALUE] = o->answerValue;
    w[SOW_EVENT_OBJECT] = o->eventObject;
    w[SOW_RESERVED6] = o->reserved6;
    w[SOW_VIEW_ANGLE] = o->viewAngle;
    w[SOW_GROUP] = o->group;
    // Main type in the high half, sub type in the low one. The cast to 16 bits keeps a negative
    // sub type out of the high half: main type 7 with sub type -1 gives 0x0007FFFF, which reads
    // back as 7 and -1.
    w[SOW_TYPE]
        = static_cast<int32_t>(static_cast<uint32_t>(o->mainType) << 16 | static_cast<uint16_t>(o->subType));
    w[SOW_ANSWER_FLAG] = o->answerFlag;
    // The length counts the terminating zero, so 0 means no name at all and 1 an empty name.
    if (o->name) {
        s.name = o->name;
        w[SOW_NAME_LENGTH] = static_cast<int32_t>(s.name.size() + 1);
    }
    w[SOW_CUT] = o->cutId;
    w[SOW_MASS] = o->mass;
    s.extra = capture_extra(o);
    out->push_back(std::move(s));
    if (has_contents(o->mainType))
        if (ListHead* contents = SA_Contents(o))
            for (ListNode* c = SYS_FirstNode(contents); c; c = SYS_NextNode(c))
                capture_tree(SA_ObjectOf(c), out);
}

// Reads the flattened trees with a stack of counts in place of recursion; each entry is the number
// of objects still due at one level. One sector with two empty ships starts as {1}, is {0, 2}
// after the sector, then {0, 1} and {0, 0}, and the used-up levels are popped.
bool parse_objects(SaveReader& in, uint32_t trees, std::vector<SaveObject>* out)
{
    std::vector<uint32_t> pending {trees};
    while (!pending.empty() && in.ok()) {
        if (pending.back() == 0) {
            pending.pop_back();
            continue;
        }
        --pending.back();
        if (in.left() < kObjectBytes)
            return false;
        SaveObject o {};
        for (int32_t& w : o.words)
            w = in.getI32();
        const int32_t mainType = main_type(o);
        const auto subType = static_cast<int16_t>(o.words[SOW_TYPE] & 0xffff);
        const int32_t words = SAV_ClassExtraWords(mainType);
        const int32_t nameLength = o.words[SOW_NAME_LENGTH];
        // The order matters: a negative word count drops types without an entry before the type
        // tables are indexed by them. The sub type is checked only where the main type has
        // records, and the extra words have to fit the bytes left before the vector is sized by
        // them.
        if (words < 0 || (SA_TypeTables().counts[mainType] && !SA_TypeRecord(mainType, subType))
            || nameLength < 0 || static_cast<uint32_t>(words) > in.left() / 4)
            return false;
        o.extra.resize(static_cast<size_t>(words));
        for (int32_t& w : o.extra)
            w = in.getI32();
        if (static_cast<uint32_t>(nameLength) > in.left())
            return false;
        if (nameLength > 0) {
            std::string name(static_cast<size_t>(nameLength), '\0');
            in.getBytes(name.data(), name.size());
            o.name = name.c_str(); // up to the first zero, which the length then counts
            // SAV_WriteWorld puts out size() + 1 name bytes, so the length word has to follow the
            // shortened text: a length of 10 over "Nova" and six zeros becomes 5.
            o.words[SOW_NAME_LENGTH] = static_cast<int32_t>(o.name.size() + 1);
        }
        // The loop in apply_object_refs fills the threat slots up to this count with no test of
        // its own, so a count past the slots has to fail here.
        if (mainType == SAC_SHIP
            && (o.extra[kShipThreatCount] < 0 || o.extra[kShipThreatCount] > kThreatSlots))
            return false;
        const int32_t contents = has_contents(mainType) ? o.extra[0] : 0;
        // Every object takes at least its fixed words, so a count of 4 with room for only 3 such
        // blocks cannot be true. This also keeps the level pushed below within what the file can
        // hold.
        if (contents < 0 || static_cast<uint32_t>(contents) > in.left() / kObjectBytes)
            return false;
        out->push_back(std::move(o));
        if (contents > 0) {
            if (pending.size() > kMaxTreeDepth)
                return false;
            pending.push_back(static_cast<uint32_t>(contents));
        }
    }
    return in.ok();
}

// Unique ids in the id range, and container references that end at a top-level object.
bool check_objects(const std::vector<SaveObject>& objects)
{
    std::map<int32_t, int32_t> containers;
    // An object owns its instance, so no two objects may name the same one.
    std::set<int32_t> instances;
    for (const SaveObject& o : objects)
        if (o.words[SOW_ID] < 1 || o.words[SOW_ID] > kMaxId
            || !containers.emplace(o.words[SOW_ID], o.words[SOW_CONTAINER]).second
            || (o.words[SOW_INST] != 0 && !instances.insert(o.words[SOW_INST]).second))
            return false;
    for (const auto& [id, container] : containers) {
        // Follows the containers upwards. Meeting the starting id again is a loop through this
        // object; a loop higher up that does not include it is ended by the step count. A
        // container id that no saved object has ends the walk just as 0 does.
        int32_t at = container;
        for (size_t steps = 0; at != 0; ++steps) {
            if (at == id || steps > containers.size())
                return false;
            auto found = containers.find(at);
            at = found == containers.end() ? 0 : found->second;
        }
    }
    return true;
}

// Restores the class words that need no other object: plain numbers, and 3D instances and scenes
// by id. It runs while the objects are still being made, so references to objects are left to
// apply_object_refs. The contents lists are initialised here, because the class data arrives
// merely zeroed and SAV_ApplyWorld later links objects into those lists.
void apply_extra(SAObject* o, const std::vector<int32_t>& w)
{
    void* data = o->classData;
    if (!data || w.empty())
        return;
    switch (o->mainType) {
    case SAC_SHOT: {
        auto* d = static_cast<SAShotData*>(data);
        d->expiryTime = w[0];
        d->smokeDistance = w[2];
        d->light = B3D_FindInst(w[kShotLight]);
        break;
    }
    case SAC_SECTOR:
        SYS_InitList(&static_cast<SASectorData*>(data)->contents);
        static_cast<SASectorData*>(data)->scene = B3D_FindScene(w[kSectorScene]);
        break;
    case SAC_SUN:
        static_cast<SASunData*>(data)->light = B3D_FindInst(w[0]);
        break;
    case SAC_PLANET: {
        auto* d = static_cast<SAPlanetData*>(data);
        d->friendMask = static_cast<uint32_t>(w[0]);
        d->foeMask = static_cast<uint32_t>(w[1]);
        d->light = B3D_FindInst(w[kPlanetLight]);
        break;
    }
    case SAC_STATION:
    case SAC_STATION2: {
        auto* d = static_cast<SAStationData*>(data);
        SYS_InitList(&d->bay.contents);
        get_bay(&w[1], &d->bay);
        d->friendMask = static_cast<uint32_t>(w[kStationFriend]);
        d->foeMask = static_cast<uint32_t>(w[kStationFriend + 1]);
        d->wareId = w[kStationFriend + 2];
        break;
    }
    case SAC_SHIP: {
        auto* d = static_cast<SAShipData*>(data);
        SYS_InitList(&d->bay.contents);
        get_bay(&w[1], &d->bay);
        d->threatCount = static_cast<int16_t>(w[kShipThreatCount]);
        // r counts from the ship's word 17. Two entries are passed over below: r[6] is the target,
        // which has to wait for apply_object_refs, and r[15] is the spotlight, read through its
        // own constant.
        const int32_t* r = &w[kShipEval];
        d->evalInterval = r[0];
        d->nextEvalTime = r[1];
        d->warpTime = r[2];
        d->warpStage = static_cast<int16_t>(r[3]);
        d->friendMask = static_cast<uint32_t>(r[4]);
        d->foeMask = static_cast<uint32_t>(r[5]);
        d->destX = r[7];
        d->destY = r[8];
        d->destZ = r[9];
        d->courseType = static_cast<uint16_t>(r[10]);
        d->smokeDistance = r[11];
        d->courseParam = r[12];
        d->maxAvoidShield = r[13];
        d->rowId = r[14];
        d->spotlight = B3D_FindInst(w[kShipSpotlight]);
        d->extraRotSpeed = r[16];
        d->extraSpeed = r[17];
        break;
    }
    case SAC_LASER: {
        auto* d = static_cast<SALaserData*>(data);
        d->count = w[0];
        d->charge = w[1];
        d->mount = static_cast<int16_t>(w[2]);
        d->nextFireTime = w[3];
        break;
    }
    case SAC_SHIELD:
        static_cast<SAShieldData*>(data)->count = w[0];
        static_cast<SAShieldData*>(data)->charge = w[1];
        break;
    case SAC_MISSILE: {
        auto* d = static_cast<SAMissileData*>(data);
        d->count = w[0];
        d->word = static_cast<int16_t>(w[1]);
        d->expiryTime = w[2];
        d->smokeDistance = w[5];
        break;
    }
    case SAC_GATE: {
        auto* d = static_cast<SAGateData*>(data);
        SYS_InitList(&d->bay.contents);
        get_bay(&w[1], &d->bay);
        d->glowA = B3D_FindInst(w[kGateGlowA]);
        d->reserved = w[kGateGlowA + 1];
        d->effectTime = w[kGateGlowA + 2];
        d->glowB = B3D_FindInst(w[kGateGlowB]);
        d->partsShown = w[kGateGlowB + 1];
        break;
    }
    case SAC_CAMERA:
        static_cast<SACameraData*>(data)->distance = w[1];
        static_cast<SACameraData*>(data)->count = w[2];
        break;
    case SAC_BEACON:
        static_cast<SABeaconData*>(data)->specialParameter = w[0];
        break;
    default:
        if (o->mainType >= SAC_WARE_FIRST && o->mainType <= SAC_WARE_LAST)
            static_cast<SAWareData*>(data)->count = w[0];
        break;
    }
}

// The object references of the class words, once every object exists.
void apply_object_refs(SAObject* o, const std::vector<int32_t>& w)
{
    void* data = o->classData;
    if (!data || w.empty())
        return;
    switch (o->mainType) {
    case SAC_SHOT:
        static_cast<SAShotData*>(data)->shooter = SA_FindObject(w[kShotShooter]);
        break;
    case SAC_SHIP: {
        auto* d = static_cast<SAShipData*>(data);
        for (int k = 0; k < d->threatCount; ++k)
            d->threats[k] = SA_FindObject(w[kShipThreats + k]);
        d->target = SA_FindObject(w[kShipTarget]);
        break;
    }
    case SAC_MISSILE:
        static_cast<SAMissileData*>(data)->shooter = SA_FindObject(w[kMissileShooter]);
        static_cast<SAMissileData*>(data)->target = SA_FindObject(w[kMissileTarget]);
        break;
    case SAC_CAMERA:
        static_cast<SACameraData*>(data)->viewed = SA_FindObject(w[0]);
        break;
    default:
        break;
    }
}

// Builds one live object, registers it under its saved id and puts it at the tail of the top-level
// list, whatever its container is. The container field stays null until SAV_ApplyWorld links the
// object. Null is answered when memory runs out or the id table refuses the object, after freeing
// what was allocated here.
SAObject* make_object(const SaveObject& s)
{
    auto* o = static_cast<SAObject*>(SYS_AllocMem(sizeof(SAObject), MEMF_CLEAR));
    if (!o)
        return nullptr;
    const int32_t* w = s.words;
    o->id = w[SOW_ID];
    o->speed = w[SOW_SPEED];
    o->desiredSpeed = w[SOW_DESIRED_SPEED];
    o->rotAlpha = w[SOW_ROTATION];
    o->rotBeta = w[SOW_ROTATION + 1];
    o->rotGamma = w[SOW_ROTATION + 2];
    o->reserved1 = w[SOW_RESERVED];
    o->reserved2 = w[SOW_RESERVED + 1];
    o->reserved3 = w[SOW_RESERVED + 2];
    o->reserved4 = w[SOW_RESERVED + 3];
    o->yawSpeed = w[SOW_TURN_SPEED];
    o->pitchSpeed = w[SOW_TURN_SPEED + 1];
    o->rollSpeed = w[SOW_TURN_SPEED + 2];
    o->yawLeft = w[SOW_TURN_LEFT];
    o->pitchLeft = w[SOW_TURN_LEFT + 1];
    o->rollLeft = w[SOW_TURN_LEFT + 2];
    o->flags = static_cast<uint32_t>(w[SOW_FLAGS]);
    o->glideX = w[SOW_GLIDE];
    o->glideY = w[SOW_GLIDE + 1];
    o->glideZ = w[SOW_GLIDE + 2];
    o->inst = B3D_FindInst(w[SOW_INST]);
    o->reserved5 = w[SOW_RESERVED5];
    o->waitSlot = w[SOW_WAIT_SLOT];
    o->waitHandle = w[SOW_WAIT_HANDLE];
    o->answerValue = w[SOW_ANSWER_VALUE];
    o->eventObject = w[SOW_EVENT_OBJECT];
    o->reserved6 = w[SOW_RESERVED6];
    o->viewAngle = w[SOW_VIEW_ANGLE];
    o->group = static_cast<int16_t>(w[SOW_GROUP]);
    o->mainType = static_cast<uint16_t>(main_type(s));
    o->subType = static_cast<int16_t>(w[SOW_TYPE] & 0xffff);
    o->answerFlag = static_cast<int16_t>(w[SOW_ANSWER_FLAG]);
    o->cutId = w[SOW_CUT];
    o->mass = w[SOW_MASS];
    // The main type has to be set by now, since both the size of the class data and the meaning of
    // the extra words depend on it. With a size of 0 the extra words are not applied.
    if (const uint32_t size = SA_ClassDataSize(o->mainType)) {
        o->classData = SYS_AllocMem(size, MEMF_CLEAR);
        if (!o->classData) {
            SYS_FreeMem(o, sizeof(SAObject));
            return nullptr;
        }
        apply_extra(o, s.extra);
    }
    if (w[SOW_NAME_LENGTH] > 0)
        o->name = SYS_CopyText(s.name.c_str());
    // The id is registered before the object is linked, so a refusal can free everything without
    // leaving a dead node in the object list. Later lookups by SA_FindObject rely on this entry.
    if (SYS_IdTableAdd(gObjectBase->ids, o->id, reinterpret_cast<intptr_t>(o)) < 0) {
        if (o->classData)
            SYS_FreeMem(o->classData, SA_ClassDataSize(o->mainType));
        SYS_FreeText(&o->name);
        SYS_FreeMem(o, sizeof(SAObject));
        return nullptr;
    }
    SYS_AddTail(&gObjectBase->objects, &o->node);
    // The body value is worked out again from the finished object and not read from the saved
    // words; 0 leaves the instance as it is.
    if (o->inst
        && (o->mainType == SAC_STATION || o->mainType == SAC_STATION2 || o->mainType == SAC_SHIP
            || o->mainType == SAC_MISSILE))
        if (const int32_t value = SA_TypeBodyParameter(o))
            B3D_InstSetBodyExtra(o->inst, value);
    return o;
}
} // namespace

// Number of extra words behind an object's fixed ones, or -1 for a type out of range; 0 is a valid
// answer for a type with none. Each entry is the sum of what capture_extra puts out, for a station
// 1 contents count + 10 bay words + 3 of its own = 14. Changing an entry changes the file format,
// as the parser finds the end of the words by it.
int32_t SAV_ClassExtraWords(int32_t mainType)
{
    constexpr int32_t kWords[kClassCountSaved]
        = {4, 4, 0, 1, 3, 14, 14, 35, 4, 2, 6, 1, 1, 1, 1, 1, 1, 0, 16, 3, 1};
    return mainType >= 0 && mainType < kClassCountSaved ? kWords[mainType] : -1;
}

// Copies the running state into a cleared SaveWorld. When the galaxy or object base is missing,
// its part stays zero, and the writer still puts out the fixed words for it.
void SAV_CaptureWorld(SaveWorld* s)
{
    *s = {};
    if (const GalaxyBase* g = gGalaxyBase) {
        const int32_t words[] = {g->worldInitialised, g->worldBuilt, g->stateWord1, g->staticData,
            g->stateWord2, g->stateWord3, g->stateWord4};
        std::memcpy(s->galaxyWords, words, sizeof words);
        for (int column = 0; column < kGalaxyColumns; ++column)
            for (int row = 0; row < kGalaxyRows; ++row) {
                const GalaxySector& sector = g->sectors[column][row];
                // Rows run fastest: column 2, row 3 is cell 2 * kGalaxyRows + 3. SAV_ApplyWorld
                // has to use the same index.
                int32_t* cell = s->galaxyCells[column * kGalaxyRows + row];
                cell[0] = sector.reserved[0];
                cell[1] = sector.reserved[1];
                cell[2] = static_cast<int32_t>(sector.gates);
            }
    }
    if (ObjectBase* b = gObjectBase) {
        int32_t* w = s->sectorWords;
        w[SSW_SHOWN] = b->worldShown;
        w[SSW_RUNNING] = b->worldRunning;
        for (int k = 0; k < kSectorSlots; ++k)
            w[SSW_SECTORS + k] = id_of(b->sectors[k]);
        w[SSW_ANSWER_FLAG] = b->answerFlag;
        w[SSW_ANSWER_VALUE] = b->answerValue;
        w[SSW_GALAXY_MIRROR] = b->galaxyMirror;
        w[SSW_PLAYER] = id_of(b->playerShip);
        w[SSW_CAMERA] = id_of(b->cameraObject);
        w[SSW_BASE_FLAGS] = static_cast<int32_t>(b->baseFlags);
        w[SSW_VIEW_ANGLE] = b->viewAngle;
        const int32_t counters[] = {b->lasersFired, b->missilesFired, b->laserHits, b->missileHits,
            b->distanceFraction, b->totalDistance};
        std::memcpy(w + SSW_COUNTERS, counters, sizeof counters);
        int32_t top = 0;
        // Counts only the top-level objects, while capture_tree adds everything below them too, so
        // the count can be smaller than the vector. The parser needs the first number, as the
        // contents counts supply the others.
        for (ListNode* n = SYS_FirstNode(&b->objects); n; n = SYS_NextNode(n), ++top)
            capture_tree(SA_ObjectOf(n), &s->objects);
        w[SSW_TOP_LEVEL] = top;
    }
    for (ListNode* n = SYS_FirstNode(&gTimedEffects); n; n = SYS_NextNode(n)) {
        const auto* e = reinterpret_cast<const TimedEffect*>(n);
        s->explosions.push_back({e->startTime, e->endTime, inst_id(e->instance), e->state,
            static_cast<int32_t>(e->flags), e->endSize});
    }
    for (ListNode* n = SYS_FirstNode(&gTimedInstances); n; n = SYS_NextNode(n)) {
        const auto* t = reinterpret_cast<const TimedInstance*>(n);
        // The third word is a fixed 0 that SAV_ApplyWorld does not use; it fills the entry to the
        // 12 bytes the parser reads.
        s->smokes.push_back({t->endTime, inst_id(t->instance), 0});
    }
    // The file has one byte to say whether a picture follows and no length for it, so a picture of
    // any other size is saved as none.
    s->logo = gLogoPicture.size() == kSaveLogoBytes;
    if (s->logo)
        s->logoBytes = gLogoPicture;
    s->dustSpotlight = inst_id(gDustSpotlight);
    s->dustCount = gDustCount;
    for (int k = 0; k < kDustSlots; ++k) {
        // Three position values of 4 bytes each; the fourth cell takes the instance's id.
        std::memcpy(s->dust[k], gDustSlots[k].position, 12);
        s->dust[k][3] = inst_id(gDustSlots[k].instance);
    }
    SAV_CaptureInstruments(s);
}

// Puts the sections out in the one order SAV_ParseWorld accepts. Explosions and smokes carry a
// count in front; galaxy cells, dust and instrument words have fixed numbers; the objects are
// counted by the top-level word and the contents words.
void SAV_WriteWorld(SaveWriter& out, const SaveWorld& s)
{
    out.putTag("GALA");
    for (int32_t w : s.galaxyWords)
        out.putI32(w);
    for (const auto& cell : s.galaxyCells)
        for (int32_t w : cell)
            out.putI32(w);
    out.putTag("/GAL");
    out.putTag("SECT");
    // The last eight words go out as 0 whatever the SaveWorld holds there, which after a parse is
    // whatever the file had.
    for (int k = 0; k < kSaveSectorWords; ++k)
        out.putI32(k < kSaveSectorWords - kReservedSectorWords ? s.sectorWords[k] : 0);
    out.putTag("OBJE");
    for (const SaveObject& o : s.objects) {
        for (int32_t w : o.words)
            out.putI32(w);
        for (int32_t w : o.extra)
            out.putI32(w);
        if (o.words[SOW_NAME_LENGTH] > 0)
            out.putBytes(o.name.c_str(), o.name.size() + 1);
    }
    out.putTag("/SEC");
    out.putTag("LOGO");
    out.put8(s.logo ? 1 : 0);
    if (s.logo)
        out.putBytes(s.logoBytes.data(), kSaveLogoBytes);
    out.putTag("/LOG");
    out.putTag("EXPL");
    out.put32(static_cast<uint32_t>(s.explosions.size()));
    for (const auto& e : s.explosions)
        for (int32_t w : e)
            out.putI32(w);
    out.put32(static_cast<uint32_t>(s.smokes.size()));
    for (const auto& e : s.smokes)
        for (int32_t w : e)
            out.putI32(w);
    out.putTag("/EXP");
    out.putTag("STAR");
    out.putI32(s.dustSpotlight);
    out.putI32(s.dustCount);
    for (const auto& slot : s.dust)
        for (int32_t w : slot)
            out.putI32(w);
    out.putTag("/STA");
    out.putTag("INS ");
    for (int32_t w : s.instruments)
        out.putI32(w);
    out.putTag("INS3");
    for (const auto& slot : s.hud)
        for (int32_t w : slot)
            out.putI32(w);
    out.putTag("/INS");
}

// Reads the sections in file order and checks what SAV_ApplyWorld later takes for granted. The
// plain loops need no test of their own: past the end they read zeros, and the next expectTag then
// fails. After false the SaveWorld is only partly filled and must not be applied.
bool SAV_ParseWorld(SaveReader& in, SaveWorld* s)
{
    *s = {};
    if (!in.expectTag("GALA"))
        return false;
    for (int32_t& w : s->galaxyWords)
        w = in.getI32();
    for (auto& cell : s->galaxyCells)
        for (int32_t& w : cell)
            w = in.getI32();
    if (!in.expectTag("/GAL") || !in.expectTag("SECT"))
        return false;
    for (int32_t& w : s->sectorWords)
        w = in.getI32();
    const int32_t top = s->sectorWords[SSW_TOP_LEVEL];
    // The top-level count is bounded before any object is read, and check_objects runs after the
    // last one, because container chains and repeated ids can be judged only with all objects at
    // hand.
    if (!in.ok() || top < 0 || static_cast<uint32_t>(top) > in.left() / kObjectBytes || !in.expectTag("OBJE")
        || !parse_objects(in, static_cast<uint32_t>(top), &s->objects) || !check_objects(s->objects)
        || !in.expectTag("/SEC") || !in.expectTag("LOGO"))
        return false;
    const uint8_t logo = in.get8();
    if (logo > 1)
        return false;
    s->logo = logo == 1;
    if (s->logo) {
        s->logoBytes.resize(kSaveLogoBytes);
        in.getBytes(s->logoBytes.data(), kSaveLogoBytes);
    }
    if (!in.expectTag("/LOG") || !in.expectTag("EXPL"))
        return false;
    // An explosion is six words, 24 bytes, and a smoke three, 12 bytes. The real bound is the
    // bytes left, so the vectors cannot be sized beyond what the file holds.
    const uint32_t explosions = in.getCount(0x7fffffff, 24);
    s->explosions.resize(explosions);
    for (auto& e : s->explosions)
        for (int32_t& w : e)
            w = in.getI32();
    const uint32_t smokes = in.getCount(0x7fffffff, 12);
    s->smokes.resize(smokes);
    for (auto& e : s->smokes)
        for (int32_t& w : e)
            w = in.getI32();
    if (!in.expectTag("/EXP") || !in.expectTag("STAR"))
        return false;
    s->dustSpotlight = in.getI32();
    const int32_t dustCount = in.getI32();
    // Checked while still 32 bits wide, because the cast below would turn 65536 into 0 and let it
    // pass.
    if (dustCount < 0 || dustCount > kDustSlots)
        return false;
    s->dustCount = static_cast<int16_t>(dustCount);
    for (auto& slot : s->dust)
        for (int32_t& w : slot)
            w = in.getI32();
    if (!in.expectTag("/STA") || !in.expectTag("INS "))
        return false;
    for (int32_t& w : s->instruments)
        w = in.getI32();
    if (!in.expectTag("INS3"))
        return false;
    for (auto& slot : s->hud)
        for (int32_t& w : slot)
            w = in.getI32();
    return in.expectTag("/INS") && SAV_CheckInstruments(*s);
}

// Puts a parsed world into the running game. The order is needed: all objects are made, then
// linked into their containers, then stray lasers go, and only then are object references, sector
// slots, player and camera looked up. False means there is no object base or memory ran out; what
// was set or made until then is not rolled back.
bool SAV_ApplyWorld(const SaveWorld& s)
{
    if (GalaxyBase* g = gGalaxyBase) {
        const int32_t* w = s.galaxyWords;
        g->worldInitialised = w[0];
        g->worldBuilt = w[1];
        g->stateWord1 = w[2];
        g->staticData = w[3];
        g->stateWord2 = w[4];
        g->stateWord3 = w[5];
        g->stateWord4 = w[6];
        for (int column = 0; column < kGalaxyColumns; ++column)
            for (int row = 0; row < kGalaxyRows; ++row) {
                GalaxySector& sector = g->sectors[column][row];
                const int32_t* cell = s.galaxyCells[column * kGalaxyRows + row];
                sector.reserved[0] = cell[0];
                sector.reserved[1] = cell[1];
                sector.gates = static_cast<uint32_t>(cell[2]);
            }
    }
    ObjectBase* b = gObjectBase;
    if (!b)
        return false;
    const int32_t* w = s.sectorWords;
    b->worldShown = w[SSW_SHOWN];
    b->worldRunning = w[SSW_RUNNING];
    b->answerFlag = static_cast<int16_t>(w[SSW_ANSWER_FLAG]);
    b->answerValue = w[SSW_ANSWER_VALUE];
    b->galaxyMirror = w[SSW_GALAXY_MIRROR];
    b->baseFlags = static_cast<uint32_t>(w[SSW_BASE_FLAGS]);
    b->viewAngle = w[SSW_VIEW_ANGLE];
    b->lasersFired = w[SSW_COUNTERS];
    b->missilesFired = w[SSW_COUNTERS + 1];
    b->laserHits = w[SSW_COUNTERS + 2];
    b->missileHits = w[SSW_COUNTERS + 3];
    b->distanceFraction = w[SSW_COUNTERS + 4];
    b->totalDistance = w[SSW_COUNTERS + 5];
    std::vector<std::pair<SAObject*, const SaveObject*>> made;
    // Each new object is kept with its saved words for the two passes below, since neither the
    // container id nor the object references are stored in the object yet.
    for (const SaveObject& saved : s.objects) {
        SAObject* o = make_object(saved);
        if (!o)
            return false;
        made.emplace_back(o, &saved);
    }
    // Every object read landed in the top-level list; each moves into its container in file order,
    // which is its contents order.
    for (const auto& [o, saved] : made) {
        SAObject* container = SA_FindObject(saved->words[SOW_CONTAINER]);
        // An object whose container is 0, unknown or of a kind without contents stays in the
        // top-level list.
        if (container && saved->words[SOW_CONTAINER] && SA_Contents(container)) {
            SA_RelinkIntoContainer(o, container);
            o->container = container;
        }
    }
    // A laser outside every ship is no laser at all. It goes before any reference is resolved, so that
    // nothing is left pointing at it.
    std::vector<SAObject*> strays;
    // Collected first and freed after the walk, because freeing an object takes away the node the
    // walk would step on from.
    for (ListNode* n = SYS_FirstNode(&b->objects); n; n = SYS_NextNode(n))
        if (SA_ObjectOf(n)->mainType == SAC_LASER)
            strays.push_back(SA_ObjectOf(n));
    for (SAObject* laser : strays)
        SA_FreeObject(laser);
    // The freed lasers are still listed in made. The search compares addresses only, so it has to
    // come before anything is read through the object pointer.
    for (const auto& [o, saved] : made)
        if (std::find(strays.begin(), strays.end(), o) == strays.end())
            apply_object_refs(o, saved->extra);
    for (int k = 0; k < kSectorSlots; ++k) {
        const int32_t id = w[SSW_SECTORS + k];
        SAObject* sector = id ? SA_FindObject(id) : nullptr;
        // A slot holds a sector or nothing.
        b->sectors[k] = sector && sector->mainType == SAC_SECTOR ? sector : nullptr;
        // Id 0 is an empty slot and no error; an id that leads to no object, or to one that is not
        // a sector, is reported and leaves the slot empty.
        if (id && !b->sectors[k])
            SE_ReportScriptError();
    }
    b->playerShip = w[SSW_PLAYER] ? SA_LookupObject(w[SSW_PLAYER]) : nullptr;
    b->cameraObject = w[SSW_CAMERA] ? SA_LookupObject(w[SSW_CAMERA]) : nullptr;

    for (const auto& e : s.explosions) {
        auto* node = static_cast<TimedEffect*>(SYS_AllocMem(sizeof(TimedEffect), MEMF_CLEAR));
        if (!node)
            return false;
        node->startTime = e[0];
        node->endTime = e[1];
        node->instance = B3D_FindInst(e[2]);
        node->state = e[3];
        node->flags = static_cast<uint32_t>(e[4]);
        node->endSize = e[5];
        // The start size has no word in the save. The instance's present size takes its place, or
        // the end size when there is no instance, so that both are then equal.
        node->startSize = node->instance ? node->instance->size : e[5];
        SYS_AddTail(&gTimedEffects, &node->node);
    }
    for (const auto& e : s.smokes) {
        auto* node = static_cast<TimedInstance*>(SYS_AllocMem(sizeof(TimedInstance), MEMF_CLEAR));
        if (!node)
            return false;
        node->endTime = e[0];
        node->instance = B3D_FindInst(e[1]);
        SYS_AddTail(&gTimedInstances, &node->node);
    }
    gDustSpotlight = B3D_FindInst(s.dustSpotlight);
    gDustCount = s.dustCount;
    for (int k = 0; k < kDustSlots; ++k) {
        std::memcpy(gDustSlots[k].position, s.dust[k], 12);
        gDustSlots[k].instance = B3D_FindInst(s.dust[k][3]);
    }
    // The personal logo comes back, or goes when the save had none; its texture is made again.
    if (s.logo)
        gLogoPicture = s.logoBytes;
    else
        gLogoPicture.clear();
    RBM_BuildLogoTexture();
    SAV_ApplyInstruments(s);
    return true;
}

// The compiled-in type tables of the sample game: one or a few records per class, enough for a playable
// sector (shots, a carrier and a fighter, lasers, shields, a missile, two stations, a gate, the sun, the
// camera object and the wares). Body and sound numbers come from world_constants.h, which the sample data
// follows; texts are 1000 + class * 10 + subtype.

#include "world/object_classes.h"
#include "world/world_constants.h"

namespace {
constexpr Fixed fixed(double value)
{
    return static_cast<Fixed>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
}

// Ten numbers are set aside for each class, so the subtype has to stay within 0..9: class 11 with
// subtype 10 would give 1120, which is already the text of class 12, subtype 0.
constexpr int32_t text(int32_t mainType, int32_t subType)
{
    return kTypeTextBase + mainType * 10 + subType;
}

// Kind 0 is in use by other records, so a record without a kind needs a value outside the valid
// numbers.
constexpr int16_t kNoKind = -1;

// The position in a table is the subtype, and the subtype is written out again in the text number,
// so moving a record means changing both. The initializers have to follow the order in which the
// fields are declared. The last one fills the part that belongs to the class, and it must be the
// matching one, because readers such as energy_max choose the part by the object's class. The
// damage is also what a shot answers as its laser part and as its shield part.
constexpr SATypeRecord kShots[] = {
    {.body = kShotBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = 0,
        .kind = 0,
        .textId = text(SAC_SHOT, 0),
        .volume = 0,
        .relValue = 0,
        .priMaxP = 0,
        .secMaxP = 0,
        .shot = {.damage = 400,
            .shotEnergy = 100,
            .hitSound = kShotHitSound,
            .lifetime = 4000,
            .maxSpeed = 60000,
            .smokeKind = 0,
            .lightRed = 255,
            .lightGreen = 64,
            .lightBlue = 64,
            .extentX = fixed(0.1),
            .extentY = fixed(0.1),
            .extentZ = fixed(0.5),
            .spare = {}}},
    {.body = kShotBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = 0,
        .kind = 1,
        .textId = text(SAC_SHOT, 1),
        .volume = 0,
        .relValue = 0,
        .priMaxP = 0,
        .secMaxP = 0,
        .shot = {.damage = 900,
            .shotEnergy = 250,
            .hitSound = kShotHitSound,
            .lifetime = 6000,
            .maxSpeed = 52000,
            .smokeKind = 0,
            .lightRed = 64,
            .lightGreen = 255,
            .lightBlue = 64,
            .extentX = fixed(0.15),
            .extentY = fixed(0.15),
            .extentZ = fixed(0.6),
            .spare = {}}},
};

// The body is -1 here in place of a body number, and the class part is left all zero.
constexpr SATypeRecord kSuns[] = {
    {.body = -1,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = 0,
        .kind = kNoKind,
        .textId = text(SAC_SUN, 0),
        .volume = 0,
        .relValue = 0,
        .priMaxP = 0,
        .secMaxP = 0,
        .words = {}},
};

// The roll step of 0.01 is stored as 655. The shield figure of a planet is not kept here:
// strength.cpp answers a fixed 10000000 for the class, whatever the record says.
constexpr SATypeRecord kPlanets[] = {
    {.body = kPlanetBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = fixed(0.01),
        .kind = kNoKind,
        .textId = text(SAC_PLANET, 0),
        .volume = 0,
        .relValue = 0,
        .priMaxP = 0,
        .secMaxP = 0,
        .planet = {.lightRed = 200, .lightGreen = 180, .lightBlue = 160, .cutId = 0, .spare = {}}},
};

constexpr SATypeRecord kStations[] = {
    {.body = kStationBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = fixed(0.02),
        .kind = 0,
        .textId = text(SAC_STATION, 0),
        .volume = 0,
        .relValue = 10000,
        .priMaxP = 0,
        .secMaxP = 1,
        .station = {.ambientSound = kStationSound,
            .dockZ = fixed(1.2),
            .approachZ = fixed(3.0),
            .soundLevel = 0x4000,
            .cutId = 0,
            .spare = {}}},
};

// A class of its own with its own table, but it fills the same station part as the class above, so
// a change to that layout touches both tables. Its roll step is 0, while the other station's is
// 0.02.
constexpr SATypeRecord kStations2[] = {
    {.body = kStation2Body,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = 0,
        .kind = 0,
        .textId = text(SAC_STATION2, 0),
        .volume = 0,
        .relValue = 25000,
        .priMaxP = 0,
        .secMaxP = 20,
        .station = {.ambientSound = kStationSound,
            .dockZ = fixed(1.0),
            .approachZ = fixed(2.5),
            .soundLevel = 0x4000,
            .cutId = 0,
            .spare = {}}},
};

// The type limits are subtypes in the laser, shield and missile tables below, so they have to be
// kept in step with the order there. Six lasers of type 0 and four shields of type 1 give the
// carrier at most 6000 laser and 500000 shield energy. Two lasers of type 1 and one shield of type
// 0 give the fighter 5000 of each. The fighter takes no missiles: its rocket type is -1 because 0
// would name the first missile, and its rocket count is 0.
constexpr SATypeRecord kShips[] = {
    {.body = kCarrierBody,
        .compBody = 0,
        .yawStep = fixed(0.05),
        .pitchStep = fixed(0.05),
        .rollStep = fixed(0.03),
        .kind = 0,
        .textId = text(SAC_SHIP, 0),
        .volume = 0,
        .relValue = 500000,
        .priMaxP = 0,
        .secMaxP = 0,
        .ship = {.maxSpeed = 13500,
            .acceleration = 1500,
            .ambientSound = kShipEngineSound,
            .evalTicks = 20,
            .smokeKind = 0,
            .glowBody = 0,
            .powerGeneration = 2000,
            .spare1 = 0,
            .engineLevel = 0x6000,
            .cutId = 0,
            .cockpitBody = kCockpitBody,
            .maxLaserType = 0,
            .maxLasers = 6,
            .maxShieldType = 1,
            .maxShields = 4,
            .maxRocketType = 0,
            .maxRockets = 10,
            .maxExtraSpeed = 0,
            .maxExtraRotSpeed = 0,
            .tradeContainerSize = 2000,
            .maxTradeContainerSize = 4000,
            .dockBaySize = 16}},
    {.body = kFighterBody,
        .compBody = 0,
        .yawStep = fixed(0.4),
        .pitchStep = fixed(0.4),
        .rollStep = fixed(0.5),
        .kind = 4,
        .textId = text(SAC_SHIP, 1),
        .volume = 0,
        .relValue = 40000,
        .priMaxP = 0,
        .secMaxP = 0,
        .ship = {.maxSpeed = 40000,
            .acceleration = 8000,
            .ambientSound = kShipEngineSound,
            .evalTicks = 4,
            .smokeKind = 1,
            .glowBody = 0,
            .powerGeneration = 400,
            .spare1 = 0,
            .engineLevel = 0x4000,
            .cutId = 0,
            .cockpitBody = kCockpitBody,
            .maxLaserType = 1,
            .maxLasers = 2,
            .maxShieldType = 0,
            .maxShields = 1,
            .maxRocketType = -1,
            .maxRockets = 0,
            .maxExtraSpeed = 20,
            .maxExtraRotSpeed = 20,
            .tradeContainerSize = 100,
            .maxTradeContainerSize = 200,
            .dockBaySize = 0}},
};

// shotType is a subtype in kShots, so laser 0 goes with the shot of damage 400 and laser 1 with
// the one of damage 900. Both lasers hold ten times the shotEnergy of their shot, 1000 to 100 and
// 2500 to 250. energyMax is the energy at full charge, so laser 1 at half charge counts as 1250 in
// a carrier's laser sum.
constexpr SATypeRecord kLasers[] = {
    {.body = kLaserBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = 0,
        .kind = 0,
        .textId = text(SAC_LASER, 0),
        .volume = 10,
        .relValue = 3000,
        .priMaxP = 0,
        .secMaxP = 0,
        .laser = {.refireDelay = 200,
            .fireSound = kLaserFireSound,
            .shotType = 0,
            .energyMax = 1000,
            .rechargeRate = fixed(0.05),
            .spare = {}}},
    {.body = kLaserBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = 0,
        .kind = 1,
        .textId = text(SAC_LASER, 1),
        .volume = 15,
        .relValue = 9000,
        .priMaxP = 0,
        .secMaxP = 0,
        .laser = {.refireDelay = 400,
            .fireSound = kLaserFireSound,
            .shotType = 1,
            .energyMax = 2500,
            .rechargeRate = fixed(0.05),
            .spare = {}}},
};

// Type 1 holds 25 times the energy of type 0 for four times the volume. Both have the same
// recharge rate, stored as 655. In a carrier's shield sum each shield counts as its charge times
// this energyMax, so raising the value here also raises the figure of shields that are already
// partly charged.
constexpr SATypeRecord kShields[] = {
    {.body = kShieldBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = 0,
        .kind = 0,
        .textId = text(SAC_SHIELD, 0),
        .volume = 10,
        .relValue = 2000,
        .priMaxP = 0,
        .secMaxP = 0,
        .shield
        = {.spare1 = 0, .energyMax = 5000, .explosionKind = 0, .rechargeRate = fixed(0.01), .spare = {}}},
    {.body = kShieldBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = 0,
        .kind = 1,
        .textId = text(SAC_SHIELD, 1),
        .volume = 40,
        .relValue = 60000,
        .priMaxP = 0,
        .secMaxP = 0,
        .shield
        = {.spare1 = 0, .energyMax = 125000, .explosionKind = 1, .rechargeRate = fixed(0.01), .spare = {}}},
};

// The strength is answered both as laser and as shield part, so this missile has a total strength
// of 6000. Its top speed of 70000 is above that of both shots, 60000 and 52000, and above the
// fighter's 40000.
constexpr SATypeRecord kMissiles[] = {
    {.body = kMissileBody,
        .compBody = 0,
        .yawStep = fixed(0.6),
        .pitchStep = fixed(0.6),
        .rollStep = 0,
        .kind = 0,
        .textId = text(SAC_MISSILE, 0),
        .volume = 5,
        .relValue = 1500,
        .priMaxP = 0,
        .secMaxP = 0,
        .missile = {.maxSpeed = 70000,
            .acceleration = 30000,
            .launchSound = kMissileLaunchSound,
            .ambientSound = kMissileEngineSound,
            .spare1 = 0,
            .strength = 3000,
            .spare2 = 0,
            .flightTime = 15000,
            .spare3 = 0,
            .glowBody = 0,
            .explosionSound = kMissileExplosionSound,
            .spare4 = 0,
            .engineLevel = 0x3000,
            .spare = {}}},
};

// One ware record per ware class, 11 to 16.
constexpr SATypeRecord ware(int32_t mainType)
{
    // Only the text number depends on the class, for example 1160 for class 16. What a ware adds
    // to the greatest shield value is not kept here either; strength.cpp derives it from class,
    // subtype and count.
    return {.body = kWareBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = fixed(0.1),
        .kind = 0,
        .textId = text(mainType, 0),
        .volume = 1,
        .relValue = 100,
        .priMaxP = 120,
        .secMaxP = 80,
        .words = {}};
}
// The row is the class minus 11. Each row is an array of its own, so that kWares[0] can stand in
// the table list below as a pointer to its first record, just like the one-dimensional tables.
constexpr SATypeRecord kWares[6][1]
    = {{ware(11)}, {ware(12)}, {ware(13)}, {ware(14)}, {ware(15)}, {ware(16)}};

// As with planets, the shield figure of this class is a constant in strength.cpp, 100000, and does
// not come from the record.
constexpr SATypeRecord kStatics[] = {
    {.body = kStaticBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = 0,
        .kind = kNoKind,
        .textId = text(SAC_STATIC, 0),
        .volume = 0,
        .relValue = 0,
        .priMaxP = 0,
        .secMaxP = 0,
        .words = {}},
};

// A gate is a carrier of equipment, so its laser and shield figures come from its contents and the
// record holds none.
constexpr SATypeRecord kGates[] = {
    {.body = kGateBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = 0,
        .kind = kNoKind,
        .textId = text(SAC_GATE, 0),
        .volume = 0,
        .relValue = 0,
        .priMaxP = 0,
        .secMaxP = 0,
        .gate = {.cutId = 0, .spare = {}}},
};

// SA_EnterOuterView creates its camera from this record, subtype 0, and marks the instance as not
// drawn. The text number is written as -1 instead of being built with text(). The yaw and pitch
// steps of 0.45 are a little above the fighter's 0.4, while the roll step of 0.35 is below its
// 0.5.
constexpr SATypeRecord kCameraObjects[] = {
    {.body = kCameraObjectBody,
        .compBody = 0,
        .yawStep = fixed(0.45),
        .pitchStep = fixed(0.45),
        .rollStep = fixed(0.35),
        .kind = kNoKind,
        .textId = -1,
        .volume = 0,
        .relValue = 0,
        .priMaxP = 0,
        .secMaxP = 0,
        .words = {}},
};

// Subtype 0 is one of the two beacon subtypes that take a special parameter with marker bodies,
// and strength.cpp gives it a fixed shield value of 100.
constexpr SATypeRecord kBeacons[] = {
    {.body = kBeaconBody,
        .compBody = 0,
        .yawStep = 0,
        .pitchStep = 0,
        .rollStep = fixed(0.05),
        .kind = kNoKind,
        .textId = text(SAC_BEACON, 0),
        .volume = 0,
        .relValue = 0,
        .priMaxP = 0,
        .secMaxP = 0,
        .words = {}},
};

// Takes the array by reference, so the length comes from its type and a count follows when a
// record is added. A plain pointer does not match and fails to compile.
template<typename T, size_t N> constexpr uint16_t count(const T (&)[N])
{
    return static_cast<uint16_t>(N);
}
} // namespace

// A const at namespace scope is local to its source file by default; this declaration gives the
// tables external linkage so that other files can refer to them.
extern const SATypeTables kSampleTypeTables;
// The slot is the class number, from 0 for shots to 20 for beacons, so both lists must keep the
// same order and a new class has to be entered in both. Classes 1 and 2 have no records here and
// hold a null table with a count of 0. The six ware rows fill slots 11 to 16, with their count of
// 1 written out, so a row that grows needs its number changed by hand.
const SATypeTables kSampleTypeTables = {
    .tables = {kShots, nullptr, nullptr, kSuns, kPlanets, kStations, kStations2, kShips, kLasers, kShields,
        kMissiles, kWares[0], kWares[1], kWares[2], kWares[3], kWares[4], kWares[5], kStatics, kGates,
        kCameraObjects, kBeacons},
    .counts = {count(kShots), 0, 0, count(kSuns), count(kPlanets), count(kStations), count(kStations2),
        count(kShips), count(kLasers), count(kShields), count(kMissiles), 1, 1, 1, 1, 1, 1, count(kStatics),
        count(kGates), count(kCameraObjects), count(kBeacons)},
};

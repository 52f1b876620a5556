#pragma once
// The fixed numbers of the game world: the bodies, cuts, sounds and texts the world code names itself.
// The sample data is built to these numbers, so a body or cut named here must exist there under the
// same number when the world needs it.

#include <cstdint>

// Bodies the world gives instances whatever the type says.
constexpr int32_t kSunBody = 31;
constexpr int32_t kCameraObjectBody = 174;
constexpr int32_t kPreLaunchMissileBody = 27;

// Sub-instances showing one of these bodies get no collision model.
inline constexpr int32_t kNoModelBodies[]
    = {78, 385, 428, 254, 552, 505, 506, 507, 508, 509, 585, 586, 587, 588, 589, 590, 591, 592, 593, 594};
// Two more bodies that get no collision model, although their instances are no "no-model" sub-instances.
constexpr int32_t kBareBodyA = 320;
constexpr int32_t kBareBodyB = 322;

// The docking bays: a bay body and the cut of its doors (0: a bay without doors). The cut that places the
// bay's own parts is the door cut + 3.
struct DockingBayRow {
    int32_t body;
    int32_t cut;
};
inline constexpr DockingBayRow kDockingBays[]
    = {{71, 600}, {79, 604}, {77, 608}, {320, 0}, {367, 0}, {371, 0}, {370, 0}, {369, 0}, {368, 0}, {372, 0}};
constexpr int32_t kDockingBayPartsCut = 3;

// The glow bodies of the stations pass: docking lights while a ship approaches, while one is in the zone
// and while the doors stand open; gate lights and the gate's warp effect with its four parts (their sizes
// in percent of the gate's), and the sound of a gate jump.
constexpr int32_t kApproachGlowBody = 214;
constexpr int32_t kZoneGlowBody = 30;
constexpr int32_t kOpenGlowBody = 265;
constexpr int32_t kGateGlowBody = 200;
constexpr int32_t kWarpEffectBody = 97;
struct GatePartRow {
    int32_t body;
    int32_t percent;
};
inline constexpr GatePartRow kGateEffectParts[] = {{31, 60}, {90, 45}, {91, 37}, {132, 150}};
constexpr int32_t kGateJumpSound = 983;

// The group markings of a class 6 station, shown with kGroup9MarkBody once the station joins group 9.
inline constexpr int32_t kGroupMarkBodies[] = {425, 80, 476, 424, 452};
constexpr int32_t kGroup9MarkBody = 475;

// Texts.
constexpr int32_t kSectorTextId = 882;

// The numbers of the compiled-in type tables: the bodies, sounds and texts of the sample types.
constexpr int32_t kShotBody = 300;
constexpr int32_t kPlanetBody = 301;
constexpr int32_t kStationBody = 302;
constexpr int32_t kStation2Body = 303;
constexpr int32_t kCarrierBody = 102; // ship kind 0
constexpr int32_t kFighterBody = 304; // ship kind 4
constexpr int32_t kCockpitBody = 556;
constexpr int32_t kLaserBody = 305;
constexpr int32_t kShieldBody = 306;
constexpr int32_t kMissileBody = 307;
constexpr int32_t kWareBody = 308;
constexpr int32_t kStaticBody = 309;
constexpr int32_t kGateBody = 310;
constexpr int32_t kBeaconBody = 311;
constexpr int32_t kStationSound = 40;
constexpr int32_t kShipEngineSound = 41;
constexpr int32_t kLaserFireSound = 42;
constexpr int32_t kShotHitSound = 903;
constexpr int32_t kMissileLaunchSound = 43;
constexpr int32_t kMissileEngineSound = 44;
constexpr int32_t kMissileExplosionSound = 918;
// Texts of the type names, on text page 1: 1000 + class * 10 + subtype.
constexpr int32_t kTypeTextBase = 1000;

#pragma once
// The galaxy base: the 20 by 10 sector grid with its gates, the shortest-route cache, the flags of the
// world scripts' life cycle, and the GS_ library (slot 18).

#include <cstdint>

constexpr int32_t kGalaxyColumns = 20;
constexpr int32_t kGalaxyRows = 10;
constexpr int32_t kGalaxySectors = kGalaxyColumns * kGalaxyRows;

// Gate directions: towards row r-1, row r+1, column c-1, column c+1.
enum GalaxyDirection : int32_t {
    GSD_ROW_UP = 0,
    GSD_ROW_DOWN = 1,
    GSD_COLUMN_LEFT = 2,
    GSD_COLUMN_RIGHT = 3
};

struct GalaxySector {
    int32_t reserved[2]; // carried by the save file
    uint32_t gates; // bit d: a gate in direction d
    int32_t distance; // route search scratch
    int32_t direction; // route search scratch: the way back towards the destination
};

struct GalaxyBase {
    int32_t worldInitialised;
    int32_t worldBuilt;
    int32_t stateWord1;
    int32_t staticData;
    int16_t answerFlag;
    int32_t answerValue;
    GalaxySector sectors[kGalaxyColumns][kGalaxyRows];
    int32_t stateWord2;
    int32_t stateWord3;
    int32_t stateWord4;
};

// Route cache entries, one per (source, destination) pair. They are 16 bits wide so that no route
// length can be mistaken for "no route": the low 14 bits hold the jumps, the top two the direction of
// the first jump.
using GalaxyRouteEntry = uint16_t;
constexpr GalaxyRouteEntry kRouteUnknown = 0xffff;
constexpr GalaxyRouteEntry kRouteSameSector = 0;
constexpr GalaxyRouteEntry kRouteNone = 0x3fff;
constexpr int32_t kRouteCacheEntries = kGalaxySectors * kGalaxySectors;

// Answers of the route queries.
constexpr int32_t kRouteAnswerSame = -1;
constexpr int32_t kRouteAnswerNone = -2;
constexpr int32_t kRouteAnswerNoBase = -3;
constexpr int32_t kRouteAnswerEmpty = -4;

extern GalaxyBase* gGalaxyBase;

GalaxyBase* GS_OpenGalaxyBase();
void GS_CloseGalaxyBase();
int32_t GS_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
void GS_ScriptAnswer(int32_t handle, int32_t value);
// "Stop" of the notification script object, before anything of a flight is freed.
void GS_StopWorld();
// Ends the world scripts: "Exit" when the world was initialised, "Destroy" when it was built, and always
// "DestroyStaticData".
void GS_DestroyWorld();
// "SFX_EndEngage" of the sound script object, when the player's ship has reached its desired speed.
void GS_SignalEndEngage();

// Whether (c, r) lies in the grid.
constexpr bool GS_InGrid(int32_t c, int32_t r)
{
    return c >= 0 && c < kGalaxyColumns && r >= 0 && r < kGalaxyRows;
}
// Gate changes; sectors outside the grid are refused (false). Each change empties the route cache.
bool GS_AddGate(int32_t c, int32_t r, int32_t direction);
bool GS_RemoveGate(int32_t c, int32_t r, int32_t direction);
// The gate bits of the sector; 0 without a base or outside the grid.
uint32_t GS_GetGates(int32_t c, int32_t r);
// The first jump's direction 0..3, or kRouteAnswerSame / None / NoBase. Sectors outside the grid have
// no route.
int32_t GS_Route(int32_t c1, int32_t r1, int32_t c2, int32_t r2);
// The number of jumps (0 for the same sector), or kRouteAnswerNone / NoBase / Empty.
int32_t GS_RouteLen(int32_t c1, int32_t r1, int32_t c2, int32_t r2);
// Sets every cache entry to unknown.
void GS_ResetRouteCache();
// The cache entry of the pair (both in the grid), for tests and the save file.
GalaxyRouteEntry GS_RouteCacheEntry(int32_t c1, int32_t r1, int32_t c2, int32_t r2);
// The same entry for the route search to fill.
GalaxyRouteEntry& GS_RouteCacheSlot(int32_t c1, int32_t r1, int32_t c2, int32_t r2);

#pragma once
// The galaxy map: a 3-D view of the 20 by 10 sector grid in the second composition scene. Its layout comes
// from the rows of the map cut, one per sector, gate link and sector label; which sectors it shows, and in
// which look, the script function "GetMapSectorState" of the notification script object decides.

#include <cstdint>

#include "system/services.h"
#include "world/galaxy_base.h"

struct B3DInstance;

constexpr int32_t kGalaxyMapCut = 749;
constexpr int32_t kMapSectorBody = 270;
constexpr int32_t kMapLinkBody = 551;
constexpr int32_t kMapLabelTextBase = 1020101; // + column + 100 * row
constexpr int32_t kMapLinks = 4;
constexpr Fixed kMapLabelSize = 500; // raw 16.16 units

// Non-zero while the map's instances exist.
extern int32_t gGalaxyMapBuilt;
// The map's instances by column and row (and link k: towards row - 1, column - 1, row + 1, column + 1);
// null where there is none.
extern B3DInstance* gMapSectorInst[kGalaxyColumns][kGalaxyRows];
extern B3DInstance* gMapLinkInst[kGalaxyColumns][kGalaxyRows][kMapLinks];
extern B3DInstance* gMapLabelInst[kGalaxyColumns][kGalaxyRows];

// The map cut's row ids.
constexpr int32_t SA_MapSectorRow(int32_t c, int32_t r)
{
    return 100 * (c + 1) + (r + 1);
}
constexpr int32_t SA_MapLinkRow(int32_t c, int32_t r, int32_t c2, int32_t r2)
{
    return (c + 1) * 1000000 + (r + 1) * 10000 + (c2 + 1) * 100 + (r2 + 1);
}
constexpr int32_t SA_MapLabelRow(int32_t c, int32_t r)
{
    return 10000 + SA_MapSectorRow(c, r);
}

// Builds the map when it is not built (the cut must load), then places the map camera between two
// sectors' instances (t of the way from the first to the second, z reduced by zOffset) and shows each
// sector's state. Sectors outside the grid raise the script error and leave the camera where it is.
void SA_BuildGalaxyMap(int32_t c1, int32_t r1, int32_t c2, int32_t r2, Fixed t, Fixed zOffset);
// Frees the map's instances; nothing when it is not built.
void SA_ClearGalaxyMap();

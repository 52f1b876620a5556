// Gates and the shortest-route search over the sector grid, with its cache.
#include "world/galaxy_base.h"

namespace {
constexpr int32_t kFar = 999;
constexpr int kJumpBits = 14;
constexpr GalaxyRouteEntry kJumpMask = (1u << kJumpBits) - 1;

bool change_gate(int32_t c, int32_t r, int32_t direction, bool add)
{
    if (!gGalaxyBase || !GS_InGrid(c, r))
        return false;
    const uint32_t bit = 1u << (static_cast<uint32_t>(direction) & 31u);
    uint32_t& gates = gGalaxyBase->sectors[c][r].gates;
    gates = add ? gates | bit : gates & ~bit;
    GS_ResetRouteCache();
    return true;
}

// Offers distance l to the neighbour (c, r), whose way back to the swept sector is `back`.
void offer(int32_t c, int32_t r, int32_t l, int32_t back, int32_t& smallest)
{
    GalaxySector& neighbour = gGalaxyBase->sectors[c][r];
    if (l >= neighbour.distance)
        return;
    neighbour.distance = l;
    neighbour.direction = back;
    if (l < smallest)
        smallest = l;
}

// One sweep over the grid in column-major order; updates take effect at once. Answers the smallest
// distance assigned, kFar when none.
int32_t sweep()
{
    int32_t smallest = kFar;
    for (int32_t c = 0; c < kGalaxyColumns; ++c)
        for (int32_t r = 0; r < kGalaxyRows; ++r) {
            const GalaxySector& sector = gGalaxyBase->sectors[c][r];
            if (sector.distance >= kFar)
                continue;
            const int32_t l = sector.distance + 1;
            if ((sector.gates & 1u) && r > 0)
                offer(c, r - 1, l, GSD_ROW_DOWN, smallest);
            if ((sector.gates & 2u) && r < kGalaxyRows - 1)
                offer(c, r + 1, l, GSD_ROW_UP, smallest);
            if ((sector.gates & 4u) && c > 0)
                offer(c - 1, r, l, GSD_COLUMN_RIGHT, smallest);
            if ((sector.gates & 8u) && c < kGalaxyColumns - 1)
                offer(c + 1, r, l, GSD_COLUMN_LEFT, smallest);
        }
    return smallest;
}

int32_t route_answer(GalaxyRouteEntry entry)
{
    if (entry == kRouteSameSector)
        return kRouteAnswerSame;
    if (entry == kRouteNone)
        return kRouteAnswerNone;
    return entry >> kJumpBits;
}
} // namespace

bool GS_AddGate(int32_t c, int32_t r, int32_t direction)
{
    return change_gate(c, r, direction, true);
}

bool GS_RemoveGate(int32_t c, int32_t r, int32_t direction)
{
    return change_gate(c, r, direction, false);
}

uint32_t GS_GetGates(int32_t c, int32_t r)
{
    return gGalaxyBase && GS_InGrid(c, r) ? gGalaxyBase->sectors[c][r].gates : 0;
}

// The search runs outward from the destination along the gate bits of the sectors already reached,
// sweeping again while a sweep still assigned a distance below the source's.
int32_t GS_Route(int32_t c1, int32_t r1, int32_t c2, int32_t r2)
{
    if (!gGalaxyBase)
        return kRouteAnswerNoBase;
    if (!GS_InGrid(c1, r1) || !GS_InGrid(c2, r2))
        return kRouteAnswerNone;
    GalaxyRouteEntry& entry = GS_RouteCacheSlot(c1, r1, c2, r2);
    if (entry != kRouteUnknown)
        return route_answer(entry);
    if (c1 == c2 && r1 == r2) {
        entry = kRouteSameSector;
        return kRouteAnswerSame;
    }
    for (auto& column : gGalaxyBase->sectors)
        for (GalaxySector& sector : column)
            sector.distance = kFar;
    gGalaxyBase->sectors[c2][r2].distance = 0;
    const GalaxySector& source = gGalaxyBase->sectors[c1][r1];
    while (sweep() < source.distance) { }
    if (source.distance >= kFar) {
        entry = kRouteNone;
        return kRouteAnswerNone;
    }
    entry = static_cast<GalaxyRouteEntry>(source.distance | (source.direction << kJumpBits));
    return source.direction;
}

int32_t GS_RouteLen(int32_t c1, int32_t r1, int32_t c2, int32_t r2)
{
    if (!gGalaxyBase)
        return kRouteAnswerNoBase;
    if (!GS_InGrid(c1, r1) || !GS_InGrid(c2, r2))
        return kRouteAnswerNone;
    GalaxyRouteEntry entry = GS_RouteCacheSlot(c1, r1, c2, r2);
    if (entry == kRouteUnknown) {
        GS_Route(c1, r1, c2, r2);
        entry = GS_RouteCacheSlot(c1, r1, c2, r2);
    }
    if (entry == kRouteUnknown)
        return kRouteAnswerEmpty;
    if (entry == kRouteNone)
        return kRouteAnswerNone;
    return entry & kJumpMask;
}

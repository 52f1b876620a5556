/*
 * Runs the bay doors, departures and docking lights of the containers in a sector.
 * SA_RunContainers visits each container that has bay data; run_container updates its lights or
 * gate, moves the door deadline in createTime, releases a launching ship, and then asks
 * SA_OperateBayDoors for one step toward open or closed. The bay data carries the door state, the
 * deadline and the light timer between calls, while the approach flags are read first and cleared
 * last. Doors move by playing a cut on the bay's child parts, and docking lights are children of
 * that bay, or of the station when it has none.
 */
#include "world/stations.h"

#include <algorithm>
#include <iterator>

#include "engine3d/services.h"
#include "world/bay_lights.h"
#include "world/docking.h"
#include "world/hangars.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/world_constants.h"

namespace {
// In the units of SA_Now. An approach to a station or a launch sets the deadline this far ahead,
// so doors close that long after the latest one.
constexpr int32_t kDoorOpenTime = 15000;
constexpr int16_t kLastGateSubtype = 3;
constexpr uint32_t kApproachLightsFlag = 0x200000;
constexpr uint32_t kNoCollisionModel = 0x4000;
// A finished job carries both bits, since J3DJ_RUNNING stays set when J3DJ_ENDED is added. Testing
// for one bit alone would mistake running or never started jobs for finished ones.
constexpr uint32_t kJobEnded = J3DJ_RUNNING | J3DJ_ENDED;
constexpr int32_t kMaxAnimatedDetail = 3;
constexpr Fixed kLightSpread = 5000; // per chase place, across the approach
constexpr Fixed kLightOffset = 20000;
constexpr Fixed kLightDepth = 10000; // per chase place, along the approach
constexpr Fixed kLightStart = 5000;
constexpr Fixed kPlainLightSize = 1000;

// The numbers matter: animate_doors adds the state to the bay's base cut, so opening plays base +
// 0, closing base + 1, and the two resting states use base + 2 and base + 3.
enum DoorState : int32_t { kOpening = 0, kClosing = 1, kOpen = 2, kClosed = 3 };

bool running(const B3DInstance* inst)
{
    return (inst->job.flags & J3DJ_RUNNING) && !(inst->job.flags & J3DJ_ENDED);
}

bool any_child_running(const B3DInstance* parent)
{
    for (ListNode* node = SYS_FirstNode(&parent->children); node; node = SYS_NextNode(node))
        if (running(B3D_InstOf(node)))
            return true;
    return false;
}

// Returns 0 for a body without a row in the table, which animate_doors takes as having no door
// cuts.
int32_t door_cut_base(int32_t bayBody)
{
    const auto* row = std::find_if(std::begin(kDockingBays), std::end(kDockingBays),
        [bayBody](const DockingBayRow& bay) { return bay.body == bayBody; });
    return row == std::end(kDockingBays) ? 0 : row->cut;
}

bool animates(const B3DInstance* inst)
{
    return (inst->flags & B3DF_VISIBLE) != 0;
}

// Plays the door cut of the state on the bay's parts: each row starts the first part showing the row's
// body that this cut has not started yet.
void animate_doors(B3DInstance* bay, int32_t state)
{
    const int32_t base = door_cut_base(bay->bodyNumber);
    if (!base)
        return;
    // Clearing the running bit makes every part available again. Otherwise a part that had
    // finished this same cut earlier would look already started below and be skipped.
    for (ListNode* node = SYS_FirstNode(&bay->children); node; node = SYS_NextNode(node))
        B3D_InstOf(node)->job.flags &= ~J3DJ_RUNNING;
    J3DCut* cut = J3D_LoadCut(base + state);
    if (!cut)
        return;
    // Several parts may show the same body. With two rows for one body and two such parts, the
    // first row starts the first part; the second row finds it running this cut and moves on to
    // the second part.
    for (int32_t row = 0; row < cut->rowCount; ++row) {
        const int32_t body = cut->rows[row].rowId32;
        if (body < 0)
            continue;
        for (ListNode* node = SYS_FirstNode(&bay->children); node; node = SYS_NextNode(node)) {
            B3DInstance* part = B3D_InstOf(node);
            if (part->bodyNumber == body && !((part->job.flags & J3DJ_RUNNING) && part->job.cut == cut)) {
                J3D_JobStart(part, cut, row);
                break;
            }
        }
    }
}

// Restarts the ended jobs of the container's parts once none of them runs.
void loop_animations(SAObject* container)
{
    // Only a visible container at detail level 0 loops its parts. Waiting until no part runs lets
    // parts with cuts of different lengths restart together.
    B3DInstance* inst = container->inst;
    if (!container->cutId || !inst || !animates(inst) || inst->detailLevel != 0 || any_child_running(inst))
        return;
    for (ListNode* node = SYS_FirstNode(&inst->children); node; node = SYS_NextNode(node)) {
        B3DInstance* part = B3D_InstOf(node);
        if ((part->job.flags & kJobEnded) == kJobEnded && part->job.cut)
            J3D_JobStart(part, part->job.cut, part->job.row);
    }
}

SAObject* first_launching(SAObject* container)
{
    for (ListNode* node = SYS_FirstNode(SA_Contents(container)); node; node = SYS_NextNode(node))
        if (SA_ObjectOf(node)->flags & SAF_LAUNCHING)
            return SA_ObjectOf(node);
    return nullptr;
}

// createTime serves as the deadline for both the doors and departures: before it the doors are
// driven open, and once it is reached a waiting ship may leave or the doors may close.
void run_container(SAObject* container, SABayData* bay)
{
    const int32_t now = SA_Now();
    SAObject* player = gObjectBase->playerShip;
    if (container->mainType == SAC_STATION || container->mainType == SAC_STATION2)
        SA_UpdateStationLights(container);
    else if (container->mainType == SAC_GATE && container->subType >= 0
        && container->subType <= kLastGateSubtype)
        SA_UpdateGate(container);
    const bool gate = container->mainType == SAC_GATE;
    if (!gate && (container->flags & SAF_APPROACHED))
        bay->createTime = SYS_ClockAdd(now, kDoorOpenTime);
    // A player's ship at the head of the contents need not wait out the door time. The deadline
    // drops to just before now on each pass, so the launch is tried every time and succeeds as
    // soon as the bay is open.
    ListNode* first = SYS_FirstNode(SA_Contents(container));
    if (first && player && SA_ObjectOf(first) == player)
        bay->createTime = SYS_ClockAdd(now, -1);
    if (P_CmpTime(now, bay->createTime) >= 0) {
        if (SAObject* leaving = first_launching(container)) {
            if (gate || bay->bayState == kOpen)
                SA_LaunchFromHangar(leaving, container);
            // Renewed even when nothing left, because that is what opens the doors. Say now is
            // 50000, the deadline has passed and the bay is closed: the ship stays, the deadline
            // becomes 65000 and the doors start opening. At 65000 the bay is open, the ship
            // leaves, and the next one waits until 80000.
            bay->createTime = SYS_ClockAdd(now, kDoorOpenTime);
        }
    }
    // Doors stay open while the player is inside, even past the deadline. Moving an expired
    // deadline up to now keeps it from falling ever further behind the clock.
    if (P_CmpTime(now, bay->createTime) > 0 && !(player && player->container == container)) {
        bay->createTime = now;
        SA_OperateBayDoors(container, 0);
    } else {
        SA_OperateBayDoors(container, 1);
    }
    // Cleared only after the lights, gate and deadline have read them; clearing earlier would hide
    // the approach from this pass.
    container->flags &= ~(SAF_APPROACHED | SAF_GATEUSE);
    loop_animations(container);
}

// A pair of lights hangs under the bay, or under the station before its dock point.
void place_pair(SAObject* station, B3DInstance* bay, int16_t n, B3DInstance* plus, B3DInstance* minus)
{
    // Pairs spread and recede with the place: n = 0 sits 20000 to either side, n = 1 sits 25000
    // and 10000 further along.
    const Fixed across = kLightSpread * n + kLightOffset;
    if (bay) {
        const Fixed depth = -kLightDepth * n - bay->size - kLightStart;
        for (B3DInstance* light : {plus, minus})
            light->flags |= kNoCollisionModel;
        B3D_InstSetPos(plus, across, 0, depth);
        B3D_InstSetPos(minus, -across, 0, depth);
        return;
    }
    // The dock point is stored relative to the station's size, so it is scaled up here. Without
    // bay data the row starts from the station's origin. The lights run toward negative z unless
    // the approach point has the greater z.
    const SABayData* data = SA_BayData(station);
    const Fixed size = station->inst->size;
    Fixed p[3] = {};
    Fixed along = kLightDepth * n + kLightStart;
    if (data) {
        for (int k = 0; k < 3; ++k)
            p[k] = SYS_FixMul(data->dockPoint[k], size);
        if (data->approachPoint[2] <= data->dockPoint[2])
            along = -along;
    }
    B3D_InstSetPos(plus, SYS_WrapAdd(p[0], across), p[1], SYS_WrapAdd(p[2], along));
    B3D_InstSetPos(minus, SYS_WrapAdd(p[0], -across), p[1], SYS_WrapAdd(p[2], along));
    for (B3DInstance* light : {plus, minus})
        SA_SetLightSize(light, kPlainLightSize);
}

// The body and the size of every light in a growing, chasing or standing mode.
void show_lights(SABayData* bay, B3DInstance* parent, int32_t body, int32_t direction, bool chase)
{
    // Doors and other parts share this child list, so only children carrying the light mark are
    // touched.
    for (ListNode* node = SYS_FirstNode(&parent->children); node; node = SYS_NextNode(node)) {
        B3DInstance* light = B3D_InstOf(node);
        if (light->lightKind != kLightMark)
            continue;
        SA_SetLightBody(light, body);
        if (chase)
            SA_SetLightSize(light, SA_ChaseSize(bay, light, direction, 1));
    }
}
} // namespace

void SA_RunContainers(SAObject* sector)
{
    if (!gObjectBase)
        return;
    // A launch appends the ship to the sector's list; the walk reaches it as well.
    for (ListNode* node = SYS_FirstNode(SA_Contents(sector)); node; node = SYS_NextNode(node)) {
        SAObject* container = SA_ObjectOf(node);
        if (!SA_IsContainer(container))
            continue;
        if (SABayData* bay = SA_BayData(container))
            run_container(container, bay);
    }
}

void SA_OperateBayDoors(SAObject* container, int32_t open)
{
    SABayData* data = SA_BayData(container);
    if (!data)
        return;
    // Without a cut there is nothing to play, so the state jumps straight to its end.
    if (!container->cutId) {
        data->bayState = open ? kOpen : kClosed;
        return;
    }
    B3DInstance* bay = SA_FindDockingBay(container);
    // A movement in progress is never reversed midway; the opposite request takes effect on a
    // later call, once no part is running.
    if (!bay || data->bayState == (open ? kOpen : kClosed) || any_child_running(bay))
        return;
    // No part runs any more, so the movement begun by an earlier call has finished. This also
    // completes it when the cut could not be loaded.
    if (data->bayState == (open ? kOpening : kClosing)) {
        data->bayState = open ? kOpen : kClosed;
        return;
    }
    // Opening is animated at detail levels below 3, closing only at level 0 or below. At level 2 a
    // closed bay passes through kOpening, but an open one goes straight to kClosed.
    const bool animated
        = animates(bay) && (open ? bay->detailLevel < kMaxAnimatedDetail : bay->detailLevel <= 0);
    data->bayState = open ? (animated ? kOpening : kOpen) : (animated ? kClosing : kClosed);
    animate_doors(bay, data->bayState);
}

void SA_UpdateStationLights(SAObject* station)
{
    SABayData* data = SA_BayData(station);
    if (!data || !station->inst)
        return;
    B3DInstance* bay = SA_FindDockingBay(station);
    B3DInstance* parent = bay ? bay : station->inst;
    // Lights are made and freed in twos, so half their count is the number of pairs and also the
    // zero-based place of the next pair.
    const int32_t u = SA_CountLights(parent) / 2;
    const bool doorTimeReached = P_CmpTime(SA_Now(), data->createTime) >= 0;
    int32_t body = kOpenGlowBody;
    int32_t direction = 1;
    if (station->flags & SAF_APPROACHED) {
        body = kApproachGlowBody;
        direction = -1;
    } else if (doorTimeReached && (station->flags & SAF_INAPPROACH)) {
        body = kZoneGlowBody;
        direction = 0;
    } else if (doorTimeReached) {
        // With no approach and the door time over, the row shrinks by its highest pair at each
        // light step instead of vanishing at once.
        if (u > 0 && SA_LightDue(data)) {
            data->lightTimer = SYS_ClockAdd(SA_Now(), kLightStep);
            SA_FreeHighestLights(parent, 2);
        }
        return;
    }
    // The first pair appears immediately; later pairs wait for the light timer, one per step,
    // until every chase place is filled.
    if (u == 0 || (u < kChasePlaces && SA_LightDue(data))) {
        SA_AddDockingLightPair(station, static_cast<int16_t>(u), body);
        data->lightTimer = SYS_ClockAdd(SA_Now(), kLightStep);
        if (u == 0 && direction < 0)
            parent->flags |= kApproachLightsFlag;
        return;
    }
    // An incomplete row only grows. Chasing, or a change of body, begins once all places are
    // filled.
    if (u < kChasePlaces)
        return;
    SA_StepChase(data, direction);
    show_lights(data, parent, body, direction, direction != 0);
}

void SA_AddDockingLightPair(SAObject* station, int16_t n, int32_t body)
{
    if (!station->inst)
        return;
    B3DInstance* bay = SA_FindDockingBay(station);
    B3DInstance* parent = bay ? bay : station->inst;
    const auto place = static_cast<int16_t>(n + 1);
    B3DInstance* plus = SA_NewLight(parent, body, place, "DockingGlow+");
    B3DInstance* minus = SA_NewLight(parent, body, place, "DockingGlow-");
    // A lone light would upset the pair count, so when only one could be made it is freed and a
    // later update can try the place again.
    if (plus && minus)
        place_pair(station, bay, n, plus, minus);
    else if (plus || minus)
        B3D_InstFree(plus ? plus : minus); // lights come in pairs
}

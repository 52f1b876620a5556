/*
 * Drives stations and gates through their doors, launches, lights and warp effects at chosen game
 * times. Most tests call run(), which sets the time and the flags of one container and then makes
 * a single SA_RunContainers pass over the sector, so a limit can be checked to the millisecond.
 * The flight tests use steps() instead, which runs whole world frames until a script is answered.
 * Results are read from the bay or gate data and from the child instances that the pass hangs
 * under the station, bay or gate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/world/world_fixture.h"
#include "world/bay_lights.h"

namespace {
constexpr Fixed kStationSize = 100000;
constexpr int32_t kStart = 20000;
constexpr int32_t kBayBodyWithoutDoors = 320;
constexpr int32_t kBayBodyWithDoors = 71; // door cuts from 600

// A part at rest for `ms` milliseconds, then at its end key.
std::string cut_row(int32_t body, int32_t ms)
{
    // The last field is 1 in the first key and -1 in the end key. A row may also consist of an end
    // key alone, as the camera row in the door test does.
    return "P 0; B " + std::to_string(body) + "; { 0; 0; 0; 0; 0; 0; 0; " + std::to_string(ms)
        + "; 1; } { 0; 0; 0; 0; 0; 0; 0; 0; -1; }\n";
}

// Holds one sector with one station at its origin. bay_ points into the station's own data, so it
// is valid no longer than the station, which is freed along with the sector.
class StationsTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // steps() moves the time on by this delay after each frame, which is why the flight tests
        // write SA_Now() - 20 for the time of the last pass.
        system_.base().frameDelay = 20;
        setGameTime(kStart);
        gObjectBase->worldRunning = 1;
        sector_ = makeSector();
        station_ = place(SAC_STATION, 0);
        station_->inst->size = kStationSize;
        // The dock and approach points are given in station sizes: 3/2 is 150000 and -1/2 is
        // -50000 for a size of 100000. The way from dock to approach therefore runs toward
        // negative z, and the positions expected of the lights depend on it.
        bay_ = SA_BayData(station_);
        bay_->dockPoint[0] = bay_->dockPoint[1] = 0;
        bay_->dockPoint[2] = 3 * kFixedOne / 2;
        bay_->approachPoint[0] = bay_->approachPoint[1] = 0;
        bay_->approachPoint[2] = -kFixedOne / 2;
        // The lights and the warp effect name these bodies by number, so they are made before the
        // first pass.
        for (int32_t body : {kApproachGlowBody, kZoneGlowBody, kOpenGlowBody, kGateGlowBody, kWarpEffectBody})
            bodies_.push_back(makeBody(body));
    }
    // The player pointer is cleared first, as that ship may be freed with the sector. The sector
    // goes before the bodies, so that no instance outlives the body it shows.
    void TearDown() override
    {
        gObjectBase->playerShip = nullptr;
        SA_FreeObject(sector_);
        for (B3DBody* body : bodies_)
            B3D_FreeBody(body);
        WorldTest::TearDown();
    }
    // Makes an object at the origin of the given sector, or of sector_ when none is given. Tests
    // that need another place set it afterwards.
    SAObject* place(int16_t mainType, int16_t subType, SAObject* sector = nullptr)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector ? sector : sector_), 1);
        setWorldPosition(object, 0, 0, 0);
        return object;
    }
    // The stations pass at the time.
    void run(int32_t time, uint32_t flags = 0, SAObject* container = nullptr)
    {
        // The flags are added to the container, or to the station when none is given. A pass takes
        // SAF_APPROACHED away again, so it is passed anew for each frame, but SAF_INAPPROACH stays
        // until the test clears it.
        setGameTime(time);
        (container ? container : station_)->flags |= flags;
        SA_RunContainers(sector_);
    }
    // A docking bay child of the station, which then has a cut.
    B3DInstance* addBay(int32_t body)
    {
        // Any cut number other than zero lets the doors animate; with zero they jump. The bay size
        // of 30000 set below comes back in the z positions of its lights.
        station_->cutId = 1;
        B3DInstance* bay = B3D_InstAlloc();
        bay->bodyNumber = body;
        bay->size = 30000;
        B3D_InstAddToInst(bay, station_->inst);
        return bay;
    }
    std::vector<B3DInstance*> lights(B3DInstance* parent) const
    {
        // Looks at direct children alone, so lights under a docking bay are not counted for the
        // station that carries the bay.
        std::vector<B3DInstance*> found;
        for (ListNode* node = SYS_FirstNode(&parent->children); node; node = SYS_NextNode(node))
            if (B3D_InstOf(node)->lightKind == kLightMark)
                found.push_back(B3D_InstOf(node));
        return found;
    }
    // The size of the light at chase place p (0..7), the first of its pair.
    Fixed sizeAt(B3DInstance* parent, int16_t p) const
    {
        // lightPosition counts from 1 and the chase places from 0, hence the p + 1. The result is
        // -1 when no light stands at that place.
        for (B3DInstance* light : lights(parent))
            if (light->lightPosition == p + 1)
                return light->size;
        return -1;
    }
    // Whole frames of the world until a script is answered, at most `frames`.
    std::vector<WorldReply> steps(int frames)
    {
        // The time moves on after the world step and before the replies are taken, so on return
        // SA_Now() is one frame delay past the last pass. An empty result means that nothing was
        // answered within the given frames.
        std::vector<WorldReply> all;
        for (int k = 0; k < frames && all.empty(); ++k) {
            SA_WorldStep();
            setGameTime(static_cast<int32_t>(system_.base().gameTime + system_.base().frameDelay));
            all = frame();
        }
        return all;
    }
    std::vector<SAObject*> contents(SAObject* container)
    {
        // Keeps the order of the container's list, which the test of the player's ship relies on.
        std::vector<SAObject*> objects;
        for (ListNode* node = SYS_FirstNode(SA_Contents(container)); node; node = SYS_NextNode(node))
            objects.push_back(SA_ObjectOf(node));
        return objects;
    }

    SAObject* sector_ = nullptr;
    SAObject* station_ = nullptr;
    SABayData* bay_ = nullptr;
    std::vector<B3DBody*> bodies_;
};
} // namespace

TEST_F(StationsTest, TheDoorsStayOpenFifteenSecondsAfterTheLastApproach)
{
    // At its creation time the station's doors open for that one frame.
    run(kStart);
    EXPECT_EQ(bay_->bayState, 2);
    // One millisecond past the creation time is enough to close the doors, so what follows starts
    // from closed doors.
    const int32_t t = kStart + 1;
    run(t);
    EXPECT_EQ(bay_->bayState, 3) << "nothing happens at the station";
    run(t, SAF_APPROACHED);
    EXPECT_EQ(bay_->bayState, 2);
    EXPECT_EQ(bay_->createTime, t + 15000);
    EXPECT_FALSE(station_->flags & SAF_APPROACHED) << "set anew by each frame's approach";
    struct Case {
        int32_t time, state;
    };
    // createTime is the last moment at which the doors are still held open, and it counts as open
    // itself: with the approach at t they are open at t + 15000 and closed at t + 15001. The
    // station has no cut here, so the state jumps between 2 and 3 without passing through a moving
    // state.
    const Case cases[] = {{t + 14999, 2}, {t + 15000, 2}, {t + 15001, 3}, {t + 16000, 3}};
    for (const Case& c : cases) {
        run(c.time);
        EXPECT_EQ(bay_->bayState, c.state) << c.time;
    }
    EXPECT_EQ(bay_->createTime, t + 16000) << "a closing pass stamps the door time";
}

TEST_F(StationsTest, WhileThePlayersShipIsInsideTheDoorsNeverClose)
{
    SAObject* player = make(SAC_SHIP, 1);
    gObjectBase->playerShip = player;
    SA_RelinkIntoContainer(player, station_);
    // The passes lie 20 seconds apart, more than the 15 seconds an approach would give, so it is
    // the player's presence that holds the doors.
    for (int32_t time : {kStart, kStart + 20000, kStart + 40000}) {
        run(time);
        EXPECT_EQ(bay_->bayState, 2) << time;
    }
    // Not first in the contents, the player keeps them open all the same.
    SAObject* other = make(SAC_SHIP, 1);
    SA_RelinkIntoContainer(other, station_);
    // Linking the player in again puts it behind the other ship. A check of the first entry alone
    // would miss it.
    SA_RelinkIntoContainer(player, station_);
    EXPECT_EQ(contents(station_).front(), other);
    run(kStart + 60000);
    EXPECT_EQ(bay_->bayState, 2);
    SA_RelinkIntoContainer(player, sector_);
    // One millisecond after the last open pass the doors are closed, so the player's stay did not
    // put the door time 15 seconds ahead.
    run(kStart + 60001);
    EXPECT_EQ(bay_->bayState, 3) << "once the player has left";
}

TEST_F(StationsTest, ParkedShipsLeaveOneAtATimeThroughOpenDoors)
{
    SAObject* a = make(SAC_SHIP, 1);
    SAObject* b = make(SAC_SHIP, 1);
    // Both ships wait inside with their scripts unanswered. A script gets its reply, here the
    // value 1 under its own handle, when its ship has left.
    EXPECT_EQ(sa("SA_StartInHangar", {a->id, station_->id}, 21), std::nullopt);
    EXPECT_EQ(sa("SA_StartInHangar", {b->id, station_->id}, 22), std::nullopt);
    // The first pass finds the doors closed, so it opens them and sets the launch for 15 seconds
    // later. The launch at kStart + 15000 then sets the next one to kStart + 30000, which keeps
    // the second ship back.
    run(kStart);
    EXPECT_EQ(a->container, station_) << "the doors were closed";
    EXPECT_EQ(bay_->bayState, 2) << "and open for the launch";
    EXPECT_EQ(bay_->createTime, kStart + 15000);
    run(kStart + 14999);
    EXPECT_EQ(a->container, station_);
    run(kStart + 15000);
    EXPECT_EQ(a->container, sector_);
    EXPECT_EQ(b->container, station_);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{21, 1}}));
    EXPECT_EQ(bay_->createTime, kStart + 30000);
    run(kStart + 29999);
    EXPECT_EQ(b->container, station_) << "the next leaves 15 s later at the earliest";
    run(kStart + 30000);
    EXPECT_EQ(b->container, sector_);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{22, 1}}));

    // From a gate a parked ship leaves at once.
    SAObject* gate = place(SAC_GATE, 0);
    gate->inst->size = kStationSize;
    SAObject* c = make(SAC_SHIP, 1);
    // Called directly rather than through a script, so there is no reply to collect for this ship.
    SA_StartInHangar(c, gate);
    run(kStart + 30020);
    EXPECT_EQ(c->container, sector_);
    EXPECT_EQ(SA_BayData(gate)->createTime, kStart + 30020 + 15000);
}

// The states are 0 for opening, 1 for closing, 2 for open and 3 for closed. A call makes one step
// toward the wanted end: from rest it enters the moving state when the bay is visible and near
// enough, and otherwise jumps to the end state.
TEST_F(StationsTest, DoorStatesStepTowardOpenOrClosedAnimatedWhenTheBayIsSeenCloseUp)
{
    B3DInstance* bay = addBay(kBayBodyWithoutDoors);
    struct Case {
        int32_t state, open;
        bool visible;
        int32_t detail, next;
    };
    // Opening from closed is animated up to detail level 2, closing from open up to level 0 only.
    // A moving state whose parts are all at rest is completed by a call in the same direction, as
    // 0 to 2, and turned round by a call in the other, as 0 to 1.
    const Case cases[] = {
        {3, 1, true, 2, 0},
        {3, 1, true, 3, 2},
        {3, 1, true, 4, 2},
        {3, 1, false, 0, 2},
        {0, 1, true, 0, 2},
        {2, 1, true, 0, 2},
        {2, 0, true, -1, 1},
        {2, 0, true, 0, 1},
        {2, 0, true, 1, 3},
        {2, 0, false, 0, 3},
        {1, 0, true, 0, 3},
        {3, 0, true, 0, 3},
        {0, 0, true, 0, 1},
        {1, 1, true, 0, 0},
    };
    for (const Case& c : cases) {
        bay_->bayState = c.state;
        bay->flags = c.visible ? B3DF_VISIBLE : 0;
        bay->detailLevel = c.detail;
        SA_OperateBayDoors(station_, c.open);
        EXPECT_EQ(bay_->bayState, c.next) << c.state << " " << c.open << " " << c.visible << " " << c.detail;
    }
    // A running part holds the doors where they are.
    B3DInstance* part = B3D_InstAlloc();
    B3D_InstAddToInst(part, bay);
    // A part counts as running while J3DJ_RUNNING is set without J3DJ_ENDED. Adding the second
    // flag below is enough to release the doors.
    part->job.flags = J3DJ_RUNNING;
    bay_->bayState = 3;
    SA_OperateBayDoors(station_, 1);
    EXPECT_EQ(bay_->bayState, 3);
    part->job.flags |= J3DJ_ENDED;
    // The bay is still visible at detail level 0 from the last case, so the opening is animated
    // and gives 0 rather than 2.
    SA_OperateBayDoors(station_, 1);
    EXPECT_EQ(bay_->bayState, 0);
    // Without a cut the doors jump.
    station_->cutId = 0;
    // The doors are in state 0 here. With a cut this call would give 1, as in the table, but
    // without one it goes straight to 3.
    SA_OperateBayDoors(station_, 0);
    EXPECT_EQ(bay_->bayState, 3);
    SA_OperateBayDoors(station_, 1);
    EXPECT_EQ(bay_->bayState, 2);
}

TEST_F(StationsTest, TheDoorCutMovesTheBaysParts)
{
    // Rows: two parts of body 501, one of 502, and the camera, which the doors skip.
    folder_.write("cut/00600.bod",
        "VER:2;\n" + cut_row(501, 1000) + cut_row(502, 500) + "P 0; B -1; { 0; 0; 0; 0; 0; 0; 0; 0; -1; }\n"
            + cut_row(501, 800));
    B3DInstance* bay = addBay(kBayBodyWithDoors);
    bay->flags = B3DF_VISIBLE;
    B3DInstance* parts[3] = {};
    const int32_t partBodies[3] = {501, 502, 501};
    for (int k = 0; k < 3; ++k) {
        parts[k] = B3D_InstAlloc();
        parts[k]->bodyNumber = partBodies[k];
        B3D_InstAddToInst(parts[k], bay);
    }
    SA_OperateBayDoors(station_, 1);
    EXPECT_EQ(bay_->bayState, 0) << "opening";
    // Rows are matched by body number, and a row already taken is not used twice: the first part
    // of body 501 gets row 0 and the second gets row 3. Row 2 is the camera's and has no part.
    const int32_t rows[3] = {0, 1, 3};
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(parts[k]->job.cut, nullptr) << k;
        EXPECT_EQ(parts[k]->job.cut->cutNumber, 600) << k;
        EXPECT_EQ(parts[k]->job.row, rows[k]) << k;
    }
    SA_OperateBayDoors(station_, 1);
    EXPECT_EQ(bay_->bayState, 0) << "the parts still move";
    // Ends the jobs by hand in place of letting their time pass, so that the next call finds
    // nothing running and completes the opening.
    for (B3DInstance* part : parts)
        J3D_JobStop(part);
    SA_OperateBayDoors(station_, 1);
    EXPECT_EQ(bay_->bayState, 2) << "open, without another cut";
    EXPECT_EQ(parts[0]->job.cut->cutNumber, 600);
    EXPECT_EQ(J3D_FindCut(601), nullptr);
    // The jobs point at the cut, so they are emptied before the cuts are freed.
    for (B3DInstance* part : parts)
        part->job = {};
    J3D_FreeAllCuts();
}

TEST_F(StationsTest, LoopingPartsStartAgainOnceNoneRuns)
{
    folder_.write("cut/00700.bod", "VER:2;\n" + cut_row(501, 1000));
    J3DCut* cut = J3D_LoadCut(700);
    ASSERT_NE(cut, nullptr);
    station_->cutId = 700;
    station_->inst->flags |= B3DF_VISIBLE;
    B3DInstance* looping = B3D_InstAlloc();
    B3DInstance* moving = B3D_InstAlloc();
    for (B3DInstance* part : {looping, moving}) {
        B3D_InstAddToInst(part, station_->inst);
        J3D_JobStart(part, cut, 0);
    }
    // One part has ended and the other has not. The pass restarts parts together, so this one has
    // to wait until the other has ended as well.
    J3D_JobStop(looping);
    run(kStart);
    EXPECT_TRUE(looping->job.flags & J3DJ_ENDED) << "another part still runs";
    J3D_JobStop(moving);
    // Level 1 is already too far for a restart, though both parts have ended by now. The same pass
    // at level 0 starts them both.
    station_->inst->detailLevel = 1;
    run(kStart + 20);
    EXPECT_TRUE(looping->job.flags & J3DJ_ENDED) << "too far for the animations";
    station_->inst->detailLevel = 0;
    run(kStart + 40);
    EXPECT_FALSE(looping->job.flags & J3DJ_ENDED);
    EXPECT_FALSE(moving->job.flags & J3DJ_ENDED);
    for (B3DInstance* part : {looping, moving})
        part->job = {};
    J3D_FreeAllCuts();
}

TEST_F(StationsTest, DockingLightsGrowInPairsChaseAndFade)
{
    B3DInstance* parent = station_->inst;
    int32_t t = kStart;
    // The first pass adds a pair at once and a further pair follows every 150 ms. The check at t +
    // 149 shows that passes in between add none.
    for (size_t pairs = 1; pairs <= 8; ++pairs, t += 150) {
        run(t, SAF_APPROACHED);
        EXPECT_EQ(lights(parent).size(), 2 * pairs) << t;
        run(t + 149, SAF_APPROACHED);
        EXPECT_EQ(lights(parent).size(), 2 * pairs) << "a pair every 150 ms";
    }
    EXPECT_TRUE(parent->flags & 0x200000) << "approach lights";
    // Pair n stands 5000 n + 20000 either side, 10000 n + 5000 before the dock point toward the approach.
    for (B3DInstance* light : lights(parent)) {
        // For the last pair n is 7: x is 55000 to either side and z is 150000 - 75000 = 75000.
        const int32_t n = light->lightPosition - 1;
        const bool plus = std::string(light->name) == "DockingGlow+";
        EXPECT_EQ(light->position[0], (plus ? 1 : -1) * (5000 * n + 20000)) << n;
        EXPECT_EQ(light->position[2], 3 * kStationSize / 2 - (10000 * n + 5000)) << n;
        EXPECT_EQ(light->bodyNumber, kApproachGlowBody);
    }
    // While pairs are still being added the chase stands at place 0.
    EXPECT_EQ(bay_->lightIndex, 0);
    // Eight pairs: the chase steps down every 150 ms; the neighbours grow and shrink during the step.
    run(t, SAF_APPROACHED);
    EXPECT_EQ(bay_->lightIndex, 7);
    EXPECT_EQ(bay_->lightTimer, t + 150);
    // Halfway through the step the neighbours are halfway between the small size 1000 and the full
    // size 4000, so 2500. After 149 of the 150 ms the place just left has shrunk by 3000 * 149 /
    // 150 = 2980 to 1020, and the next one has grown to 3980.
    run(t + 75, SAF_APPROACHED);
    EXPECT_EQ(sizeAt(parent, 7), 4000);
    EXPECT_EQ(sizeAt(parent, 0), 2500) << "just left";
    EXPECT_EQ(sizeAt(parent, 6), 2500) << "next";
    EXPECT_EQ(sizeAt(parent, 3), 1000);
    run(t + 149, SAF_APPROACHED);
    EXPECT_EQ(sizeAt(parent, 0), 1020);
    EXPECT_EQ(sizeAt(parent, 6), 3980);
    EXPECT_EQ(lights(parent).size(), 16u);

    // A ship in the zone after the door time: the lights stand, the body changes.
    const int32_t closed = bay_->createTime + 1;
    run(closed, SAF_INAPPROACH);
    EXPECT_EQ(bay_->lightIndex, 7) << "the zone does not chase";
    for (B3DInstance* light : lights(parent))
        EXPECT_EQ(light->bodyNumber, kZoneGlowBody);
    // Nothing at the station: a pair goes every 150 ms, the highest places first.
    station_->flags &= ~SAF_INAPPROACH;
    // The first pass of the loop takes the eighth pair away, so counting starts at 7. The loop
    // leaves through the break because an unsigned counter cannot fall below zero.
    for (size_t pairs = 7;; --pairs) {
        run(bay_->lightTimer);
        EXPECT_EQ(lights(parent).size(), 2 * pairs);
        for (B3DInstance* light : lights(parent))
            EXPECT_LE(light->lightPosition, static_cast<int16_t>(pairs));
        if (pairs == 0)
            break;
        run(bay_->lightTimer - 1);
        EXPECT_EQ(lights(parent).size(), 2 * pairs);
    }
}

TEST_F(StationsTest, OpenDoorsChaseTheLightsUpward)
{
    // Sets the door time directly, so the doors are open without any approach flag and the lights
    // show the open state alone.
    bay_->createTime = kStart + 100000; // doors open for a long time
    int32_t t = kStart;
    for (int pairs = 1; pairs <= 8; ++pairs, t += 150)
        run(t);
    EXPECT_EQ(lights(station_->inst).front()->bodyNumber, kOpenGlowBody);
    EXPECT_FALSE(station_->inst->flags & 0x200000);
    // With the doors open the chase goes from place 0 up to 1, where an approach would go down to
    // 7.
    run(t);
    EXPECT_EQ(bay_->lightIndex, 1);
    run(t + 75);
    EXPECT_EQ(sizeAt(station_->inst, 0), 2500) << "just left";
    EXPECT_EQ(sizeAt(station_->inst, 2), 2500) << "next";
    // A late frame steps the chase as often as the timer was due.
    run(t + 150 + 3 * 150 + 10);
    EXPECT_EQ(bay_->lightIndex, 5);
    EXPECT_EQ(bay_->lightTimer, t + 150 + 4 * 150);
}

TEST_F(StationsTest, ABaysLightsHangUnderTheBay)
{
    B3DInstance* bay = addBay(kBayBodyWithoutDoors);
    // Two passes 150 ms apart make two pairs, so n is 0 or 1 below.
    run(kStart, SAF_APPROACHED);
    run(kStart + 150, SAF_APPROACHED);
    ASSERT_EQ(lights(bay).size(), 4u);
    EXPECT_TRUE(lights(station_->inst).empty());
    for (B3DInstance* light : lights(bay)) {
        const int32_t n = light->lightPosition - 1;
        EXPECT_EQ(std::abs(light->position[0]), 5000 * n + 20000);
        // The lights begin one bay size, 30000, behind the bay's origin: z is -35000 for the first
        // pair and -45000 for the second.
        EXPECT_EQ(light->position[2], -10000 * n - 30000 - 5000);
        EXPECT_TRUE(light->flags & 0x4000);
    }
}

TEST_F(StationsTest, AGateJumpGrowsTheWarpEffectThenSpinsIt)
{
    SAObject* gate = place(SAC_GATE, 0);
    gate->inst->size = kStationSize;
    const auto* data = static_cast<const SAGateData*>(gate->classData);
    // The first pass with the gate in use makes the effect and its parts as well as the first four
    // lights, and sets the effect time 2500 ms ahead.
    run(kStart, SAF_GATEUSE, gate);
    ASSERT_NE(data->glowB, nullptr);
    EXPECT_EQ(data->effectTime, kStart + 2500);
    EXPECT_EQ(data->partsShown, 1);
    EXPECT_EQ(lights(gate->inst).size(), 4u) << "the first group of gate lights";
    std::vector<Fixed> partSizes;
    for (ListNode* node = SYS_FirstNode(&gate->inst->children); node; node = SYS_NextNode(node)) {
        const B3DInstance* child = B3D_InstOf(node);
        // Children of a gate are told apart by lightPosition: the lights count from 1, the effect
        // itself has -1 and its parts have -2 or less. The sizes are compared in the order of the
        // child list.
        if (child->lightPosition <= -2) {
            partSizes.push_back(child->size);
            EXPECT_EQ(child->flags & 0x4040, 0x4040u);
        }
    }
    EXPECT_EQ(partSizes, (std::vector<Fixed> {60000, 45000, 37000, 150000}));
    B3DInstance* effect = data->glowB;
    EXPECT_TRUE(effect->flags & B3DF_BODY_CHILD);
    struct Case {
        int32_t left;
        Fixed size, z;
    };
    // Until 1500 ms are left the effect keeps about a twentieth of the gate's size, 3276 / 65536.
    // From there it grows evenly toward nine tenths, 58982 / 65536, while z falls from one to
    // zero. At 750 ms the factor is 58982 - 27853 = 31129, which makes about 47500 for this gate.
    const Case cases[] = {
        {1501, SYS_FixMul(kStationSize, 3276), kFixedOne},
        {1500, SYS_FixMul(kStationSize, 3276), kFixedOne},
        {1499, SYS_FixMul(kStationSize, 58982 - 55706 * 1499 / 1500), kFixedOne * 1499 / 1500},
        {750, SYS_FixMul(kStationSize, 58982 - 55706 / 2), kFixedOne / 2},
        {1, SYS_FixMul(kStationSize, 58982 - 55706 / 1500), kFixedOne / 1500},
    };
    // The cases run from most to least time left, so the game time rises from pass to pass.
    for (const Case& c : cases) {
        run(kStart + 2500 - c.left, SAF_GATEUSE, gate);
        EXPECT_EQ(effect->size, c.size) << c.left;
        EXPECT_EQ(effect->position[2], c.z) << c.left;
    }
    // After the effect time it turns about its axis once every ten seconds.
    run(kStart + 2500 + 2500, SAF_GATEUSE, gate);
    B3DInstance* reference = B3D_InstAlloc();
    B3D_InstSetRot(reference, 0, 0, 0x4000);
    EXPECT_EQ(std::vector<Fixed>(effect->rotation, effect->rotation + 9),
        std::vector<Fixed>(reference->rotation, reference->rotation + 9));
    B3D_InstFree(reference);
    EXPECT_EQ(data->effectTime, kStart + 2500) << "the effect keeps its time while the gate is used";
    // Unused and quiet: the effect and its parts go.
    run(kStart + 5020, 0, gate);
    EXPECT_EQ(data->glowB, nullptr);
    EXPECT_EQ(data->partsShown, 0);
    for (ListNode* node = SYS_FirstNode(&gate->inst->children); node; node = SYS_NextNode(node))
        EXPECT_GE(B3D_InstOf(node)->lightPosition, 1);
}

TEST_F(StationsTest, GateLightsFormACorridorOfGroupsOfFour)
{
    SAObject* gate = place(SAC_GATE, 0);
    gate->inst->size = kStationSize;
    SABayData* bay = SA_BayData(gate);
    int32_t t = kStart;
    for (size_t groups = 1; groups <= 8; ++groups, t += 150) {
        run(t, SAF_INAPPROACH, gate);
        EXPECT_EQ(lights(gate->inst).size(), 4 * groups);
    }
    // As fractions of the gate size, the lights stand 0.8 to either side and 0.1 above or below.
    // Along z they go from about 0.97 for group 0 in steps of about 0.277 to -0.97 for group 7, so
    // the corridor reaches equally far to both sides of the gate.
    for (B3DInstance* light : lights(gate->inst)) {
        const int32_t n = light->lightPosition - 1;
        EXPECT_EQ(std::abs(light->position[0]), SYS_FixMul(0xcccd, kStationSize));
        EXPECT_EQ(std::abs(light->position[1]), SYS_FixMul(0x199a, kStationSize));
        EXPECT_EQ(light->position[2], SYS_FixMul(0xf851 - 0x46f2 * n, kStationSize)) << n;
        EXPECT_EQ(light->size, 4000);
        EXPECT_EQ(std::string(light->name), "WarpgateGlow+");
        EXPECT_TRUE(light->flags & 0x4000);
    }
    run(t, SAF_INAPPROACH, gate);
    EXPECT_EQ(bay->lightIndex, 0) << "the zone does not chase";
    // A jump chases downward with four times the station's sizes.
    run(t + 150, SAF_GATEUSE, gate);
    EXPECT_EQ(bay->lightIndex, 7);
    // Half a step in, the neighbours are halfway between 4000 and 16000, so 10000.
    run(t + 225, SAF_GATEUSE, gate);
    EXPECT_EQ(sizeAt(gate->inst, 7), 16000);
    EXPECT_EQ(sizeAt(gate->inst, 0), 10000);
    EXPECT_EQ(sizeAt(gate->inst, 6), 10000);
    EXPECT_EQ(sizeAt(gate->inst, 3), 4000);
    // Quiet (the collision pass no longer finds a ship in the zone): one group every 150 ms.
    gate->flags &= ~SAF_INAPPROACH;
    run(t + 300, 0, gate);
    EXPECT_EQ(lights(gate->inst).size(), 28u);
    run(t + 449, 0, gate);
    EXPECT_EQ(lights(gate->inst).size(), 28u);
    run(t + 450, 0, gate);
    EXPECT_EQ(lights(gate->inst).size(), 24u);
}

TEST_F(StationsTest, AShipLaunchesFromAHangarFliesOutAndLandsAgain)
{
    SAObject* ship = make(SAC_SHIP, 1);
    ship->inst->size = 1000;
    EXPECT_EQ(sa("SA_StartInHangar", {ship->id, station_->id}, 31), std::nullopt);
    EXPECT_EQ(steps(1000), (std::vector<WorldReply> {{31, 1}}));
    EXPECT_EQ(ship->container, sector_);
    EXPECT_EQ(bay_->bayState, 2);
    const int32_t launched = SA_Now();
    // The launch came in the pass at kStart + 15000, and steps() had moved the time on by one
    // frame when it returned.
    EXPECT_EQ(launched, kStart + 15000 + 20) << "after the doors had opened";

    EXPECT_EQ(sa("SA_FlyObjectBeforeContainer", {ship->id, station_->id}, 32), std::nullopt);
    EXPECT_EQ(steps(20000), (std::vector<WorldReply> {{32, 1}}));
    EXPECT_EQ(sa("SA_FlyObjectIntoContainer", {ship->id, station_->id}, 33), std::nullopt);
    EXPECT_TRUE(steps(1).empty());
    EXPECT_EQ(bay_->createTime, SA_Now() - 20 + 15000) << "the approach keeps the doors open";
    EXPECT_EQ(bay_->bayState, 2);
    EXPECT_FALSE(lights(station_->inst).empty()) << "the docking lights show the way";
    EXPECT_EQ(steps(20000), (std::vector<WorldReply> {{33, 1}}));
    // The flight merely brings the ship to the station. Its script has to move it inside with this
    // separate call, which answers at once.
    EXPECT_EQ(sa("SA_MoveObjectIntoContainer", {ship->id, station_->id}), 1);
    EXPECT_EQ(ship->container, station_);
}

TEST_F(StationsTest, AGateWarpsAShipIntoTheNextSector)
{
    SAObject* next = makeSector(1);
    SAObject* from = place(SAC_GATE, 0);
    SAObject* to = place(SAC_GATE, 0, next);
    for (SAObject* gate : {from, to})
        gate->inst->size = kStationSize;
    setWorldPosition(to, 500000, 0, 0);
    SAObject* ship = place(SAC_SHIP, 1);
    setWorldPosition(ship, 0, 0, -200000);
    EXPECT_EQ(sa("SA_WarpObjectAway", {ship->id, from->id}, 41), std::nullopt);
    EXPECT_TRUE(steps(1).empty());
    const auto* fromData = static_cast<const SAGateData*>(from->classData);
    ASSERT_NE(fromData->glowB, nullptr) << "the jump shows the warp effect";
    EXPECT_EQ(fromData->effectTime, SA_Now() - 20 + 2500);
    EXPECT_EQ(steps(1000), (std::vector<WorldReply> {{41, 1}}));
    // The warp ends with the ship still in its old sector. The move to the next one is a second
    // order.
    EXPECT_EQ(ship->container, sector_);

    // The ship's script moves it through the other gate: it leaves there at once.
    EXPECT_EQ(sa("SA_StartInHangar", {ship->id, to->id}, 42), std::nullopt);
    EXPECT_EQ(ship->container, to);
    EXPECT_EQ(steps(1), (std::vector<WorldReply> {{42, 1}}));
    EXPECT_EQ(ship->container, next);
    EXPECT_GT(ship->inst->position[0], 400000) << "at the other gate";
    const auto* toData = static_cast<const SAGateData*>(to->classData);
    EXPECT_EQ(toData->bay.createTime, SA_Now() - 20 + 15000);
    EXPECT_TRUE(steps(1).empty());
    ASSERT_NE(toData->glowB, nullptr) << "the arrival's afterglow";
    // An arrival gives the effect 1000 ms, where the jump away gave it 2500.
    EXPECT_EQ(toData->effectTime, SA_Now() - 20 + 1000);
    // TearDown frees sector_ alone, so the second sector is freed here with its gate and the ship.
    SA_FreeObject(next);
}

TEST_F(StationsTest, AGateEffectFreedWithItsBodyIsMadeAnew)
{
    SAObject* gate = place(SAC_GATE, 0);
    gate->inst->size = kStationSize;
    auto* data = static_cast<SAGateData*>(gate->classData);
    run(kStart, SAF_GATEUSE, gate);
    ASSERT_NE(data->glowB, nullptr);
    // A new body of the gate frees the children made from the old one: the effect and its parts.
    for (ListNode* node = SYS_FirstNode(&gate->inst->children); node;) {
        ListNode* next = SYS_NextNode(node);
        if (B3D_InstOf(node)->lightPosition < 0)
            B3D_InstFree(B3D_InstOf(node));
        node = next;
    }
    // The test leaves data->glowB as it is after freeing the instances. This pass still has to end
    // with a new effect, whose time counts from this pass and not from the first.
    run(kStart + 20, SAF_GATEUSE, gate);
    ASSERT_NE(data->glowB, nullptr);
    EXPECT_EQ(data->glowB->lightPosition, -1);
    EXPECT_EQ(data->effectTime, kStart + 20 + 2500) << "a new effect, a new time";
    EXPECT_EQ(data->partsShown, 1);
    int parts = 0;
    for (ListNode* node = SYS_FirstNode(&gate->inst->children); node; node = SYS_NextNode(node))
        parts += B3D_InstOf(node)->lightPosition <= -2 ? 1 : 0;
    EXPECT_EQ(parts, 4);
}

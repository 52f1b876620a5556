/*
 * Checks what an object holds right after it is made: flags, name, mass, class data, lights,
 * sub-instances and docking points. Creation combines the class, the subtype's type record, the
 * instance's body and an optional cut, so the cases prepare tables, bodies, text pages or cut
 * files first and call make afterwards. Values that depend on time are computed from the clock set
 * before the call. Refused classes and subtypes must leave neither an id nor memory behind.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/world/world_fixture.h"

namespace {
// Lets a case install its own ship and planet records. The tables are handed over by address, so
// the record vectors and the table structure are members and stay alive as long as the fixture
// does.
class ObjectCreationTest : public WorldTest {
protected:
    // The sample tables with the ship and planet tables replaced.
    void useTables(std::vector<SATypeRecord> ships, std::vector<SATypeRecord> planets)
    {
        // The records move into the members before data() is taken. Growing or replacing a vector
        // later without another call here would leave the tables pointing at freed storage.
        ships_ = std::move(ships);
        planets_ = std::move(planets);
        tables_ = SA_TypeTables();
        tables_.tables[SAC_SHIP] = ships_.data();
        tables_.counts[SAC_SHIP] = static_cast<uint16_t>(ships_.size());
        tables_.tables[SAC_PLANET] = planets_.data();
        tables_.counts[SAC_PLANET] = static_cast<uint16_t>(planets_.size());
        SA_SetTypeTables(&tables_);
    }
    // Starts from ship record 1 of the tables installed at the time of the call, so only the kind
    // and the text id differ between the records. Calls written as arguments of useTables still
    // read the earlier tables, as arguments are evaluated before the body runs.
    static SATypeRecord shipOfKind(int16_t kind, int32_t textId = -1)
    {
        SATypeRecord record = *SA_TypeRecord(SAC_SHIP, 1);
        record.kind = kind;
        record.textId = textId;
        return record;
    }

    std::vector<SATypeRecord> ships_;
    std::vector<SATypeRecord> planets_;
    SATypeTables tables_ {};
};
} // namespace

TEST_F(ObjectCreationTest, GivesEachClassItsFlags)
{
    struct Case {
        int16_t mainType;
        int16_t subType;
        uint32_t flags;
    };
    // The two ship rows differ in bit 0x100000, which both station classes and the gate have too,
    // so the flags depend on the subtype's record and not on the class alone. SAF_NEW is left out
    // here and added in the comparison, as every fresh object carries it.
    const Case cases[] = {
        {SAC_SHOT, 0, 0x40004801},
        {SAC_SECTOR, 0, 0},
        {SAC_SUN, 0, 0x401},
        {SAC_PLANET, 0, 0x801},
        {SAC_STATION, 0, 0x100000},
        {SAC_STATION2, 0, 0x100000},
        {SAC_SHIP, 0, 0x120020},
        {SAC_SHIP, 1, 0x20020},
        {SAC_LASER, 0, 0x800},
        {SAC_SHIELD, 0, 0x800},
        {SAC_MISSILE, 0, 0x4000},
        {11, 0, 0x800},
        {16, 0, 0x800},
        {SAC_STATIC, 0, 0x20000800},
        {SAC_GATE, 0, 0x100800},
        {SAC_CAMERA, 0, 0xc01},
        {SAC_BEACON, 0, 0x800},
    };
    for (const Case& c : cases) {
        SAObject* object = make(c.mainType, c.subType);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->flags, c.flags | SAF_NEW) << "class " << c.mainType;
        EXPECT_EQ(object->marker, kObjectMarker);
        EXPECT_EQ(object->group, kNoGroup);
        EXPECT_EQ(object->container, nullptr);
        EXPECT_EQ(SA_FindObject(object->id), object);
        // The sector is the one class in the table that gets no instance.
        EXPECT_EQ(object->inst == nullptr, c.mainType == SAC_SECTOR);
        SA_FreeObject(object);
    }
}

TEST_F(ObjectCreationTest, RefusesBadClassesAndSubtypesLeavingNothingAllocated)
{
    struct Case {
        int16_t mainType;
        int16_t subType;
    };
    // Subtypes count from 0, so the table's count is itself the first subtype past the end, and
    // count - 1 is the last one accepted.
    const uint16_t ships = SA_TypeTables().counts[SAC_SHIP];
    const Case cases[] = {
        {-1, 0},
        {SAC_UNUSED, 0},
        {21, 0},
        {SAC_SHIP, -1},
        {SAC_SHIP, static_cast<int16_t>(ships)},
        {SAC_SHOT, 100},
        {SAC_MISSILE, -1},
        {SAC_SECTOR, -1},
        {SAC_SECTOR, 4},
    };
    // The caches are flushed before the baseline and again after each refusal, so both readings
    // are taken in the same state and a difference means that a refusal kept memory.
    SYS_FlushMemCaches();
    const uint64_t before = gAllocatedBytes;
    for (const Case& c : cases) {
        EXPECT_EQ(SA_AllocObject(c.mainType, c.subType), nullptr) << c.mainType << "/" << c.subType;
        SYS_FlushMemCaches();
        EXPECT_EQ(gAllocatedBytes, before);
    }
    // A refused object must not have used up an id either.
    EXPECT_EQ(gObjectBase->ids->count, 0u);
    // The last record of a table and the highest slot are accepted.
    EXPECT_NE(make(SAC_SHIP, static_cast<int16_t>(ships - 1)), nullptr);
    EXPECT_NE(makeSector(3), nullptr);
}

TEST_F(ObjectCreationTest, TheSunAndTheCameraObjectAreAlwaysSubtypeZero)
{
    for (int16_t mainType : {SAC_SUN, SAC_CAMERA}) {
        // Subtypes 1 and 7 are accepted for these two classes but stored as 0, unlike the ship and
        // sector subtypes, where a value outside the range refuses the object.
        for (int16_t subType : {0, 1, 7}) {
            SAObject* object = make(mainType, subType);
            EXPECT_EQ(object->subType, 0);
            SA_FreeObject(object);
        }
    }
}

TEST_F(ObjectCreationTest, ShipsOfKindZeroTwoAndThreeAreContainersWithTheBayClosed)
{
    // Each record's index equals its kind, so t is both the subtype to make and the kind expected.
    useTables({shipOfKind(0), shipOfKind(1), shipOfKind(2), shipOfKind(3), shipOfKind(4)}, {});
    const bool container[] = {true, false, true, true, false};
    for (int16_t t = 0; t < 5; ++t) {
        SAObject* ship = make(SAC_SHIP, t);
        EXPECT_EQ(SA_IsContainer(ship), container[t]) << "kind " << t;
        // Container ships start in bay state 3, the others in 0. The contents list is initialised
        // for both, so code that walks it needs no check of the kind.
        EXPECT_EQ(SA_ShipData(ship)->bay.bayState, container[t] ? 3 : 0);
        EXPECT_TRUE(SYS_IsListEmpty(&SA_ShipData(ship)->bay.contents)) << "every ship has contents";
    }
}

TEST_F(ObjectCreationTest, AShipStartsWithItsTimesAndPoints)
{
    setGameTime(5000);
    SAObject* ship = make(SAC_SHIP, 1);
    const SAShipData* data = SA_ShipData(ship);
    // The record stores the interval in steps of 50 clock units, while the ship keeps it
    // multiplied out. The first evaluation falls one whole interval after creation, not at once.
    const int32_t interval = SA_TypeRecord(SAC_SHIP, 1)->ship.evalTicks * 50;
    EXPECT_EQ(data->evalInterval, interval);
    EXPECT_EQ(data->nextEvalTime, 5000 + interval);
    // 1000 after the clock at creation: 5000 + 1000.
    EXPECT_EQ(data->warpTime, 6000);
    EXPECT_EQ(data->bay.createTime, 5000);
    // -1.1 x 65536 = -72089.6, which is held as -72090.
    EXPECT_EQ(data->bay.dockPoint[2], -72090); // -1.1
    EXPECT_EQ(data->bay.approachPoint[2], -5 * kFixedOne);
    EXPECT_EQ(data->courseType, CourseNone);
}

TEST_F(ObjectCreationTest, AShotMadeNearTheWrapExpiresEarlyInTheNextCycle)
{
    const int32_t lifetime = SA_TypeRecord(SAC_SHOT, 0)->shot.lifetime;
    setGameTime(kClockCircleMs - 1000);
    SAObject* shot = make(SAC_SHOT, 0);
    // Starting 1000 before the wrap, the first 1000 of the lifetime use up the old cycle and the
    // rest counts from 0. The expiry is therefore smaller than the creation time, and a plain
    // comparison of the two would call the shot expired at birth.
    EXPECT_EQ(SA_ShotData(shot)->expiryTime, lifetime - 1000);
    EXPECT_NE(shot->inst->flags & kInstLaserShot, 0u);
}

TEST_F(ObjectCreationTest, APlanetWithoutColourGetsNoLight)
{
    SATypeRecord dark = *SA_TypeRecord(SAC_PLANET, 0);
    // Only a colour with all three parts at zero suppresses the light. The second record raises
    // blue alone to 1, the smallest amount that is not zero, and that is enough to get one.
    dark.planet.lightRed = dark.planet.lightGreen = dark.planet.lightBlue = 0;
    SATypeRecord blue = dark;
    blue.planet.lightBlue = 1;
    useTables({shipOfKind(4)}, {dark, blue});
    EXPECT_EQ(static_cast<SAPlanetData*>(make(SAC_PLANET, 0)->classData)->light, nullptr);
    B3DInstance* light = static_cast<SAPlanetData*>(make(SAC_PLANET, 1)->classData)->light;
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->name, "Planet Light");
    EXPECT_EQ(light->lightColor[2], 1);
    EXPECT_EQ(light->lightRange, 1000000000);
    EXPECT_EQ(light->lightAttenuation[1], kFixedOne);
    EXPECT_NE(light->flags & kInstWorldPointLight, 0u);
}

TEST_F(ObjectCreationTest, TheSunGetsItsLightWithLensFlares)
{
    // The sun's data holds its own light instance, separate from the sun's body instance, so the
    // light flags are looked for on the one and the collision flag on the other.
    SAObject* sun = make(SAC_SUN);
    B3DInstance* light = static_cast<SASunData*>(sun->classData)->light;
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->name, "Sun Light");
    EXPECT_NE(light->flags & kInstSunLight, 0u);
    EXPECT_NE(light->attachedChain, nullptr) << "the lens flares";
    EXPECT_NE(sun->inst->flags & kInstNoCollisionModel, 0u);
    EXPECT_NE(sun->inst->flags & kInstSunOrPlayer, 0u);
}

TEST_F(ObjectCreationTest, NamesComeFromTheTextPagesOrAreUnnamed)
{
    folder_.write("T/1.txt", "1071 \"Fighter\"\n");
    ASSERT_EQ(SE_LoadText(1), 1);
    // Four ways to a name: -1 and 0 give the fallback, 1071 is on the loaded page, and 1072 is a
    // valid-looking id with no entry and must fall back as well instead of leaving the name empty.
    useTables({shipOfKind(4, -1), shipOfKind(4, 0), shipOfKind(4, 1071), shipOfKind(4, 1072)}, {});
    const char* names[] = {"Unnamed Object", "Unnamed Object", "Fighter", "Unnamed Object"};
    for (int16_t t = 0; t < 4; ++t) {
        SAObject* ship = make(SAC_SHIP, t);
        EXPECT_STREQ(ship->name, names[t]);
        EXPECT_STREQ(ship->inst->name, names[t]) << "the instance carries a copy";
        // Equal text at different addresses: the instance's name does not share the object's
        // storage.
        EXPECT_NE(ship->inst->name, ship->name);
    }
}

TEST_F(ObjectCreationTest, AnOccupiedSectorSlotIsTakenWithAScriptError)
{
    SAObject* first = makeSector(2);
    EXPECT_FALSE(scriptError());
    // The slot goes to the newcomer and the error is only a report, since creation still succeeds.
    // From here on the first sector can be reached by id but no longer through its slot.
    SAObject* second = makeSector(2);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(gObjectBase->sectors[2], second);
    EXPECT_EQ(SA_FindObject(first->id), first) << "the old one stays in the list";
    // Freeing must clear the slot only if it still holds the object being freed. Clearing it by
    // subtype alone would drop the second sector, which is alive.
    SA_FreeObject(first);
    EXPECT_EQ(gObjectBase->sectors[2], second) << "freeing the old one leaves the new one in its slot";
}

TEST_F(ObjectCreationTest, TheMassIsTheInstanceSize)
{
    // The body has to exist before the ship is made, because the mass is taken from the instance,
    // whose size comes with its body.
    makeBody(kFighterBody);
    SAObject* ship = make(SAC_SHIP, 1);
    EXPECT_EQ(ship->inst->bodyNumber, kFighterBody);
    EXPECT_EQ(ship->mass, ship->inst->size);
}

TEST_F(ObjectCreationTest, TheTypesCutPlacesSubInstancesAndDockingBays)
{
    // Row 0 has body -1 and yields nothing; rows 1 to 4 each become a child of the ship's
    // instance. Row 2 names a body that ends up without a collision model, row 3 carries a
    // position, and row 4 is a docking bay whose parts come from the second cut.
    folder_.write("cut/00050.bod",
        "VER:2;\n"
        "P 0; B -1;  { 0; 0;0;0; 0;0;0; 0; -1; }\n"
        "P 1; B 304; { 0; 0;0;0; 0;0;0; 0; -1; }\n"
        "P 2; B 78;  { 0; 0;0;0; 0;0;0; 0; -1; }\n"
        "P 3; B 500; { 0; 65536;131072;196608; 0;0;0; 0; -1; }\n"
        "P 4; B 71;  { 0; 0;0;0; 0;0;0; 0; -1; }\n");
    // The bay's cut names body 71 again in row 0. That row is the bay itself and is skipped, so
    // body 501 in row 1 is its only part.
    folder_.write("cut/00603.bod",
        "VER:2;\n"
        "P 0; B 71;  { 0; 0;0;0; 0;0;0; 0; -1; }\n"
        "P 1; B 501; { 0; 0;0;0; 0;0;0; 0; -1; }\n");
    SATypeRecord withCut = shipOfKind(4);
    withCut.ship.cutId = 50;
    useTables({withCut}, {});
    SAObject* ship = make(SAC_SHIP, 0);
    ASSERT_EQ(ship->inst->bodyNumber, kNoBody) << "body 304 has no file here";
    EXPECT_EQ(ship->cutId, 50);
    std::vector<B3DInstance*> subs;
    // Children keep the order of the rows, so subs[0] to subs[3] stand for rows 1 to 4.
    for (ListNode* node = SYS_FirstNode(&ship->inst->children); node; node = SYS_NextNode(node))
        subs.push_back(B3D_InstOf(node));
    ASSERT_EQ(subs.size(), 4u) << "rows of body -1 are skipped; 304 is not the instance's own body here";
    B3DInstance* noModel = subs[1];
    EXPECT_STREQ(noModel->name, "sub");
    EXPECT_EQ(noModel->worldMarks, kMarkSubInstance);
    EXPECT_EQ(noModel->flags & (kInstSubInstance | kInstNoCollisionModel),
        kInstSubInstance | kInstNoCollisionModel);
    B3DInstance* placed = subs[2];
    EXPECT_EQ(placed->flags & kInstNoCollisionModel, 0u);
    EXPECT_EQ(placed->position[0], 65536);
    EXPECT_EQ(placed->position[2], 196608);
    // The job remembers the row in the cut, which is 3 here, not the index 2 in subs: the skipped
    // row still counts.
    EXPECT_EQ(placed->job.row, 3);
    B3DInstance* dock = subs[3];
    EXPECT_STREQ(dock->name, "dockbody");
    EXPECT_EQ(dock->worldMarks, kMarkSubInstance | kMarkDockingBay);
    // The bay has the sub-instance mark but not the sub-instance flag, so the two can't be used
    // interchangeably.
    EXPECT_EQ(dock->flags & kInstSubInstance, 0u);
    ASSERT_FALSE(SYS_IsListEmpty(&dock->children));
    B3DInstance* part = B3D_InstOf(SYS_FirstNode(&dock->children));
    EXPECT_STREQ(part->name, "sub-sub");
    EXPECT_EQ(SYS_NextNode(&part->node), nullptr) << "the bay's own body row is skipped";
    SA_FreeObject(ship);
    // Freeing the ship takes down its children and the bay's nested part as well, down to the last
    // instance.
    EXPECT_EQ(gB3DBase->instances->count, 0u);
    J3D_FreeAllCuts();
}

TEST_F(ObjectCreationTest, AStationDocksAtItsBodysFirstDockingPoint)
{
    struct Case {
        int16_t mainType;
        std::vector<std::array<Fixed, 3>> points;
        std::array<Fixed, 3> dock;
        std::array<Fixed, 3> approach;
    };
    // Dock and approach points are expected per axis. With a point in the body only z changes for
    // the approach: 3.0 - 2.0 = 1.0 in the one-point rows and -1.0 - 2.0 = -3.0 in the last, while
    // x and y stay those of the dock point.
    const SATypeRecord* first = SA_TypeRecord(SAC_STATION, 0);
    const SATypeRecord* second = SA_TypeRecord(SAC_STATION2, 0);
    const Fixed half = kFixedOne / 2;
    const Case cases[] = {
        // No docking point: the type's points on the z axis.
        {SAC_STATION, {}, {0, 0, first->station.dockZ}, {0, 0, first->station.approachZ}},
        {SAC_STATION2, {}, {0, 0, second->station.dockZ}, {0, 0, second->station.approachZ}},
        // One point: approached from 2.0 before it.
        {SAC_STATION, {{0, half, 3 * kFixedOne}}, {0, half, 3 * kFixedOne}, {0, half, kFixedOne}},
        {SAC_STATION2, {{0, half, 3 * kFixedOne}}, {0, half, 3 * kFixedOne}, {0, half, kFixedOne}},
        // Two points: the first one counts.
        {SAC_STATION, {{kFixedOne, 0, -kFixedOne}, {0, half, 3 * kFixedOne}}, {kFixedOne, 0, -kFixedOne},
            {kFixedOne, 0, -3 * kFixedOne}},
    };
    for (const Case& c : cases) {
        // The body is made before the station because the docking points are read during creation.
        // Both are freed at the end of the pass, station first, so that the next case can give the
        // same body number other points.
        B3DBody* body = makeBody(c.mainType == SAC_STATION ? first->body : second->body, 0, c.points);
        SAObject* station = make(c.mainType, 0);
        const SABayData& bay = SA_StationData(station)->bay;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(bay.dockPoint[i], c.dock[static_cast<size_t>(i)])
                << c.points.size() << " points, " << i;
            EXPECT_EQ(bay.approachPoint[i], c.approach[static_cast<size_t>(i)])
                << c.points.size() << " points";
        }
        SA_FreeObject(station);
        B3D_FreeBody(body);
    }
}

TEST_F(ObjectCreationTest, AStationWhoseBodyCannotBeHadDocksOnItsTypesPoints)
{
    SAObject* station = make(SAC_STATION, 0);
    // Without a body there are no points to read, so this must end as the case with an empty point
    // list does, on the type's z values.
    ASSERT_EQ(station->inst->bodyNumber, kNoBody) << "no body file here";
    const SABayData& bay = SA_StationData(station)->bay;
    EXPECT_EQ(bay.dockPoint[2], SA_TypeRecord(SAC_STATION, 0)->station.dockZ);
    EXPECT_EQ(bay.approachPoint[2], SA_TypeRecord(SAC_STATION, 0)->station.approachZ);
}

TEST_F(ObjectCreationTest, SubInstancesAndBayPartsRunOnTheirRowsPaths)
{
    // Row 0 moves 10.0 along x in a second, row 1 stands, row 2 is a bay whose part moves 10.0 along y
    // in two.
    folder_.write("cut/00051.bod",
        "VER:2;\n"
        "P 0; B 500; { 0; 0;0;0; 0;0;0; 1000; 1; } { 0; 655360;0;0; 0;0;0; 0; -1; }\n"
        "P 1; B 502; { 0; 65536;0;0; 0;0;0; 0; -1; }\n"
        "P 2; B 79;  { 0; 0;0;0; 0;0;0; 0; -1; }\n");
    folder_.write("cut/00607.bod",
        "VER:2;\n"
        "P 0; B 501; { 0; 0;0;0; 0;0;0; 2000; 1; } { 0; 0;655360;0; 0;0;0; 0; -1; }\n");
    SATypeRecord withCut = shipOfKind(4);
    withCut.ship.cutId = 51;
    useTables({withCut}, {});
    // The clock stands 500 before the wrap, so the 1000 long segment ends at 500 and the 2000 long
    // one at 1500 in the next cycle.
    setGameTime(kClockCircleMs - 500);
    SAObject* ship = make(SAC_SHIP, 0);
    std::vector<B3DInstance*> subs;
    for (ListNode* node = SYS_FirstNode(&ship->inst->children); node; node = SYS_NextNode(node))
        subs.push_back(B3D_InstOf(node));
    ASSERT_EQ(subs.size(), 3u);
    B3DInstance* moving = subs[0];
    B3DInstance* still = subs[1];
    B3DInstance* dock = subs[2];
    ASSERT_STREQ(dock->name, "dockbody");
    ASSERT_FALSE(SYS_IsListEmpty(&dock->children));
    B3DInstance* part = B3D_InstOf(SYS_FirstNode(&dock->children));

    // Each starts at its row's first key at the clock, the segment's end wrapping with it.
    EXPECT_EQ(moving->job.flags & (J3DJ_RUNNING | J3DJ_ENDED), J3DJ_RUNNING);
    // The row without movement is row 1, and the bay is row 2; none is skipped here, so the index
    // in subs equals the row.
    EXPECT_EQ(moving->job.row, 0);
    EXPECT_EQ(moving->job.segmentEnd, 500);
    EXPECT_EQ(moving->position[0], 0);
    EXPECT_EQ(moving->velocity[0], 10 * kFixedOne) << "10.0 a second";
    EXPECT_EQ(still->job.flags & J3DJ_ENDED, J3DJ_ENDED) << "a row of one key ends at once";
    EXPECT_EQ(still->position[0], kFixedOne);
    EXPECT_EQ(part->job.flags & (J3DJ_RUNNING | J3DJ_ENDED), J3DJ_RUNNING);
    EXPECT_EQ(part->job.segmentEnd, 1500);

    // The jobs carry them along.
    J3D_StepJob(moving, 0);
    J3D_StepJob(part, 0);
    // At time 0, 500 have passed since the start, across the wrap: half of the first segment and a
    // quarter of the second. The bounds are strict, so a job that stood still or jumped to its end
    // because of the smaller clock value would be noticed.
    EXPECT_GT(moving->position[0], 0);
    EXPECT_LT(moving->position[0], 655360);
    EXPECT_GT(part->position[1], 0);
    EXPECT_LT(part->position[1], 655360);
    // Stepped to exactly the segment's end, each job must land on the last key without rounding
    // loss and be marked as ended.
    J3D_StepJob(moving, 500);
    J3D_StepJob(part, 1500);
    EXPECT_EQ(moving->position[0], 655360);
    EXPECT_NE(moving->job.flags & J3DJ_ENDED, 0u);
    EXPECT_EQ(part->position[1], 655360);
    EXPECT_NE(part->job.flags & J3DJ_ENDED, 0u);
    SA_FreeObject(ship);
    // The cuts go last, after the ship whose jobs ran on them.
    J3D_FreeAllCuts();
}

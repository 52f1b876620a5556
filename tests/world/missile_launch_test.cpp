/*
 * Launches missiles straight through SA_ShootMissileOnObject and through the script wrappers
 * below, then checks the missile's state, the script's globals, the player's counters and the
 * wrappers' answers. The fixture loads its own event program and installs a private missile table
 * with a single record, so a test may edit missiles_[0] just before it launches. Ships are put
 * into one shared sector, and setting a ship's eventObject to one of the script's object numbers
 * makes its handlers run during the launch. Those handlers only write globals or free an object,
 * which the tests read back once the call has returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/world/world_fixture.h"
#include "tools/scasm/assembler.h"

namespace {
// Expiry times are absolute clock values, so the tests expect this value plus a flight time, for
// example 200000 + 10000.
constexpr int32_t kNow = 200000;
constexpr Fixed kShipSize = 10 * kFixedOne;
// These three numbers must match the .object numbers in kEventScript, because a ship finds its
// handlers through its eventObject.
constexpr int32_t kShooterEvents = 500;
constexpr int32_t kTargetEvents = 501;
constexpr int32_t kFreeingEvents = 502;

// Globals: 0 launches, 1 the launched subtype, 2 alerts, 3 the alert's missile, 4 its shooter, 5 the
// player's alerts, 6 the object the freeing launch handler frees. The W-functions are the wrappers the
// fixture calls the SA_ functions by.
const char* kEventScript = R"(
.global launched = 0
.global launchedType = 0
.global alerts = 0
.global alertMissile = 0
.global alertShooter = 0
.global notified = 0
.global victim = 0
.func W22_2(p1, p2)
    lib "SA_ShootMissileOnObject", $p1, $p2
    return
.endf
.func W22_3(p1, p2, p3)
    lib "SA_ShootMissileOnObject", $p1, $p2, $p3
    return
.endf
.func W23_2(p1, p2)
    lib "SA_SetCurrentMissile", $p1, $p2
    return
.endf
.func W23_1(p1)
    lib "SA_SetCurrentMissile", $p1
    return
.endf
.object 500
    .func MissileLaunched(t)
        load @launched
        push 1
        add
        store @launched
        load $t
        store @launchedType
        return 0
    .endf
.endobj
.object 501
    .func MissileAlert(m, s)
        load @alerts
        push 1
        add
        store @alerts
        load $m
        store @alertMissile
        load $s
        store @alertShooter
        return 0
    .endf
.endobj
.object 502
    .func MissileLaunched(t)
        lib "SA_FreeObject", @victim
        return 0
    .endf
.endobj
.object 2100
    .func NotifyMissileAlert()
        load @notified
        push 1
        add
        store @notified
        return 0
    .endf
.endobj
)";

// Keeps the replaced type table alive for the whole test and gives the tests helpers to place
// ships, collect missiles and read script globals.
class MissileLaunchTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Drops the program loaded so far, so that the assembled one can take its place as program
        // 4.
        SE_FreeProgram();
        const scasm::Assembly assembly = scasm::assemble(kEventScript);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // script that did not assemble.
        ASSERT_TRUE(assembly.ok()) << assembly.messages();
        // The 004 in both file names has to agree with the 4 given to SE_LoadProgram; code and
        // stack data are two halves of the same assembly.
        folder_.write("L/004.obj", assembly.program);
        folder_.write("L/004.pch", assembly.stackFile);
        ASSERT_EQ(SE_LoadProgram(4), 1);
        // Copies exactly one record, the range from the first entry up to the one after it. Tests
        // change this copy and leave the shared table as it was.
        missiles_.assign(SA_TypeTables().tables[SAC_MISSILE], SA_TypeTables().tables[SAC_MISSILE] + 1);
        tables_ = SA_TypeTables();
        // The table points into the vector's storage, so missiles_ must not grow or be reassigned
        // once this is set.
        tables_.tables[SAC_MISSILE] = missiles_.data();
        // With a count of one, subtype 0 is the only valid missile; the script test relies on type
        // 1 being refused.
        tables_.counts[SAC_MISSILE] = 1;
        SA_SetTypeTables(&tables_);
        // The launch gives the missile the body number from its record, so a body of that number
        // has to exist first.
        makeBody(missiles_[0].body);
        sector_ = makeSector();
        setGameTime(kNow);
        // Both are globals that outlive a test, so each test starts them from the same values.
        gMissileType = -1;
        gMissileCount = 0;
    }
    void TearDown() override
    {
        // Some tests point this at one of their own ships; it is cleared so that the pointer does
        // not outlast the test.
        gObjectBase->playerShip = nullptr;
        WorldTest::TearDown();
    }
    // Makes a ship inside the shared sector, by default at the origin. The position is set after
    // the move into the sector. EXPECT is used because gtest's ASSERT macros cannot appear in a
    // function that returns a value.
    SAObject* ship(Fixed x = 0, Fixed y = 0, Fixed z = 0)
    {
        SAObject* s = make(SAC_SHIP, 1);
        EXPECT_EQ(SA_MoveObjectIntoContainer(s, sector_), 1);
        setWorldPosition(s, x, y, z);
        s->inst->size = kShipSize;
        // Zero angles make +z the forward direction and +y up, which the expected launch positions
        // build on.
        SA_SetRot(s, 0, 0, 0);
        return s;
    }
    // Walks the sector's contents and keeps the list order, so back() can serve as the newest
    // missile.
    std::vector<SAObject*> missiles()
    {
        std::vector<SAObject*> found;
        for (ListNode* node = SYS_FirstNode(SA_Contents(sector_)); node; node = SYS_NextNode(node))
            if (SA_ObjectOf(node)->mainType == SAC_MISSILE)
                found.push_back(SA_ObjectOf(node));
        return found;
    }
    // The index follows the order of the .global lines in kEventScript; a new global placed
    // between them would shift the numbers used in the tests.
    static int32_t global(int k) { return gStoryBase->globals[k]; }

    std::vector<SATypeRecord> missiles_;
    SATypeTables tables_ {};
    SAObject* sector_ = nullptr;
};
} // namespace

TEST_F(MissileLaunchTest, AForwardLaunchLeavesJustAheadAndBelowArmed)
{
    SAObject* shooter = ship(1000, 2000, 3000);
    // The missile inherits this speed: it starts at 6000 plus a tenth of its type's maximum and
    // aims for 6000 plus the whole maximum.
    shooter->speed = 6000;
    // An odd little value that shows the sideways glide is handed on to the missile.
    shooter->glideX = 7;
    SAObject* target = ship(0, 0, 5000000);
    SAObject* missile = SA_ShootMissileOnObject(shooter, target, false, 0);
    ASSERT_NE(missile, nullptr);
    const SAMissileType& type = missiles_[0].missile;
    EXPECT_EQ(missile->speed, 6000 + type.maxSpeed / 10);
    EXPECT_EQ(missile->desiredSpeed, 6000 + type.maxSpeed);
    EXPECT_TRUE(missile->flags & SAF_ARMED);
    EXPECT_FALSE(missile->flags & 0x40);
    EXPECT_EQ(missile->inst->bodyNumber, missiles_[0].body);
    EXPECT_NE(missile->inst->flags & B3DF_COLLISION_MODEL, 0u);
    // The distance ahead is both sizes plus a gap of 200, so the missile starts clear of the ship;
    // it also sits half a ship size lower.
    const Fixed k = kShipSize + missile->inst->size + 200;
    EXPECT_EQ(missile->inst->position[0], 1000);
    EXPECT_EQ(missile->inst->position[1], 2000 - kShipSize / 2);
    EXPECT_EQ(missile->inst->position[2], 3000 + k);
    const SAMissileData* data = SA_MissileData(missile);
    EXPECT_EQ(data->count, 1);
    EXPECT_EQ(data->shooter, shooter);
    EXPECT_EQ(data->target, target);
    EXPECT_EQ(data->expiryTime, kNow + type.flightTime);
    EXPECT_EQ(missile->glideX, 7);
    EXPECT_EQ(missile->container, sector_);
    EXPECT_EQ(missile->yawSpeed + missile->pitchSpeed + missile->rollSpeed, 0);
}

// Backwards: the missile turns half round, its pitch mirrored, and leaves behind the shooter.
TEST_F(MissileLaunchTest, ABackwardLaunchTurnsRoundAndFliesOffSlowly)
{
    // Chosen so that a tenth of the maximum, 5000, is less than the shooter's 6000 and the
    // starting speed turns negative.
    missiles_[0].missile.maxSpeed = 50000;
    SAObject* shooter = ship();
    SA_SetRot(shooter, 0x1000, 0x0800, 0x0300);
    shooter->speed = 6000;
    SAObject* missile = SA_ShootMissileOnObject(shooter, ship(), true, 0);
    ASSERT_NE(missile, nullptr);
    // 5000 - 6000 = -1000: although it faces backwards, the missile at first still drifts along
    // with the shooter. The desired speed adds instead, 50000 + 6000.
    EXPECT_EQ(missile->speed, -1000);
    EXPECT_EQ(missile->desiredSpeed, 56000);
    // Half a circle is 0x8000, so yaw 0x1000 becomes 0x9000. Pitch 0x0800 is negated to 0xf800
    // within 16 bits, and the roll is kept.
    EXPECT_EQ(missile->rotAlpha, 0x9000);
    EXPECT_EQ(missile->rotBeta, 0xf800);
    EXPECT_EQ(missile->rotGamma, 0x0300);
    Fixed m[9];
    // The instance's matrix has to agree with the new angles, not with the shooter's old rotation.
    SYS_FixMatrixFromAngles(m, 0x9000, 0xf800, 0x0300);
    EXPECT_TRUE(std::equal(m, m + 9, missile->inst->rotation));
    // Elements 6 to 8 are the forward row and 3 to 5 the up row. The shooter stands at the origin,
    // so the missile's position is the bare offset, with each product rounded on its own.
    const Fixed* f = shooter->inst->rotation + 6;
    const Fixed* u = shooter->inst->rotation + 3;
    const Fixed k = kShipSize + missile->inst->size + 200;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(missile->inst->position[i], -SYS_FixMul(f[i], k) - SYS_FixMul(u[i], kShipSize / 2)) << i;
}

TEST_F(MissileLaunchTest, OnlyARearLauncherFiresBackAtTargetsBehind)
{
    SAObject* shooter = ship();
    SAObject* target = ship();
    // Near zero the rounding decides. An offset of -8 gives a quarter of -4, that is -1; -6 gives
    // -0.75, which rounds to -1; -4 gives -0.5, which ends as 0 and counts as not behind.
    struct Case {
        bool rear;
        Fixed z;
        bool backwards;
    };
    // The dot is taken of a quarter of the forward row and half the offset, each product rounded.
    const Case cases[] = {
        {false, -1000000, false},
        {true, -1000000, true},
        {true, -8, true},
        {true, -6, true},
        {true, -5, false},
        {true, -4, false},
        {true, 0, false},
        {true, 1000000, false},
    };
    for (const Case& c : cases) {
        // Switches only the rear launch bit, since the same shooter serves every case.
        shooter->flags = c.rear ? shooter->flags | SAF_REARLAUNCH : shooter->flags & ~SAF_REARLAUNCH;
        setWorldPosition(target, 0, 0, c.z);
        EXPECT_EQ(SA_LaunchesBackwards(shooter, target), c.backwards) << c.rear << " " << c.z;
    }
    // The last case left the rear launch flag set, so here it is the dot of zero alone that keeps
    // the launch forward.
    setWorldPosition(target, 3000000, 0, 0);
    EXPECT_FALSE(SA_LaunchesBackwards(shooter, target)) << "abeam";
}

TEST_F(MissileLaunchTest, AFlightTimeOfZeroLastsTenSeconds)
{
    struct Case {
        int32_t flightTime;
        int32_t expiry;
    };
    // A zero flight time is replaced by 10000 ms, while 1 is taken literally. In the third case
    // the sum lands exactly on kClockCircleMs and wraps to 0.
    for (const Case& c : {Case {0, kNow + 10000}, Case {1, kNow + 1}, Case {kClockCircleMs - kNow, 0}}) {
        missiles_[0].missile.flightTime = c.flightTime;
        SAObject* missile = SA_ShootMissileOnObject(ship(), ship(), false, 0);
        ASSERT_NE(missile, nullptr);
        EXPECT_EQ(SA_MissileData(missile)->expiryTime, c.expiry) << c.flightTime;
    }
}

TEST_F(MissileLaunchTest, BothSidesHearOfTheLaunch)
{
    SAObject* shooter = ship();
    shooter->eventObject = kShooterEvents;
    SAObject* target = ship(0, 0, 1000000);
    target->eventObject = kTargetEvents;
    SAObject* missile = SA_ShootMissileOnObject(shooter, target, false, 0);
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(global(0), 1);
    EXPECT_EQ(global(1), 0) << "the missile's subtype";
    EXPECT_EQ(global(2), 1);
    // The script gets object ids, not pointers, so the globals are compared with id fields.
    EXPECT_EQ(global(3), missile->id);
    EXPECT_EQ(global(4), shooter->id);
    EXPECT_EQ(global(5), 0) << "no player";
    EXPECT_EQ(gObjectBase->missilesFired, 0);
}

TEST_F(MissileLaunchTest, APlayerTargetIsWarnedAndThePlayersLaunchesCounted)
{
    // Static, so that the lambda can use it without a capture; as it outlives the test, it is
    // cleared first.
    static std::vector<int32_t> warnings;
    warnings.clear();
    // Packs a call into one number: 210 means bit 2, on 1, mode 0.
    gWorldHooks.setWarning
        = [](int32_t bit, int32_t on, int32_t mode) { warnings.push_back(bit * 100 + on * 10 + mode); };
    SAObject* player = ship();
    gObjectBase->playerShip = player;
    SAObject* enemy = ship(0, 0, 1000000);
    ASSERT_NE(SA_ShootMissileOnObject(enemy, player, false, 0), nullptr);
    EXPECT_EQ(warnings, (std::vector<int32_t> {210}));
    EXPECT_EQ(global(5), 1);
    EXPECT_EQ(gObjectBase->missilesFired, 0);

    // The same launch the other way round: the player's own shot raises the counter, while the
    // warning and the script notice stay at one.
    ASSERT_NE(SA_ShootMissileOnObject(player, enemy, false, 0), nullptr);
    EXPECT_EQ(gObjectBase->missilesFired, 1);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(global(5), 1);
}

// A launch handler that frees the missile: the target hears nothing of it and the launch answers null.
TEST_F(MissileLaunchTest, AMissileFreedByTheLaunchEventGoesNoFurther)
{
    SAObject* shooter = ship();
    shooter->eventObject = kFreeingEvents;
    SAObject* target = ship(0, 0, 1000000);
    target->eventObject = kTargetEvents;
    // The next object id is the missile's.
    SAObject* probe = make(SAC_WARE_FIRST);
    // Ids go up by one per object and are not handed back when the probe is freed. Both ships must
    // therefore exist already, or one of them would take the id meant for the missile.
    const int32_t next = probe->id + 1;
    SA_FreeObject(probe);
    // Set before the launch because the handler runs inside it and frees whatever this global
    // names.
    gStoryBase->globals[6] = next;
    bool launched = false;
    // A null answer alone would look like a failed launch; the launched flag tells that a missile
    // did leave before it was freed.
    EXPECT_EQ(SA_ShootMissileOnObject(shooter, target, false, 0, &launched), nullptr);
    EXPECT_TRUE(launched);
    EXPECT_TRUE(missiles().empty());
    EXPECT_EQ(global(2), 0);
}

TEST_F(MissileLaunchTest, TheScriptFunctionAnswersByWhatWasLaunched)
{
    SAObject* shooter = ship();
    shooter->eventObject = kShooterEvents;
    SAObject* target = ship(0, 0, 1000000);
    EXPECT_EQ(sa("SA_ShootMissileOnObject", {shooter->id, target->id}), 4) << "type -1 by default";
    EXPECT_FALSE(scriptError());
    EXPECT_TRUE(missiles().empty());
    EXPECT_EQ(global(0), 0) << "no event without a missile";
    struct Case {
        int32_t type;
        int32_t answer;
    };
    // Only the low 16 bits of the type count: 0x10000 becomes 0 and launches, while 1 and 0x7fff
    // lie outside the table of one and answer 4.
    for (const Case& c : {Case {-1, 4}, Case {0, 1}, Case {1, 4}, Case {0x10000, 1}, Case {0x7fff, 4}})
        EXPECT_EQ(sa("SA_ShootMissileOnObject", {shooter->id, target->id, c.type}), c.answer) << c.type;
    // Two of the five cases, types 0 and 0x10000, left a missile.
    EXPECT_EQ(missiles().size(), 2u);
    EXPECT_EQ(global(0), 2);
    // An id that names no object is a script error with answer 0, unlike the refused type, which
    // answers 4 without an error.
    EXPECT_EQ(sa("SA_ShootMissileOnObject", {shooter->id, 0, 0}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(sa("SA_ShootMissileOnObject", {12345, target->id, 0}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(missiles().size(), 2u);

    // A rear launcher fires back at a target behind it.
    shooter->flags |= SAF_REARLAUNCH;
    setWorldPosition(target, 0, 0, -1000000);
    EXPECT_EQ(sa("SA_ShootMissileOnObject", {shooter->id, target->id, 0}), 1);
    // The ship's yaw is 0, so a launch to the rear shows as exactly half a circle.
    EXPECT_EQ(missiles().back()->rotAlpha, 0x8000);
}

TEST_F(MissileLaunchTest, AShooterOutsideAnySectorLaunchesNothing)
{
    SAObject* loose = make(SAC_SHIP, 1);
    // Starts as true, so that false afterwards proves the call wrote it even though it launched
    // nothing.
    bool launched = true;
    EXPECT_EQ(SA_ShootMissileOnObject(loose, ship(), false, 0, &launched), nullptr);
    EXPECT_FALSE(launched);
    // The target made in the call takes the id after loose, so a missile would have had loose->id
    // + 2.
    EXPECT_EQ(SA_FindObject(loose->id + 2), nullptr) << "no missile was made";
}

TEST_F(MissileLaunchTest, TheCurrentMissileIsStoredAsSixteenBits)
{
    EXPECT_EQ(sa("SA_SetCurrentMissile", {0x12345, 7}), 0);
    // 0x12345 loses its upper bits and leaves 0x2345. The stored value is signed, so 0xffff below
    // reads back as -1, while the count keeps its sign and value.
    EXPECT_EQ(gMissileType, 0x2345);
    EXPECT_EQ(gMissileCount, 7);
    EXPECT_EQ(sa("SA_SetCurrentMissile", {0xffff, -3}), 0);
    EXPECT_EQ(gMissileType, -1);
    EXPECT_EQ(gMissileCount, -3);
    EXPECT_FALSE(scriptError());
    // The absent count is read as 0 and still stored, along with the script error.
    EXPECT_EQ(sa("SA_SetCurrentMissile", {5}), 0);
    EXPECT_TRUE(scriptError()) << "a missing value";
    EXPECT_EQ(gMissileCount, 0);
}

/*
 * Checks what contacts and kills do to ships, shots, missiles, wares and planets. Most tests place
 * a pair in one sector, pass it to SA_RespondToCollision and read back shield charge, glide, dead
 * flags and timed effects; two let the collision pass find the contact by itself. The script
 * assembled in SetUp is the probe: an object whose eventObject is 500, 501 or 502 runs its
 * handlers, which share their globals with the tests through global() and setGlobal(). Such
 * globals must be set before the contact, since the handlers run inside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "input/services.h"
#include "platform/collision/collision_kit.h"
#include "platform/dinput/scripted_dinput.h"
#include "tests/world/world_fixture.h"
#include "tools/scasm/assembler.h"
#include "world/collision_pass.h"
#include "world/damage.h"
#include "world/object_kill.h"
#include "world/strength.h"

namespace {
constexpr int32_t kRecorder = 500; // records its events
constexpr int32_t kSelfKiller = 501; // calls SA_KillObject on the object in global `self` when killed
constexpr int32_t kFreer = 502; // frees the object in global `victim` on "Collision"
constexpr Fixed kShipSize = 10000;

// Indexes into gStoryBase->globals, so the order must match the .global lines of kEventScript one
// for one: kVictim is 10 because victim is the eleventh line.
enum Global {
    kKilledMode,
    kKiller,
    kKilledOther,
    kKilled,
    kAttacker,
    kAttacked,
    kCollisions,
    kCatchAnswer,
    kCaught,
    kSelf,
    kVictim
};

// Object 500 stores the latest arguments of KilledBy, AttackedBy and CatchWare and counts kills,
// attacks and collisions; its CatchWare answers with whatever the test put in catchAnswer. Object
// 501 kills the id in self, so a test has to set that first. Object 502 frees victim while the
// contact is still being worked out.
const char* kEventScript = R"(
.global killedMode = 0
.global killer = 0
.global killedOther = 0
.global killed = 0
.global attacker = 0
.global attacked = 0
.global collisions = 0
.global catchAnswer = 0
.global caught = 0
.global self = 0
.global victim = 0
.object 500
    .func KilledBy(mode, by, other)
        load $mode
        store @killedMode
        drop
        load $by
        store @killer
        drop
        load $other
        store @killedOther
        drop
        load @killed
        push 1
        add
        store @killed
        return 0
    .endf
    .func AttackedBy(by)
        load $by
        store @attacker
        drop
        load @attacked
        push 1
        add
        store @attacked
        return 0
    .endf
    .func Collision(other, me)
        load @collisions
        push 1
        add
        store @collisions
        return 0
    .endf
    .func CatchWare(id)
        load $id
        store @caught
        drop
        return @catchAnswer
    .endf
.endobj
.object 501
    .func KilledBy(mode, by, other)
        lib "SA_KillObject", @self, $mode, $by
        return 0
    .endf
.endobj
.object 502
    .func Collision(other, me)
        lib "SA_FreeObject", @victim
        return 0
    .endf
.endobj
)";

// Runs on its own script program, with one sector and one scene. The helpers place objects along
// the z axis, and the tests set and read velocities and glides along z as well.
class DamageTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        SE_FreeProgram();
        const scasm::Assembly assembly = scasm::assemble(kEventScript);
        ASSERT_TRUE(assembly.ok()) << assembly.messages();
        folder_.write("L/003.obj", assembly.program);
        folder_.write("L/003.pch", assembly.stackFile);
        ASSERT_EQ(SE_LoadProgram(3), 1);
        // The shake test builds on this time: a delay of 250 has to end at 10250.
        setGameTime(10000);
        sector_ = makeSector();
        scene_ = B3D_SceneAlloc();
        ASSERT_NE(scene_, nullptr);
    }
    void TearDown() override
    {
        // Explosions and sparks left by a test go first, before the sector and the base fixture
        // are taken down.
        B3D_EmptyTimedLists();
        SA_FreeObject(sector_);
        WorldTest::TearDown();
    }
    SAObject* place(int16_t mainType, int16_t subType = 0, Fixed z = 0)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        setWorldPosition(object, 0, 0, z);
        if (object->inst)
            object->inst->size = kShipSize;
        object->flags &= ~SAF_NEW;
        return object;
    }
    // A fighter (maximum speed 40,000) with shields of the subtype (0: energy 5,000).
    SAObject* fighter(int shields = 1, Fixed z = 0)
    {
        // With 0 shields nothing absorbs damage, so the first hit that harms the ship kills it.
        SAObject* ship = place(SAC_SHIP, 1, z);
        for (int k = 0; k < shields; ++k)
            EXPECT_EQ(SA_MoveObjectIntoContainer(make(SAC_SHIELD, 0), ship), 1);
        return ship;
    }
    static SAShieldData* shield(SAObject* ship, int k = 0)
    {
        ListNode* node = SYS_FirstNode(SA_Contents(ship));
        // k goes down only at shields, as && skips k-- for other members. With k = 1 the first
        // shield lowers it to 0 and the second is returned; with too few shields the result is
        // null.
        for (; node; node = SYS_NextNode(node))
            if (SA_ObjectOf(node)->mainType == SAC_SHIELD && k-- == 0)
                return SA_ShieldData(SA_ObjectOf(node));
        return nullptr;
    }
    SAObject* shotBy(SAObject* shooter, Fixed z = 0)
    {
        SAObject* shot = place(SAC_SHOT, 0, z); // damage 400
        SA_ShotData(shot)->shooter = shooter;
        return shot;
    }
    static int32_t global(Global g) { return gStoryBase->globals[g]; }
    static void setGlobal(Global g, int32_t value) { gStoryBase->globals[g] = value; }
    static size_t effectCount()
    {
        size_t n = 0;
        for (ListNode* node = SYS_FirstNode(&gTimedEffects); node; node = SYS_NextNode(node))
            ++n;
        return n;
    }

    SAObject* sector_ = nullptr;
    B3DScene* scene_ = nullptr;
};
} // namespace

TEST_F(DamageTest, AShotDrainsAShieldAndTheEmptiedShipIsKilledByItsScript)
{
    SAObject* shooter = fighter(0, 50000);
    SAObject* ship = fighter();
    ship->eventObject = kRecorder;
    B3D_InstAddToScene(ship->inst, scene_);
    SAObject* shot = shotBy(shooter);
    SA_RespondToCollision(shot, ship);
    // The shot's 400 points cost 400 * 65536 / 5000 = 5242 of a full charge of 65536, which leaves
    // 60294.
    EXPECT_EQ(shield(ship)->charge, kFixedOne - 400 * 65536 / 5000);
    EXPECT_EQ(global(kAttacker), shooter->id);
    EXPECT_EQ(global(kKilled), 0) << "the shield holds";
    EXPECT_TRUE(shot->flags & SAF_DEAD) << "the shot dies in the contact";
    EXPECT_EQ(gObjectBase->laserHits, 0) << "an AI ship's hit scores nothing";
    EXPECT_EQ(effectCount(), 0u) << "a laser shot does not explode";

    // A charge of 100 holds less than 8 points against the shot's 400, so the shield empties and
    // the kill event runs in the same contact. The arguments are swapped against the first
    // contact, as the order of the two must not matter.
    shield(ship)->charge = 100;
    SAObject* second = shotBy(shooter);
    SA_RespondToCollision(ship, second);
    EXPECT_EQ(shield(ship)->charge, 0);
    EXPECT_EQ(global(kKilled), 1);
    EXPECT_EQ(global(kKilledMode), 2);
    EXPECT_EQ(global(kKiller), shooter->id);
    EXPECT_EQ(global(kKilledOther), second->id);
    EXPECT_FALSE(ship->flags & SAF_DEAD) << "the script decides";

    // The shield is already empty, and now the handler kills the ship itself. self must hold the
    // ship's id before the contact starts.
    ship->eventObject = kSelfKiller;
    setGlobal(kSelf, ship->id);
    SAObject* third = shotBy(shooter);
    SA_RespondToCollision(third, ship);
    EXPECT_TRUE(ship->flags & SAF_DEAD);
    EXPECT_GT(effectCount(), 0u) << "the ship explodes";
}

TEST_F(DamageTest, AShotDestroysAShipWithoutShieldsInTheSameContact)
{
    SAObject* ship = fighter(0);
    SAObject* shot = shotBy(nullptr, 100);
    SA_RespondToCollision(ship, shot);
    EXPECT_TRUE(ship->flags & SAF_DEAD);
    EXPECT_TRUE(shot->flags & SAF_DEAD);
}

TEST_F(DamageTest, RammingShipsTakeDamageByTheirRelativeSpeed)
{
    // Equal maximum shields 5,000: H = 2,500, at least H / 16 = 156; H at the maximum speed 40,000.
    struct Case {
        Fixed relative;
        int32_t damage;
    };
    // H is a * b / (a + b) for the two strengths, here 5,000 * 5,000 / 10,000. The damage is H *
    // speed / 40,000 in whole points: 2,511 gives 156.9 and so 156, 2,512 gives exactly 157.
    // Slower contacts stay on the floor of 156, faster ones than 40,000 on the cap of 2,500.
    const Case cases[]
        = {{0, 156}, {2511, 156}, {2512, 157}, {2513, 157}, {39999, 2499}, {40000, 2500}, {40001, 2500}};
    for (const Case& c : cases) {
        SAObject* a = fighter();
        SAObject* b = fighter(1, 30000);
        a->inst->velocity[2] = c.relative;
        SA_RespondToCollision(a, b);
        const int32_t left = kFixedOne - static_cast<int32_t>(int64_t {c.damage} * 65536 / 5000);
        EXPECT_EQ(shield(a)->charge, left) << c.relative;
        EXPECT_EQ(shield(b)->charge, left) << c.relative;
        // Glide holds the change of velocity: A loses all its speed and B, at rest before, gains
        // it.
        EXPECT_EQ(a->glideZ, -c.relative) << "equal masses swap their velocities";
        EXPECT_EQ(b->glideZ, c.relative);
        EXPECT_FALSE(a->flags & SAF_DEAD);
        SA_FreeObject(a);
        SA_FreeObject(b);
    }
}

TEST_F(DamageTest, TheBounceSharesTheGlideByMass)
{
    struct Case {
        int32_t massA, massB;
        Fixed glideA, glideB;
    };
    // B flies at 30,000 toward A.
    const Case cases[]
        = {{1, 3, 45000, -15000}, {1, 1, 30000, -30000}, {0, 0, 30000, -30000}, {0, 5, 60000, 0}};
    // Glide is the change 2 * other mass / (sum of masses) * 30,000. Masses 1 and 3 give A 2 * 3 /
    // 4 * 30,000 = 45,000 and B -2 * 1 / 4 * 30,000 = -15,000. Two zero masses count as equal,
    // since their sum cannot divide; with 0 against 5, A takes the full 60,000 and B keeps its
    // course.
    for (const Case& c : cases) {
        SAObject* a = fighter();
        SAObject* b = fighter(1, 30000);
        a->mass = c.massA;
        b->mass = c.massB;
        b->inst->velocity[2] = 30000;
        SA_RespondToCollision(a, b);
        EXPECT_EQ(a->glideZ, c.glideA) << c.massA << " " << c.massB;
        EXPECT_EQ(b->glideZ, c.glideB) << c.massA << " " << c.massB;
        SA_FreeObject(a);
        SA_FreeObject(b);
    }
}

TEST_F(DamageTest, ShieldsTakeTheDamageOneAfterTheOther)
{
    // The first shield holds half its 5,000; what it cannot take goes to the second.
    struct Case {
        int32_t amount;
        Fixed first, second;
    };
    // 2,499 points cost 32,754 and leave a charge of 14. 2,501 leave one point for the second
    // shield, 65536 / 5000 = 13 of its charge. 12,500 exceed the 7,500 that both hold, so both
    // stop at 0 and the rest is lost.
    const Case cases[] = {{2499, 32768 - 2499 * 65536 / 5000, kFixedOne}, {2500, 0, kFixedOne},
        {2501, 0, kFixedOne - 13}, {12500, 0, 0}};
    for (const Case& c : cases) {
        SAObject* ship = fighter(2);
        shield(ship, 0)->charge = 32768;
        SA_DamageObject(ship, ship, c.amount);
        EXPECT_EQ(shield(ship, 0)->charge, c.first) << c.amount;
        EXPECT_EQ(shield(ship, 1)->charge, c.second) << c.amount;
        EXPECT_EQ(SA_GetShield(ship), SYS_FixMul(c.first, 5000) + SYS_FixMul(c.second, 5000));
        SA_FreeObject(ship);
    }
    SAObject* single = make(SAC_SHIELD, 0);
    SA_DamageObject(single, single, 1000);
    EXPECT_EQ(SA_ShieldData(single)->charge, kFixedOne - 1000 * 65536 / 5000) << "a shield on its own";
    // The largest 32-bit amount must bottom out at 0, not wrap through an overflow in the scaling
    // to charge.
    SA_DamageObject(single, single, 0x7fffffff);
    EXPECT_EQ(SA_ShieldData(single)->charge, 0);
    SA_FreeObject(single);
}

TEST_F(DamageTest, ACaughtWareIsNeitherBouncedNorDamaged)
{
    struct Case {
        int32_t answer;
        bool taken;
    };
    // Both -1 and 1 mean taken, so the answer has to be tested against 0, not for being positive
    // or equal to 1.
    for (const Case& c : {Case {-1, true}, Case {0, false}, Case {1, true}}) {
        SAObject* ship = fighter();
        ship->eventObject = kRecorder;
        SAObject* ware = place(SAC_WARE_FIRST, 0, 100);
        // In a bounce between equal masses the whole speed of 20,000 passes to the ship, which
        // makes a bounce visible in glideZ.
        ware->inst->velocity[2] = 20000;
        setGlobal(kCatchAnswer, c.answer);
        setGlobal(kCollisions, 0);
        // The ship's script is asked about the ware in each case. A taken ware skips the Collision
        // event, the bounce and the damage.
        SA_RespondToCollision(ware, ship);
        EXPECT_EQ(global(kCaught), ware->id);
        EXPECT_EQ(ship->glideZ, c.taken ? 0 : 20000) << c.answer;
        EXPECT_EQ(shield(ship)->charge < kFixedOne, !c.taken) << c.answer;
        EXPECT_EQ(global(kCollisions), c.taken ? 0 : 1) << c.answer;
        EXPECT_EQ((ware->flags & SAF_DEAD) != 0, !c.taken) << "an untaken ware breaks";
        SA_FreeObject(ware);
        SA_FreeObject(ship);
    }
}

TEST_F(DamageTest, ThePlayersHitsAreCounted)
{
    SAObject* player = fighter(0, 90000);
    gObjectBase->playerShip = player;
    SAObject* target = fighter();
    SAObject* shot = shotBy(player);
    SA_RespondToCollision(shot, target);
    EXPECT_EQ(gObjectBase->laserHits, 1);
    // The recorder is set after the laser hit, so attacked counts the missiles alone.
    target->eventObject = kRecorder;
    // The missile that is not armed goes first because the hit counter runs on: it has to stay at
    // 0 before the armed one makes it 1.
    for (bool armed : {false, true}) {
        SAObject* missile = place(SAC_MISSILE, 0, 100);
        SA_MissileData(missile)->shooter = player;
        SA_MissileData(missile)->target = target;
        if (armed)
            missile->flags |= SAF_ARMED;
        SA_RespondToCollision(target, missile);
        EXPECT_EQ(gObjectBase->missileHits, armed ? 1 : 0) << "a missile that is not armed does no harm";
        EXPECT_EQ(global(kAttacked), armed ? 1 : 0);
        EXPECT_TRUE(missile->flags & SAF_DEAD) << "a missile dies in any contact";
    }
    EXPECT_EQ(global(kAttacker), player->id);
    // The laser shot cost 5,242 and the armed missile 3,000 * 65536 / 5000 = 39,321, each cut to a
    // whole number on its own, which leaves a charge of 20,973.
    EXPECT_EQ(shield(target)->charge, kFixedOne - 400 * 65536 / 5000 - 3000 * 65536 / 5000);
    gObjectBase->playerShip = nullptr;
}

TEST_F(DamageTest, OwnFireNeverHurts)
{
    SAObject* ship = fighter();
    // Shooter and hit ship are the same object, so the contact is dropped: the shield stays full
    // and the shot flies on.
    SAObject* shot = shotBy(ship);
    SA_RespondToCollision(ship, shot);
    EXPECT_EQ(shield(ship)->charge, kFixedOne);
    EXPECT_FALSE(shot->flags & SAF_DEAD);
}

TEST_F(DamageTest, APlanetSurvivesThePlayersShipAndHitsItWithItsStrength)
{
    SAObject* player = fighter(1);
    gObjectBase->playerShip = player;
    SAObject* planet = place(SAC_PLANET, 0, 1000000);
    SA_RespondToCollision(player, planet);
    // H = 10,000,000 x 5,000 / 10,005,000 = 4,997; standing still the floor H / 16 = 312.
    EXPECT_EQ(shield(player)->charge, kFixedOne - 312 * 65536 / 5000);
    EXPECT_FALSE(planet->flags & SAF_DEAD);
    EXPECT_FALSE(player->flags & SAF_DEAD);
    planet->flags |= SAF_BAYDOOR;
    SA_RespondToCollision(player, planet);
    EXPECT_TRUE(planet->flags & SAF_DEAD) << "any contact destroys what carries the flag";
    gObjectBase->playerShip = nullptr;
}

TEST_F(DamageTest, WhatAContactDestroys)
{
    struct Case {
        int16_t mainType;
        int16_t subType;
        uint32_t flags;
        bool destroyed;
    };
    // Static objects depend on the flag and beacons on the subtype; the last three rows are
    // destroyed without either.
    const Case cases[] = {{SAC_STATIC, 0, 0, false}, {SAC_STATIC, 0, SAF_BAYDOOR, true},
        {SAC_BEACON, 0, 0, false}, {SAC_BEACON, 3, 0, true}, {SAC_LASER, 0, 0, true}, {SAC_SUN, 0, 0, true},
        {SAC_CAMERA, 0, 0, true}};
    for (const Case& c : cases) {
        SAObject* ship = fighter(1, 50000);
        SAObject* object = place(c.mainType);
        object->subType = c.subType;
        object->flags = (object->flags & ~SAF_BAYDOOR) | c.flags; // static objects are made with the flag
        SA_RespondToCollision(ship, object);
        EXPECT_EQ((object->flags & SAF_DEAD) != 0, c.destroyed) << c.mainType << " " << c.subType;
        EXPECT_FALSE(ship->flags & SAF_DEAD);
        SA_FreeObject(object);
        SA_FreeObject(ship);
    }
}

TEST_F(DamageTest, ASilentKillClearsEveryReferenceWithoutAnExplosion)
{
    struct Case {
        int32_t mode;
        bool explodes;
    };
    // Modes 17 and 18 are silent, 16 and 19 explode. 0x10011 has 17 in its low 16 bits and is
    // silent too, so the upper half takes no part in that choice.
    for (const Case& c :
        {Case {16, true}, Case {17, false}, Case {18, false}, Case {19, true}, Case {0x10011, false}}) {
        SAObject* ship = fighter();
        B3D_InstAddToScene(ship->inst, scene_);
        SAObject* hunter = fighter(1, 50000);
        SA_ShipData(hunter)->target = ship;
        SA_KillObject(ship, c.mode, hunter);
        EXPECT_TRUE(ship->flags & SAF_DEAD);
        EXPECT_EQ(SA_ShipData(hunter)->target.object, nullptr) << c.mode;
        EXPECT_EQ(effectCount() > 0, c.explodes) << c.mode;
        EXPECT_FALSE(scriptError());
        SA_KillObject(ship, c.mode, hunter);
        EXPECT_TRUE(scriptError()) << "killing a dead object";
        // Effects of this case would otherwise be counted in the next, and a silent kill would
        // seem to explode.
        B3D_EmptyTimedLists();
        SA_FreeObject(ship);
        SA_FreeObject(hunter);
    }
}

using CombatRowsTest = WorldTest;

TEST_F(CombatRowsTest, AScriptKillsAndReadsShields)
{
    SAObject* ship = make(SAC_SHIP, 1);
    SAObject* shields[2] = {make(SAC_SHIELD, 0), make(SAC_SHIELD, 0)};
    for (SAObject* shield : shields)
        ASSERT_EQ(SA_MoveObjectIntoContainer(shield, ship), 1);
    // 5,000 from the full shield and 2,500 from the half one make 7,500; the maximum ignores the
    // charge and gives 10,000.
    SA_ShieldData(shields[1])->charge = kFixedOne / 2;
    EXPECT_EQ(sa("SA_GetShield", {ship->id}), 7500);
    EXPECT_EQ(sa("SA_GetMaxShield", {ship->id}), 10000);
    EXPECT_EQ(sa("SA_KillObject", {ship->id, 17, 0}), 0);
    EXPECT_TRUE(ship->flags & SAF_DEAD);
    EXPECT_FALSE(scriptError()) << "a zero killer is not looked up";
    EXPECT_EQ(sa("SA_KillObject", {ship->id, 17, 0}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(sa("SA_GetShield", {987654}), 0);
    EXPECT_TRUE(scriptError());
    SA_FreeObject(ship);
}

TEST_F(DamageTest, ShieldValuesOfTheClasses)
{
    // count goes into the first 32-bit value of classData and multiplies the maximum of one piece:
    // three wares at 500 give 1,500, two lasers at 100 give 200. The current shield of these
    // classes stays 0.
    struct Case {
        int16_t mainType;
        int16_t subType;
        int32_t count;
        int32_t shield;
        int32_t maximum;
    };
    const Case cases[] = {{SAC_SHOT, 0, 0, 400, 400}, {SAC_MISSILE, 0, 0, 3000, 3000},
        {SAC_PLANET, 0, 0, 10000000, 10000000}, {SAC_STATIC, 0, 0, 100000, 100000},
        {SAC_BEACON, 2, 0, 100, 100}, {SAC_BEACON, 3, 0, 0, 0}, {SAC_BEACON, 4, 0, 0, 0},
        {SAC_BEACON, 5, 0, 100, 100}, {SAC_WARE_FIRST, 0, 3, 0, 1500}, {SAC_WARE_LAST, 0, 3, 0, 15000},
        {SAC_WARE_LAST, 1, 3, 0, 300}, {SAC_WARE_FIRST + 1, 0, 3, 0, 300}, {SAC_LASER, 0, 2, 0, 200},
        {SAC_SUN, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SAObject* object = make(c.mainType, 0); // the sample tables hold one record of these classes
        object->subType = c.subType;
        if (c.count)
            *static_cast<int32_t*>(object->classData) = c.count;
        EXPECT_EQ(SA_GetShield(object), c.shield) << c.mainType << " " << c.subType;
        EXPECT_EQ(SA_GetMaxShield(object), c.maximum) << c.mainType << " " << c.subType;
        SA_FreeObject(object);
    }
}

TEST_F(DamageTest, AnEventThatFreesTheOtherEndsTheResponse)
{
    SAObject* a = fighter();
    SAObject* b = fighter(0, 100);
    a->eventObject = kFreer;
    b->eventObject = kRecorder;
    // b is freed inside the call, so its id has to be taken beforehand and the pointer must not be
    // read afterwards.
    const int32_t id = b->id;
    setGlobal(kVictim, id);
    SA_RespondToCollision(a, b);
    EXPECT_EQ(SA_FindObject(id), nullptr);
    // b has no shield, so had the response gone on, the damage would have run its KilledBy and
    // counted 1.
    EXPECT_EQ(global(kKilled), 0) << "no event for a freed object";
    EXPECT_FALSE(a->flags & SAF_DEAD);
}

TEST_F(DamageTest, BiggerShipsShakeTheCockpitForShorterTimes)
{
    // The lambda captures nothing, so it can write to this variable only because it is static.
    static int32_t shakeEnd = 0;
    gWorldHooks.setHitShakeEnd = [](int32_t time) { shakeEnd = time; };
    struct Case {
        Fixed size;
        int32_t delay;
    };
    // The delay follows 3,000 * 1,000 / size in whole milliseconds, up to 1,000: size 3,001 gives
    // 999.7 and so 999, size 12,000 gives 250.
    const Case cases[] = {{2999, 1000}, {3000, 1000}, {3001, 999}, {6000, 500}, {12000, 250}};
    SAObject* player = fighter();
    gObjectBase->playerShip = player;
    for (const Case& c : cases) {
        player->inst->size = c.size;
        SA_ShakeCockpitForHit();
        EXPECT_EQ(shakeEnd, 10000 + c.delay) << c.size;
    }
    // Cleared so that the value left by the last case cannot pass for a new one. The player still
    // has size 12,000 from that case, hence 10,000 + 250.
    shakeEnd = 0;
    gObjectBase->worldShown = 1;
    SA_DamageObject(player, player, 100);
    EXPECT_EQ(shakeEnd, 10250) << "the hit of a shield shakes the cockpit";
    gObjectBase->worldShown = 0;
    gObjectBase->playerShip = nullptr;
}

TEST_F(DamageTest, HitFeedbackPushesTheStickFromTheSideOfTheHit)
{
    EXPECT_EQ(SA_PlayHitFeedback(1, 0x8000, 0), 1) << "no input base";
    scripted_dinput_reset();
    ScriptedDInputState& input = scripted_dinput();
    input.available = true;
    input.joysticks.push_back(ScriptedJoystick {});
    input.joysticks[0].guid[0] = 7;
    input.joysticks[0].forceFeedback = true;
    DInput* service = nullptr;
    DIDevice* stick = nullptr;
    DIEffectObject* effect = nullptr;
    ASSERT_EQ(gDInput->create(&service), DI_OK);
    ASSERT_EQ(gDInput->createDevice(service, DIDeviceKind::Joystick, input.joysticks[0].guid, &stick), DI_OK);
    DIEffect polar = {};
    polar.type = DIEffectType::ConstantForce;
    ASSERT_EQ(gDInput->createEffect(stick, &polar, &effect), DI_OK);
    InputBase base = {};
    base.effects[1] = {FF_HIT, effect};
    gInputBase = &base;
    EXPECT_EQ(SA_PlayHitFeedback(1, 0x8000, 0), 1);
    EXPECT_EQ(input.effects[0].starts, 0) << "force feedback switched off";
    base.flags = INF_FORCE_FEEDBACK;
    // The lateral part -1.0 .. 1.0 turns the push from the left through straight ahead to the right.
    struct Case {
        Fixed lateral;
        int32_t direction;
    };
    // Directions are in hundredths of a degree. The lateral part is held to -1.0 .. 1.0 and scaled
    // by 9,000: 0x8000 gives 4,500, and 0xffff gives 8,999.9, rounded down to 8,999. Negative
    // results get 36,000 added; -0xffff gives -8,999.9, rounded down to -9,000, and so ends on
    // 27,000 like -1.0.
    const Case cases[] = {{-0x10001, 27000}, {-0x10000, 27000}, {-0xffff, 27000}, {0, 0}, {0x8000, 4500},
        {0xffff, 8999}, {0x10000, 9000}, {0x10001, 9000}};
    int starts = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(SA_PlayHitFeedback(1, c.lateral, 0), 1);
        EXPECT_EQ(input.effects[0].effect.direction[0], c.direction) << c.lateral;
        EXPECT_EQ(input.effects[0].starts, ++starts);
    }
    base.effects[1].kind = FF_BUMP | FF_SHAKE;
    EXPECT_EQ(SA_PlayHitFeedback(1, 0, 0), 1);
    EXPECT_EQ(input.effects[0].starts, starts + 2) << "once for each of the two kinds";
    EXPECT_EQ(SA_PlayHitFeedback(2, 0, 0), 0) << "a slot without effect";
    EXPECT_EQ(SA_PlayHitFeedback(kEffectSlots, 0, 0), 0) << "no such slot";
    // base lives in this function, so the global pointer is cleared before it goes. The effect is
    // released before its device, and the device before the service that made it.
    gInputBase = nullptr;
    gDInput->releaseEffect(effect);
    gDInput->releaseDevice(stick);
    gDInput->release(service);
    scripted_dinput_reset();
}

TEST_F(DamageTest, AShotFoundByTheCollisionPassHitsTheShip)
{
    const PlatformCollisionKit* previousKit = gCollisionKit;
    gCollisionKit = &kFclCollisionKit;
    makeBody(900);
    SAObject* shooter = fighter(0, 90000);
    SAObject* ship = fighter();
    ship->eventObject = kRecorder;
    SAObject* shot = shotBy(shooter, 5000);
    for (SAObject* object : {ship, shot}) {
        object->inst->bodyNumber = 900;
        for (int k = 0; k < 9; ++k)
            object->inst->worldRotation[k] = k % 4 == 0 ? kFixedOne : 0;
        B3D_BuildOctahedronModel(object->inst, kFixedOne, kFixedOne, kFixedOne);
    }
    SA_DetectCollisions(sector_);
    EXPECT_TRUE(shot->flags & SAF_DEAD);
    EXPECT_EQ(global(kAttacker), shooter->id);
    EXPECT_LT(shield(ship)->charge, kFixedOne);
    for (SAObject* object : {shot, ship, shooter})
        SA_FreeObject(object);
    B3D_EmptyTimedLists();
    // What was built with this collision kit is freed before the previous kit comes back.
    B3D_FreeWorld();
    gCollisionKit = previousKit;
}

TEST_F(DamageTest, AFightingSectorRunsTenThousandStepsWithStableMemory)
{
    // A gunner's shots hit a fighter every ten frames; each fighter dies by its script after thirteen
    // hits, explodes and is freed at the end of its frame, and the next one takes its place.
    const PlatformCollisionKit* previousKit = gCollisionKit;
    gCollisionKit = &kFclCollisionKit;
    makeBody(900);
    gObjectBase->worldRunning = 1;
    gObjectBase->worldShown = 1;
    system_.base().frameDelay = 20;
    system_.base().detailLevel = 50;
    auto solid = [this](SAObject* object) {
        object->inst->bodyNumber = 900;
        for (int k = 0; k < 9; ++k)
            object->inst->worldRotation[k] = k % 4 == 0 ? kFixedOne : 0;
        B3D_BuildOctahedronModel(object->inst, kFixedOne, kFixedOne, kFixedOne);
        B3D_InstAddToScene(object->inst, scene_);
    };
    SAObject* gunner = fighter(0, 900000);
    solid(gunner);
    int32_t targetId = 0;
    int kills = 0;
    uint64_t peak[2] = {0, 0};
    size_t mostEffects = 0;
    std::vector<uint64_t> atSpawn; // the bytes held each time a new fighter comes
    for (int step = 0; step < 10000; ++step) {
        // The id is looked up instead of keeping a pointer, because the world step frees a dead
        // target. Id 0 finds nothing, so the first step makes the first target.
        if (!SA_FindObject(targetId)) {
            SAObject* target = fighter();
            target->eventObject = kSelfKiller;
            solid(target);
            target->inst->viewPosition[2] = 100000; // in front of the camera: its hits show
            targetId = target->id;
            setGlobal(kSelf, targetId);
            kills += step > 0;
            atSpawn.push_back(gAllocatedBytes);
        }
        if (step % 10 == 0)
            solid(shotBy(gunner, 5000));
        // Contacts and frees come first, then the effects, and then the clock moves on by 20, the
        // same as frameDelay.
        SA_WorldStep();
        B3D_UpdateTimedEffects(nullptr);
        setGameTime(static_cast<int32_t>(system_.base().gameTime + 20));
        const int half = step < 5000 ? 0 : 1;
        peak[half] = std::max(peak[half], gAllocatedBytes);
        mostEffects = std::max(mostEffects, effectCount());
    }
    // A shot every tenth step makes 1,000 shots. Twelve hits are 4,800 points, short of the
    // shield's 5,000, so a fighter takes thirteen, which gives about 76 kills; 70 leaves some
    // room.
    EXPECT_GE(kills, 70);
    EXPECT_GE(mostEffects, 10u) << "explosions, hit flashes and sparks";
    EXPECT_LE(peak[1], peak[0]) << "no growth in the second half";
    ASSERT_GT(atSpawn.size(), 20u);
    // Each entry is taken right after a target is made, at the same point of the cycle, so bytes
    // lost with each fighter would make the last twenty differ.
    for (size_t k = atSpawn.size() - 20; k < atSpawn.size(); ++k)
        EXPECT_EQ(atSpawn[k], atSpawn.back()) << "the same at every fighter after the first ones, " << k;
    gObjectBase->worldShown = 0;
    SA_FreeObject(SA_FindObject(targetId));
    SA_FreeObject(gunner);
    B3D_EmptyTimedLists();
    B3D_FreeWorld();
    gCollisionKit = previousKit;
}

TEST_F(DamageTest, HitsAndExplosionsSoundBySize)
{
    struct Case {
        int16_t mainType;
        Fixed size;
        int32_t sound;
    };
    // Ships up to size 20,000 get 918, up to 100,000 get 919, and larger ones 920. A missile has
    // its own sound, even at 200,000.
    const Case explosions[] = {{SAC_SHIP, 20000, 918}, {SAC_SHIP, 20001, 919}, {SAC_SHIP, 100000, 919},
        {SAC_SHIP, 100001, 920}, {SAC_MISSILE, 200000, kMissileExplosionSound}};
    for (const Case& c : explosions) {
        SAObject* object = place(c.mainType);
        object->inst->size = c.size;
        EXPECT_EQ(SA_ExplosionSound(object), c.sound) << c.mainType << " " << c.size;
        SA_FreeObject(object);
    }
    // The hit ship of size 20,000 or 20,001 by a source of the size.
    struct HitCase {
        int16_t source;
        Fixed hitSize;
        Fixed sourceSize;
        int32_t sound;
    };
    // A shot has its own sound, even at size 100,000 against 100. A missile gives 0, as does a
    // source larger than the ship it hits. Otherwise the size of the hit ship decides, small up to
    // 20,000 and large above, and a source of equal size still sounds.
    const HitCase hits[]
        = {{SAC_SHOT, 100, 100000, kShotHitSound}, {SAC_MISSILE, 20000, 100, 0}, {SAC_SHIP, 20000, 20001, 0},
            {SAC_SHIP, 20000, 20000, kSmallHitSound}, {SAC_SHIP, 20000, 19999, kSmallHitSound},
            {SAC_SHIP, 20001, 20000, kLargeHitSound}, {SAC_STATIC, 20001, 20001, kLargeHitSound}};
    for (const HitCase& c : hits) {
        SAObject* hit = fighter(0);
        SAObject* source = place(c.source);
        hit->inst->size = c.hitSize;
        source->inst->size = c.sourceSize;
        EXPECT_EQ(SA_HitSound(hit, source), c.sound) << c.source << " " << c.hitSize << " " << c.sourceSize;
        SA_FreeObject(source);
        SA_FreeObject(hit);
    }
}

/*
 * Triggers explosions, hit effects, flying debris and engine smoke and checks what they leave in
 * two global lists: gTimedEffects for explosions and debris, gTimedInstances for smoke puffs. The
 * fixture supplies a sector, a scene and a fixed clock, so start and end times can be compared
 * exactly. A test places objects, calls one of the functions under test and reads the lists
 * through effects() or puffs(). As the lists gather entries across calls, cases that count them
 * empty the lists in between. An object's instance must stand in a scene for its explosions to
 * appear.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/world/world_fixture.h"
#include "world/explosions.h"
#include "world/movement.h"

namespace {
constexpr int32_t kNow = 10000;

class ExplosionsTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        setGameTime(kNow);
        sector_ = makeSector();
        scene_ = B3D_SceneAlloc();
        ASSERT_NE(scene_, nullptr);
        camera_ = B3D_CameraAlloc();
        B3D_CameraAddToScene(camera_, scene_);
    }
    void TearDown() override
    {
        // The effects are dropped first, while the scene and the objects they were made from still
        // exist.
        B3D_EmptyTimedLists();
        SA_FreeObject(sector_);
        WorldTest::TearDown();
    }
    // An object in the sector whose instance stands in the test's scene.
    SAObject* place(int16_t mainType, int16_t subType = 0, Fixed size = 10000)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        setWorldPosition(object, 0, 0, 0);
        object->inst->size = size;
        // Explosions are made in the scene of the object's instance. Tests take the instance out
        // again to check that nothing is made without one.
        B3D_InstAddToScene(object->inst, scene_);
        return object;
    }
    // The body of the class's first type with `parts` parts (centre z = k quarters, half extents k + 1
    // eighths) and `engines` engine points.
    B3DBody* typeBody(int16_t mainType, int16_t subType, int32_t parts, int32_t engines = 0)
    {
        return numberedBody(SA_TypeRecord(mainType, subType)->body, parts, engines);
    }
    // Builds a body under the given number with the parts and engine points in its first detail
    // group and its glow list. A count of zero leaves the matching array null.
    B3DBody* numberedBody(int32_t number, int32_t parts, int32_t engines)
    {
        B3DBody* body = makeBody(number);
        B3DDetailGroup* group = body->groups[0];
        group->partCount = parts;
        group->parts = parts ? alloc<B3DPart*>(parts) : nullptr;
        for (int32_t k = 0; k < parts; ++k) {
            group->parts[k] = alloc<B3DPart>(1);
            group->parts[k]->centre[2] = k * kFixedOne / 4;
            // The extent is stored negative on purpose of the check: the explosion size must come
            // from its magnitude. Part 0 gives 1/8 and so 1250 for a ship of size 10000.
            group->parts[k]->boxHalfExtents[1] = -(k + 1) * kFixedOne / 8;
        }
        body->engineGlowCount = engines;
        body->engineGlows = engines ? alloc<B3DEngineGlow>(engines) : nullptr;
        for (int32_t k = 0; k < engines; ++k) {
            // Two engine points lie at x = -1/2 and +1/2, one unit behind the centre, so their
            // puffs can be told apart by the sign of x.
            body->engineGlows[k].position[0] = (2 * k - 1) * kFixedOne / 2;
            body->engineGlows[k].position[2] = -kFixedOne;
            body->engineGlows[k].size = kFixedOne / 2;
        }
        return body;
    }
    // The memory comes zeroed, so part and engine fields that the builder does not set read as
    // zero.
    template<typename T> static T* alloc(int32_t count)
    {
        return static_cast<T*>(B3D_AllocBodyMem(static_cast<uint32_t>(count * sizeof(T)), MEMF_CLEAR));
    }
    // Returns the effects in list order, which the tests rely on. Without a name it takes all
    // entries; with one it skips those that have no instance. The cast needs the list node to be
    // the first member of TimedEffect. The pointers belong to the list and must not be used once
    // their effects are removed.
    static std::vector<TimedEffect*> effects(const char* name = nullptr)
    {
        std::vector<TimedEffect*> found;
        for (ListNode* node = SYS_FirstNode(&gTimedEffects); node; node = SYS_NextNode(node)) {
            auto* effect = reinterpret_cast<TimedEffect*>(node);
            if (!name || (effect->instance && std::string(effect->instance->name) == name))
                found.push_back(effect);
        }
        return found;
    }
    static std::vector<TimedInstance*> puffs()
    {
        std::vector<TimedInstance*> found;
        for (ListNode* node = SYS_FirstNode(&gTimedInstances); node; node = SYS_NextNode(node))
            found.push_back(reinterpret_cast<TimedInstance*>(node));
        return found;
    }

    SAObject* sector_ = nullptr;
    B3DScene* scene_ = nullptr;
    B3DInstance* camera_ = nullptr;
};
} // namespace

// The sixteen are the main explosion, twelve part explosions, a second explosion, the ring and the
// exploding body. The ship has size 10000, so the first explosion is a quarter of it and the ring
// grows from a quarter to four times the size.
TEST_F(ExplosionsTest, DestroyingATwelvePartShipMakesSixteenEffectsWithFartherPartsLater)
{
    typeBody(SAC_SHIP, 1, 12);
    SAObject* ship = place(SAC_SHIP, 1);
    ship->speed = 1000;
    ASSERT_EQ(SA_ExplodeObject(ship), 1);
    const std::vector<TimedEffect*> all = effects();
    ASSERT_EQ(all.size(), 16u);
    EXPECT_STREQ(all[0]->instance->name, "LARGE_EXPLOSION");
    EXPECT_EQ(all[0]->state, kTimedEffectRunning);
    EXPECT_EQ(all[0]->endTime, kNow + 4000);
    EXPECT_EQ(all[0]->instance->size, 2500);
    EXPECT_EQ(all[0]->instance->velocity[2], 1000) << "the ship's forward velocity";
    for (int32_t k = 0; k < 12; ++k) {
        const TimedEffect* part = all[static_cast<size_t>(12 - k)]; // the last part first
        EXPECT_STREQ(part->instance->name, "LARGE_PART_EXPLOSION");
        EXPECT_EQ(part->state, kTimedEffectWaiting);
        // The delay is 1000 ms for each unit of distance from the centre. Part 3 lies at 3/4 and
        // starts after 750 ms; part 11 at 11/4 starts after 2750 ms, still before the common end
        // at 3000.
        EXPECT_EQ(part->startTime, kNow + 250 * k) << k;
        EXPECT_EQ(part->endTime, kNow + 3000);
        EXPECT_EQ(part->instance->size, 10000 * (k + 1) / 8) << "the size by the largest half extent";
        EXPECT_EQ(part->instance->position[2], 10000 * k / 4) << "the part's centre in the world";
        EXPECT_TRUE(part->instance->flags & B3DF_INVISIBLE);
    }
    EXPECT_STREQ(all[13]->instance->name, "LARGE_EXPLOSION2");
    EXPECT_EQ(all[13]->startTime, kNow + 1000);
    const TimedEffect* ring = all[14];
    EXPECT_STREQ(ring->instance->name, "EXPLOSION_RING");
    EXPECT_EQ(ring->flags, 3u);
    EXPECT_EQ(ring->startSize, 2500);
    EXPECT_EQ(ring->endSize, 40000);
    EXPECT_FALSE(ring->instance->flags & 0x4000) << "the ring alone keeps its collision flag clear";
    EXPECT_STREQ(all[15]->instance->name, "EXPLODING_BODY");
    // The body disappears at the moment the second explosion begins.
    EXPECT_EQ(all[15]->endTime, kNow + 1000);
    EXPECT_EQ(all[15]->instance->bodyNumber, ship->inst->bodyNumber);
}

// Part explosions end at 3000 ms, so a part three or more units out is due no earlier than its
// end. The list holds the last part first: parts[0] is the one at 3.5 units, parts[2] the one just
// inside 3.
TEST_F(ExplosionsTest, APartBeyondThreeUnitsStartsAfterItsEndAndVanishesAtOnce)
{
    B3DBody* body = typeBody(SAC_SHIP, 1, 3);
    // Taking 66 off three units gives a delay of about 2998.99 ms, cut to 2998, which leaves a gap
    // of two milliseconds before the end.
    const Fixed centres[] = {3 * kFixedOne - 66, 3 * kFixedOne, 7 * kFixedOne / 2};
    for (int k = 0; k < 3; ++k)
        body->groups[0]->parts[k]->centre[2] = centres[k];
    SAObject* ship = place(SAC_SHIP, 1);
    ASSERT_EQ(SA_ExplodeObject(ship), 1);
    std::vector<TimedEffect*> parts = effects("LARGE_PART_EXPLOSION");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]->startTime, kNow + 3500);
    EXPECT_EQ(parts[1]->startTime, kNow + 3000);
    EXPECT_EQ(parts[2]->startTime, kNow + 2998);
    setGameTime(kNow + 2998);
    B3D_UpdateTimedEffects(nullptr);
    EXPECT_EQ(effects("LARGE_PART_EXPLOSION").size(), 3u);
    EXPECT_FALSE(parts[2]->instance->flags & B3DF_INVISIBLE) << "shown two milliseconds before its end";
    setGameTime(kNow + 3000);
    B3D_UpdateTimedEffects(nullptr);
    // The list is read again because the update has removed effects and the old pointers may no
    // longer be valid. The part due at 3500 is still waiting, although its end has passed.
    parts = effects("LARGE_PART_EXPLOSION");
    ASSERT_EQ(parts.size(), 1u) << "the part due at its end goes at once";
    EXPECT_TRUE(parts[0]->instance->flags & B3DF_INVISIBLE);
    setGameTime(kNow + 3500);
    B3D_UpdateTimedEffects(nullptr);
    EXPECT_TRUE(effects("LARGE_PART_EXPLOSION").empty()) << "never shown";
}

TEST_F(ExplosionsTest, TheDetailLevelSetsTheSparksAndTheShieldFlash)
{
    struct Case {
        int32_t detail;
        size_t sparks;
        size_t flashes;
    };
    // The sparks are the detail level divided by ten without remainder: 19 gives 1 and 21 gives 2.
    // The shield flash needs a level above 20, so 20 itself shows none.
    const Case cases[] = {{19, 1, 0}, {20, 2, 0}, {21, 2, 1}, {50, 5, 1}};
    SAObject* hit = place(SAC_SHIP, 1, 1000);
    SAObject* shot = place(SAC_SHOT, 0, 5000);
    SAObject* shield = make(SAC_SHIELD, 1); // explosion kind 1
    // The shield sits inside the ship it protects, and is also passed to the hit effect as its own
    // argument.
    ASSERT_EQ(SA_MoveObjectIntoContainer(shield, hit), 1);
    setWorldPosition(shot, 0, 0, 7000);
    for (const Case& c : cases) {
        system_.base().detailLevel = c.detail;
        ASSERT_EQ(SA_ShowHitEffect(hit, shot, shield), 1);
        const std::vector<TimedEffect*> flash = effects("SMALL_EXPLOSION");
        ASSERT_EQ(flash.size(), 1u);
        EXPECT_EQ(flash[0]->instance->position[2], 0) << "at the smaller object, the hit ship";
        EXPECT_EQ(flash[0]->instance->size, 2000);
        EXPECT_EQ(effects("SMALL_EXPLOSION_2").size(), c.sparks) << c.detail;
        EXPECT_EQ(effects("SHIELD_EXPLOSION").size(), c.flashes) << c.detail;
        B3D_EmptyTimedLists();
    }
    ASSERT_EQ(SA_ShowHitEffect(hit, shot, nullptr), 1);
    EXPECT_TRUE(effects("SHIELD_EXPLOSION").empty()) << "no shield, no flash";
    B3D_EmptyTimedLists();
    // The effect goes to the hit object only if that is strictly smaller. With both at 1000 it
    // moves to the shot at z = 7000.
    shot->inst->size = 1000;
    ASSERT_EQ(SA_ShowHitEffect(hit, shot, nullptr), 1);
    EXPECT_EQ(effects("SMALL_EXPLOSION")[0]->instance->position[2], 7000) << "equal sizes: at the hitter";
}

TEST_F(ExplosionsTest, SparksArePushedAlongTheAxesInTurn)
{
    // Level 80 gives eight sparks, enough to pass through all three axes in both directions and
    // start again at the first.
    system_.base().detailLevel = 80;
    SAObject* hit = place(SAC_SHIP, 1, 1000);
    SAObject* shot = place(SAC_SHOT, 0, 5000);
    ASSERT_EQ(SA_ShowHitEffect(hit, shot, nullptr), 1);
    const std::vector<TimedEffect*> sparks = effects("SMALL_EXPLOSION_2");
    ASSERT_EQ(sparks.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const B3DInstance* spark = sparks[static_cast<size_t>(i)]->instance;
        // Sparks 0 and 1 take x, 2 and 3 take y, 4 and 5 take z, and 6 and 7 return to x. Even
        // ones are pushed to the negative side and odd ones to the positive; a push of zero fits
        // both.
        const int axis = i / 2 % 3;
        const Fixed push = spark->velocity[axis];
        EXPECT_TRUE(i % 2 ? push >= 0 : push <= 0) << i;
        EXPECT_LT(std::abs(push), 2000) << i;
        // Across its main axis a spark drifts by less than a quarter of the largest push. These
        // are ranges, not exact values, with the upper ends excluded.
        for (int k = 0; k < 3; ++k)
            if (k != axis) {
                EXPECT_GE(spark->velocity[k], -500) << i << " " << k;
                EXPECT_LT(spark->velocity[k], 500) << i << " " << k;
            }
        EXPECT_GE(spark->size, 1000);
        EXPECT_LT(spark->size, 1250);
        EXPECT_GE(sparks[static_cast<size_t>(i)]->startTime, kNow);
        EXPECT_LT(sparks[static_cast<size_t>(i)]->startTime, kNow + 1000);
    }
}

// The view counts as the cockpit while playerShip is set and cameraObject is null. Setting a
// camera object turns the same calls from 0 to 1.
TEST_F(ExplosionsTest, NothingOfItsOwnIsShownForThePlayersShipInTheCockpit)
{
    SAObject* player = place(SAC_SHIP, 1);
    SAObject* shot = place(SAC_SHOT, 0);
    gObjectBase->playerShip = player;
    EXPECT_EQ(SA_ShowHitEffect(player, shot, nullptr), 0);
    EXPECT_EQ(SA_ExplodeScene(player), 0);
    EXPECT_EQ(SA_ExplodeObject(player), 1) << "the destruction explosion is seen from outside too";
    B3D_EmptyTimedLists();
    SAObject* camera = place(SAC_CAMERA);
    gObjectBase->cameraObject = camera;
    EXPECT_EQ(SA_ShowHitEffect(player, shot, nullptr), 1) << "seen from the outer view";
    EXPECT_EQ(SA_ExplodeScene(player), 1);
    gObjectBase->cameraObject = nullptr;
    gObjectBase->playerShip = nullptr;
}

TEST_F(ExplosionsTest, OnlyStationsAndShipsFlyApartAndNothingWithoutAScene)
{
    struct Case {
        int16_t mainType;
        int32_t made;
    };
    for (const Case& c :
        {Case {SAC_STATION, 1}, Case {SAC_SHIP, 1}, Case {SAC_PLANET, 0}, Case {SAC_GATE, 0}}) {
        SAObject* object = place(c.mainType);
        EXPECT_EQ(SA_ExplodeScene(object), c.made) << c.mainType;
        const std::vector<TimedEffect*> debris = effects("EXPLSCENE MAININST");
        ASSERT_EQ(debris.size(), static_cast<size_t>(c.made));
        if (c.made) {
            EXPECT_EQ(debris[0]->flags, TEF_DEBRIS);
            EXPECT_EQ(debris[0]->endTime, kNow + 9000);
            EXPECT_EQ(debris[0]->instance->size, object->inst->size);
        }
        // The list is emptied before the calls without a scene, so that the check for no effects
        // sees only what those calls did.
        B3D_EmptyTimedLists();
        B3D_InstDeleteFromScene(object->inst, scene_);
        EXPECT_EQ(SA_ExplodeScene(object), 0) << "in no scene";
        EXPECT_EQ(SA_ExplodeObject(object), 0);
        EXPECT_TRUE(effects().empty());
        SA_FreeObject(object);
    }
}

TEST_F(ExplosionsTest, AMissileEmitsAPuffPerEnginePointForEachIntervalUpToFive)
{
    // Interval 300: the counter keeps the rest; turns that leave more than five intervals emit nothing.
    struct Case {
        int32_t distance;
        size_t perPoint;
        int32_t kept;
    };
    // The interval is taken off until less than 300 is left, and a turn emits if at most 1500
    // remains after it. From 1800 the first turn leaves exactly 1500 and emits, which makes six;
    // from 1801 it leaves 1501 and is skipped, which makes five with 1 kept.
    const Case cases[]
        = {{700, 2, 100}, {1799, 5, 299}, {1800, 6, 0}, {1801, 5, 1}, {299, 0, 299}, {300, 1, 0}};
    numberedBody(kPreLaunchMissileBody, 0, 2); // a missile shows it until launched
    SAObject* missile = place(SAC_MISSILE, 0, 2000);
    system_.base().frameDelay = 100;
    for (const Case& c : cases) {
        SA_MissileData(missile)->smokeDistance = 0;
        // At 100 ms a frame a speed of ten times the distance covers that distance once. The
        // motion is negative and along y, so the path must be measured by magnitude and not along
        // the forward axis.
        missile->inst->velocity[1] = -c.distance * 10;
        EXPECT_EQ(SA_EmitSmoke(missile), 1);
        EXPECT_EQ(puffs().size(), 2 * c.perPoint) << c.distance;
        EXPECT_EQ(SA_MissileData(missile)->smokeDistance, c.kept) << c.distance;
        B3D_EmptyTimedLists();
    }
    // The last row left the counter at 0, so 700 units give two intervals and, with two engine
    // points, four puffs.
    missile->inst->velocity[1] = -7000;
    ASSERT_EQ(SA_EmitSmoke(missile), 1);
    const std::vector<TimedInstance*> trail = puffs();
    ASSERT_EQ(trail.size(), 4u);
    EXPECT_STREQ(trail[0]->name, missile->name);
    EXPECT_STREQ(trail[0]->instance->name, "ENGINESMOKE");
    EXPECT_EQ(trail[0]->endTime, kNow + 300);
    EXPECT_EQ(trail[0]->instance->position[0], -1000) << "the engine point times the size";
    EXPECT_EQ(trail[1]->instance->position[0], 1000);
    EXPECT_EQ(trail[0]->instance->position[2], -2000);
    // g grows from a quarter of the size standing to the whole size at the type's maximum speed.
    const Fixed m = SA_GetMaxSpeed(missile);
    // The puff is the engine point's size of 1/2 times g. For this missile of size 2000, g runs
    // from 500 at rest to 2000 at full speed, so puffs run from 250 to 1000.
    EXPECT_EQ(trail[0]->instance->size, SYS_FixMul(kFixedOne / 2, 500 + 1500 * 7000 / m));
}

TEST_F(ExplosionsTest, OnlySmokingKindsEmit)
{
    struct Case {
        int16_t mainType;
        int16_t subType;
        int32_t answer;
    };
    // The answer tells whether the object can smoke at all, not whether a puff was made: a missile
    // that has covered less than one interval also answers 1. Among ships it depends on the
    // subtype.
    const Case cases[]
        = {{SAC_SHOT, 0, 0}, {SAC_SHIP, 0, 0}, {SAC_SHIP, 1, 1}, {SAC_MISSILE, 0, 1}, {SAC_PLANET, 0, 0}};
    for (const Case& c : cases) {
        SAObject* object = place(c.mainType, c.subType);
        EXPECT_EQ(SA_EmitSmoke(object), c.answer) << c.mainType << " " << c.subType;
        object->inst->flags |= B3DF_INVISIBLE;
        EXPECT_EQ(SA_EmitSmoke(object), 0) << "an undrawn instance";
        SA_FreeObject(object);
    }
}

TEST_F(ExplosionsTest, TheMovementStepLaysSmokeOnlyNearTheCamera)
{
    struct Case {
        uint32_t flags;
        Fixed x;
        Fixed z;
        size_t puffs;
    };
    // The limit of 200000 is exclusive. Sideways it holds in both directions, but in depth only
    // ahead: z = -5000000 still gives smoke. The last row is near the camera but not marked
    // visible.
    const Case cases[]
        = {{B3DF_VISIBLE, 0, 199999, 2}, {B3DF_VISIBLE, 0, 200000, 0}, {B3DF_VISIBLE, 199999, 0, 2},
            {B3DF_VISIBLE, -200000, 0, 0}, {B3DF_VISIBLE, 0, -5000000, 2}, {0, 0, 0, 0}};
    typeBody(SAC_SHIP, 1, 0, 2);
    gObjectBase->worldShown = 1;
    system_.base().frameDelay = 20;
    for (const Case& c : cases) {
        // A new ship for each row keeps the rows apart. One that flew on could bring its unused
        // 300 units along and reach two intervals in the next frame.
        SAObject* ship = place(SAC_SHIP, 1);
        ship->speed = 40000; // 800 units a frame: one puff per point, interval 500
        // The visible flag and the view position are set by hand, since the test calls the
        // movement step alone and draws nothing.
        ship->inst->flags = (ship->inst->flags & ~B3DF_VISIBLE) | c.flags;
        ship->inst->viewPosition[0] = c.x;
        ship->inst->viewPosition[2] = c.z;
        SA_IntegrateMovement(sector_);
        EXPECT_EQ(puffs().size(), c.puffs) << c.x << " " << c.z;
        B3D_EmptyTimedLists();
        SA_FreeObject(ship);
    }
    gObjectBase->worldShown = 0;
}

// The script call returns 0 whether it places an explosion or not, so success is read from the
// effect list and a wrong id from the script error.
TEST_F(ExplosionsTest, AScriptPlacesAnExplosionTurnedWithTheObject)
{
    SAObject* ship = place(SAC_SHIP, 1, 2000);
    setWorldPosition(ship, 5000, 0, 0);
    SYS_FixMatrixFromAngles(ship->inst->rotation, 0x4000, 0, 0);
    EXPECT_EQ(sa("SA_ShowRelativeExplosion", {ship->id, 116, kFixedOne, 0, kFixedOne / 2, 8000}), 0);
    const std::vector<TimedEffect*> placed = effects("EXPLOSION_EFFECT");
    ASSERT_EQ(placed.size(), 1u);
    const Fixed offset[3] = {kFixedOne, 0, kFixedOne / 2};
    Fixed turned[3];
    SYS_FixVecMulMat(offset, ship->inst->rotation, turned);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(placed[0]->instance->position[k], ship->inst->position[k] + SYS_FixMul(2000, turned[k]))
            << k;
    // Without this the position check would also pass for a rotation that leaves the offset as it
    // is.
    EXPECT_NE(turned[0], kFixedOne) << "the offset was turned";
    EXPECT_EQ(placed[0]->instance->size, 2000);
    EXPECT_EQ(placed[0]->endTime, kNow + 4000);
    EXPECT_EQ(placed[0]->instance->scene, scene_);
    B3D_EmptyTimedLists();
    B3D_InstDeleteFromScene(ship->inst, scene_);
    EXPECT_EQ(sa("SA_ShowRelativeExplosion", {ship->id, 116, 0, 0, 0, 8000}), 0);
    EXPECT_TRUE(effects().empty()) << "no scene, no explosion";
    EXPECT_EQ(sa("SA_ShowRelativeExplosion", {987654, 116, 0, 0, 0, 8000}), 0);
    EXPECT_TRUE(scriptError());
}

TEST_F(ExplosionsTest, AFighterFliesApartAlongItsKindsExplosionCut)
{
    // Kind 4 plays cut 2105: a row without body and one of the ship's own body are left out.
    SAObject* ship = place(SAC_SHIP, 1, 8000);
    const std::string own = std::to_string(ship->inst->bodyNumber);
    folder_.write("cut/02105.bod",
        "VER:2;\n"
        "P 0; B -1; { 0; 0;0;0; 0;0;0; 0; -1; }\n"
        "P 1; B 116; { 0; 0;0;0; 0;0;0; 1000; 1; } { 0; 0;0;655360; 0;0;0; 0; -1; }\n"
        "P 2; B 78; { 0; 0;0;0; 0;0;0; 1000; 1; } { 0; 655360;0;0; 0;0;0; 0; -1; }\n"
        "P 3; B "
            + own + "; { 0; 0;0;0; 0;0;0; 0; -1; }\n");
    // The second round plays the same cut again. If its positions were converted at each use, the
    // value checked at the end would shrink in this round.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(SA_ExplodeScene(ship), 1);
        const std::vector<TimedEffect*> debris = effects("EXPLSCENE MAININST");
        ASSERT_EQ(debris.size(), 1u);
        std::vector<B3DInstance*> pieces;
        // Of the four rows two remain as children of the debris instance, in the order of the
        // file: body 116 first, then body 78.
        for (ListNode* node = SYS_FirstNode(&debris[0]->instance->children); node; node = SYS_NextNode(node))
            pieces.push_back(B3D_InstOf(node));
        ASSERT_EQ(pieces.size(), 2u);
        for (B3DInstance* piece : pieces) {
            EXPECT_STREQ(piece->name, "EXPLSCENE SUBINST");
            EXPECT_EQ(piece->flags & (B3DF_BODY_CHILD | 0x8000u), B3DF_BODY_CHILD | 0x8000u);
            EXPECT_EQ(piece->worldMarks, 1);
            EXPECT_TRUE(piece->job.flags & J3DJ_RUNNING);
            // The pieces hang below the debris instance but must also belong to the scene
            // themselves.
            EXPECT_EQ(piece->scene, scene_);
        }
        EXPECT_FALSE(pieces[0]->flags & 0x4000) << "body 116 has a collision model";
        EXPECT_TRUE(pieces[1]->flags & 0x4000) << "body 78 is one of the no-model bodies";
        const J3DCut* cut = J3D_FindCut(2105);
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(cut->rows[1].keys[1].position[2], 163) << "ten units in debris units, once";
        B3D_EmptyTimedLists();
    }
}

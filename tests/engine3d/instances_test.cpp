/*
 * Drives single records through their life: allocation, naming, taking a body, uploading to a
 * recorded Direct3D device and being freed. Taking a body does most of the work: it copies size,
 * sound and name, makes a private copy of a changeable body and adds glow children. Freeing has to
 * undo that and clear the pointers that scenes, takes, lens flare chains and the dust field hold
 * to the record. The tests therefore note ids and body numbers before a free and look them up
 * afterwards, since the record's own pointer is then dead.
 */
#include "engine3d/instances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/engine3d/engine3d_fixture.h"

using InstancesTest = Engine3DTest;

namespace {
constexpr Fixed kIdentity[9] = {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne};

// Compares exactly, with no tolerance: a new record's rotation is expected to be written as the
// identity, not computed.
bool identity(const Fixed m[9])
{
    for (int k = 0; k < 9; ++k)
        if (m[k] != kIdentity[k])
            return false;
    return true;
}

struct SoundStop {
    int32_t sample;
    int32_t channel;
    bool operator==(const SoundStop&) const = default;
};
// Shared by the hook and the test, because the hook is a plain function with no context argument.
// It outlives a single case, so it has to be cleared before each one.
std::vector<SoundStop> stops;
void record_stop(int32_t sample, int32_t channel)
{
    stops.push_back({sample, channel});
}
} // namespace

TEST_F(InstancesTest, MakesTheThreeKindsInTheUnattachedListWithFreshIds)
{
    struct Case {
        B3DInstance* (*alloc)();
        uint32_t flags;
        int32_t soundNumber;
        int32_t soundChannel;
    };
    // The kinds differ in their sound fields: an instance starts with -1 in both, while a light
    // and a camera start with 0, so a zero channel does not by itself mean that a sound plays.
    const Case cases[] = {
        {B3D_InstAlloc, 0, -1, -1},
        {B3D_LightAlloc, B3DF_LIGHT, 0, 0},
        {B3D_CameraAlloc, B3DF_CAMERA, 0, 0},
    };
    // Starting from 0 also requires the first id to be above zero; after that each id must exceed
    // the one before.
    int32_t lastId = 0;
    for (const Case& c : cases) {
        B3DInstance* record = c.alloc();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->flags, c.flags);
        EXPECT_EQ(record->bodyNumber, kNoBody);
        EXPECT_EQ(record->soundNumber, c.soundNumber);
        EXPECT_EQ(record->soundChannel, c.soundChannel);
        EXPECT_TRUE(identity(record->rotation));
        EXPECT_TRUE(SYS_IsListEmpty(&record->children));
        EXPECT_EQ(record->parent, nullptr);
        EXPECT_EQ(record->scene, nullptr);
        EXPECT_GT(record->id, lastId);
        EXPECT_EQ(B3D_FindInst(record->id), record);
        EXPECT_EQ(members(&gB3DBase->unattached).back(), record) << "appended at the tail";
        lastId = record->id;
    }
}

TEST_F(InstancesTest, ANewLightIsBlackWithRangeAndSizeZero)
{
    B3DInstance* light = B3D_LightAlloc();
    EXPECT_EQ(light->lightColor[0], 0);
    EXPECT_EQ(light->lightColor[1], 0);
    EXPECT_EQ(light->lightColor[2], 0);
    EXPECT_EQ(light->lightRange, 0);
    EXPECT_EQ(light->size, 0);
    for (Fixed a : light->lightAttenuation)
        EXPECT_EQ(a, 0);
    // 0x10080 is 65664, and dropping the bits above the low 16 leaves 0x80, or 128. The -1 reads
    // back as -1, so a component keeps its sign.
    B3D_LightSetColor(light, 0x10080, 255, -1);
    EXPECT_EQ(light->lightColor[0], 0x80) << "the low 16 bits";
    EXPECT_EQ(light->lightColor[1], 255);
    EXPECT_EQ(light->lightColor[2], -1);
}

TEST_F(InstancesTest, NamesPlacesAndTurnsRecords)
{
    B3DInstance* record = B3D_InstAlloc();
    EXPECT_EQ(B3D_InstSetName(record, "Ship"), 1);
    EXPECT_STREQ(record->name, "Ship");
    B3D_InstSetName(record, "Station");
    EXPECT_STREQ(record->name, "Station");
    // A null name is accepted and removes the old one; the call still answers 1.
    EXPECT_EQ(B3D_InstSetName(record, nullptr), 1);
    EXPECT_EQ(record->name, nullptr);
    EXPECT_EQ(B3D_ReplaceName(nullptr, nullptr), nullptr);

    B3D_InstSetPos(record, 1, -2, 0x7fffffff);
    EXPECT_EQ(record->position[0], 1);
    EXPECT_EQ(record->position[1], -2);
    EXPECT_EQ(record->position[2], 0x7fffffff);
    Fixed expected[9];
    // Angles count 0x4000 to a quarter turn, so 0x10000 is a whole one. The expected matrix comes
    // from the same builder the record is compared with, so this checks the order of the angles,
    // not the matrix arithmetic.
    SYS_FixMatrixFromAngles(expected, 0x4000, 0x1000, 0x10000);
    B3D_InstSetRot(record, 0x4000, 0x1000, 0x10000);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(record->rotation[k], expected[k]) << k;
}

TEST_F(InstancesTest, SettingTheBodyItShowsAlreadyDoesNothing)
{
    // The values are, in order: number, size, engine glow points, glow points, whether the body is
    // changeable, sound number and name.
    makeBody({0, 0x20000, {}, {{0, 0, 0}}, false, 0, "Zero"});
    makeBody({12, 0x30000, {}, {}, false, 7, "Twelve"});
    struct Case {
        int32_t before;
        int32_t n;
        bool reloads;
    };
    // The same number answers 1 untouched, but for 0: a record showing body 0 takes it again.
    const Case cases[] = {
        {12, 12, false},
        {0, 0, true},
        {kNoBody, 12, true},
        {0, 12, true},
    };
    for (const Case& c : cases) {
        B3DInstance* record = B3D_InstAlloc();
        if (c.before != kNoBody) {
            ASSERT_EQ(B3D_InstSetBody(record, c.before), 1);
        }
        // Size 5 and the name "mine" are markers that neither body has. Taking a body overwrites
        // both, so markers that survive show that the call returned early. For 0 -> 0 the size
        // goes from 0x20000 to 5 and away from 5 again.
        record->size = 5;
        B3D_InstSetName(record, "mine");
        size_t children = members(&record->children).size();
        EXPECT_EQ(B3D_InstSetBody(record, c.n), 1) << c.before << " -> " << c.n;
        EXPECT_EQ(record->bodyNumber, c.n);
        if (c.reloads) {
            EXPECT_NE(record->size, 5) << c.before << " -> " << c.n;
            EXPECT_STRNE(record->name, "mine");
        } else {
            EXPECT_EQ(record->size, 5) << c.before << " -> " << c.n;
            EXPECT_STREQ(record->name, "mine");
            EXPECT_EQ(members(&record->children).size(), children);
        }
        B3D_InstFree(record);
    }
}

TEST_F(InstancesTest, TakesSizeSoundAndNameFromTheBody_AndRefusesOneThatCannotBeHad)
{
    makeBody({12, 0x30000, {}, {}, false, 7, "Twelve"});
    B3DInstance* record = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(record, 12), 1);
    EXPECT_EQ(record->size, 0x30000);
    EXPECT_EQ(record->soundNumber, 7);
    EXPECT_STREQ(record->name, "Twelve");
    // Body 13 was not made, so the call answers 0. The record must keep body 12 with its size and
    // name, not end up half changed.
    EXPECT_EQ(B3D_InstSetBody(record, 13), 0);
    EXPECT_EQ(record->bodyNumber, 12);
    EXPECT_EQ(record->size, 0x30000);
    EXPECT_STREQ(record->name, "Twelve");
}

TEST_F(InstancesTest, GivesEveryInstanceAPrivateCopyOfAChangeableBody)
{
    B3DBody* shared = makeBody({40, kFixedOne, {}, {}, false});
    B3DBody* source = makeBody({41, 0x20000, {}, {{0, kFixedOne, 0}}, true, 3, "Changes"});
    // Kept so that the copy's group and part pointers can be compared with the source's.
    B3DDetailGroup* sourceGroup = source->groups[0];

    B3DInstance* a = B3D_InstAlloc();
    B3DInstance* b = B3D_InstAlloc();
    B3DInstance* plain = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(a, 41), 1);
    ASSERT_EQ(B3D_InstSetBody(b, 41), 1);
    ASSERT_EQ(B3D_InstSetBody(plain, 40), 1);
    // The low 16 bits hold the source's number and the bits above them the variant: 41 | 1 << 16
    // is 65577 for the first copy and 41 | 2 << 16 is 131113 for the second. The shift binds
    // tighter than the or.
    EXPECT_EQ(a->bodyNumber, 41 | 1 << 16);
    EXPECT_EQ(b->bodyNumber, 41 | 2 << 16);
    EXPECT_EQ(source->lastVariant, 2);
    B3DBody* copy = B3D_FindLoadedBody(a->bodyNumber);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->groups[0], sourceGroup) << "the changeable group is copied";
    EXPECT_NE(copy->groups[0]->parts[0], sourceGroup->parts[0]);
    // The corner indices must be a separate array with equal contents, so that a change to one
    // instance's polygons does not show in another's.
    EXPECT_NE(copy->groups[0]->parts[0]->polygons[0].cornerIndices,
        sourceGroup->parts[0]->polygons[0].cornerIndices);
    EXPECT_EQ(copy->groups[0]->parts[0]->polygons[0].cornerIndices[2], 2);
    EXPECT_EQ(copy->groups[0]->useCount, 1);
    // The copy takes over neither the source's flags nor its variant counter; both start at zero.
    EXPECT_EQ(copy->flags, 0u);
    EXPECT_EQ(copy->lastVariant, 0);
    EXPECT_STREQ(copy->name, "Changes");
    EXPECT_NE(copy->name, source->name);
    EXPECT_EQ(copy->glowCount, 1);
    EXPECT_EQ(copy->soundNumber, 3);
    EXPECT_EQ(a->size, 0x20000);

    // The number is saved first, because the record cannot be read after the free.
    int32_t copyNumber = a->bodyNumber;
    B3D_InstFree(a);
    EXPECT_EQ(B3D_FindLoadedBody(copyNumber), nullptr) << "the private copy goes with its instance";
    EXPECT_NE(B3D_FindLoadedBody(b->bodyNumber), nullptr);
    B3D_InstFree(plain);
    EXPECT_EQ(B3D_FindLoadedBody(40), shared) << "a shared body stays loaded";
    EXPECT_EQ(B3D_FindLoadedBody(41), source);
}

TEST_F(InstancesTest, APrivateCopySharesWhatDoesNotChange)
{
    B3DBody* source = makeBody({50, kFixedOne, {}, {}, false, 0, nullptr, 2});
    // The group is marked changeable but its part is not, so copying has to stop at the group and
    // share the part.
    source->groups[1]->flags |= B3DGF_CHANGEABLE;
    B3DPart* second = source->groups[1]->parts[0];
    // 50 | 7 << 16 is 458802. The upper bits are dropped before the source is looked up, and the
    // new variant comes from the source's own counter, so it is 1 and not 8.
    int32_t copyNumber = B3D_CloneBody(50 | 7 << 16);
    ASSERT_EQ(copyNumber, 50 | 1 << 16) << "the number is taken as 16 bits";
    B3DBody* copy = B3D_FindLoadedBody(copyNumber);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->groups[0], source->groups[0]);
    // Sharing is tracked by use counts: the source and its copy each hold the group, which makes
    // 2. Freeing the copy must bring the count back to 1 without freeing the group under the
    // source.
    EXPECT_EQ(source->groups[0]->useCount, 2);
    EXPECT_NE(copy->groups[1], source->groups[1]);
    EXPECT_EQ(copy->groups[1]->parts[0], second) << "an unchanging part of a copied group is shared";
    EXPECT_EQ(second->useCount, 2);
    // Extents and render list are reset in a copied group, so it does not take part in the
    // source's list.
    EXPECT_EQ(copy->groups[1]->extents[0], 0);
    EXPECT_TRUE(SYS_IsListEmpty(&copy->groups[1]->renderList));
    B3D_FreeBody(copy);
    EXPECT_EQ(source->groups[0]->useCount, 1);
    EXPECT_EQ(second->useCount, 1);
}

TEST_F(InstancesTest, PrivateCopyNumbersWrapPastTheLastVariant)
{
    B3DBody* source = makeBody({60});
    struct Case {
        int32_t last;
        std::vector<int32_t> taken;
        int32_t variant;
    };
    // The search starts after the last variant given out, skips numbers that are loaded and goes
    // from 0x7fff back to 1. With last 0x7fff and 1 and 2 taken, it settles on 3. The top variant,
    // shifted up by 16, still fits a positive 32-bit number.
    const Case cases[] = {
        {0, {}, 1},
        {5, {6, 7}, 8},
        {0x7ffe, {}, 0x7fff},
        {0x7fff, {}, 1}, // 0 is the source itself
        {0x7fff, {1, 2}, 3},
    };
    for (const Case& c : cases) {
        // The counter is set by hand to reach the wrap without making thousands of copies.
        source->lastVariant = c.last;
        for (int32_t v : c.taken)
            makeBody({60 | v << 16});
        int32_t number = B3D_CloneBody(60);
        EXPECT_EQ(number, 60 | c.variant << 16) << "after " << c.last;
        EXPECT_EQ(source->lastVariant, c.variant);
        // The copy and the taken numbers are freed so that the next case finds only the source
        // loaded.
        B3D_FreeBody(B3D_FindLoadedBody(number));
        for (int32_t v : c.taken)
            B3D_FreeBody(B3D_FindLoadedBody(60 | v << 16));
    }
    EXPECT_EQ(B3D_CloneBody(61), 0) << "no body to copy";
}

TEST_F(InstancesTest, RefusesAChangeableBodyWhenEveryVariantIsTaken)
{
    makeBody({70, kFixedOne, {}, {}, true});
    // Fills the variants 1 to 0x7fff, all 32767 of them, so the search has to give up after a full
    // round instead of running on.
    for (int32_t v = 1; v <= 0x7fff; ++v) {
        // A cleared body that carries nothing but its number is enough to occupy a variant.
        auto* taken = static_cast<B3DBody*>(B3D_AllocBodyMem(sizeof(B3DBody), MEMF_CLEAR));
        taken->number = 70 | v << 16;
        B3D_AddBody(taken);
    }
    EXPECT_EQ(B3D_CloneBody(70), 0);
    B3DInstance* record = B3D_InstAlloc();
    // The refusal of the copy is passed on: the record gets no body, rather than the shared
    // changeable one.
    EXPECT_EQ(B3D_InstSetBody(record, 70), 0);
    EXPECT_EQ(record->bodyNumber, kNoBody);
}

TEST_F(InstancesTest, ChangingTheBodyFreesTheOldPrivateCopy)
{
    makeBody({80, kFixedOne, {}, {}, true});
    makeBody({81});
    B3DInstance* record = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(record, 80), 1);
    int32_t copy = record->bodyNumber;
    ASSERT_NE(B3D_FindLoadedBody(copy), nullptr);
    // Body 81 is not changeable, so the record now shows the shared body and nothing refers to the
    // old private copy any more. The source, body 80, stays loaded for later copies.
    ASSERT_EQ(B3D_InstSetBody(record, 81), 1);
    EXPECT_EQ(B3D_FindLoadedBody(copy), nullptr);
    EXPECT_NE(B3D_FindLoadedBody(80), nullptr);
}

TEST_F(InstancesTest, GivesOneGlowChildPerGlowPoint_EngineGlowsFirst_EachLastToFirst)
{
    makeBody({kDefaultGlowBody, 0x10000});
    makeBody({90, 0x80000, {{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}}});
    B3DInstance* record = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(record, 90), 1);
    EXPECT_EQ(record->glowBody, kDefaultGlowBody);
    std::vector<B3DInstance*> glows = members(&record->children);
    ASSERT_EQ(glows.size(), 3u);
    struct Expect {
        Fixed x, y, z;
        const char* name;
    };
    // Each list is walked from its end, so the second engine point comes before the first. The
    // glow's z is the point's z less 3276: for the second engine point, 6 - 3276 = -3270.
    const Expect expected[] = {
        {4, 5, 6 - 3276, "Engine Glow Body"},
        {1, 2, 3 - 3276, "Engine Glow Body"},
        {7, 8, 9 - 3276, "Glow Body"},
    };
    for (size_t k = 0; k < glows.size(); ++k) {
        B3DInstance* glow = glows[k];
        EXPECT_EQ(glow->position[0], expected[k].x) << k;
        EXPECT_EQ(glow->position[1], expected[k].y) << k;
        EXPECT_EQ(glow->position[2], expected[k].z) << k;
        EXPECT_STREQ(glow->name, expected[k].name);
        EXPECT_EQ(glow->bodyNumber, kDefaultGlowBody);
        // 0x80000 / 4 is 0x20000. The glow body's own size of 0x10000 must not win, so the size
        // has to be set after the glow has taken its body.
        EXPECT_EQ(glow->size, 0x20000) << "a quarter of the parent's";
        EXPECT_EQ(glow->flags & (B3DF_BODY_CHILD | B3DF_RADIAL_ROLL | B3DF_CAMERA_ALIGNED),
            B3DF_BODY_CHILD | B3DF_RADIAL_ROLL | B3DF_CAMERA_ALIGNED);
        EXPECT_EQ(glow->parent, record);
        EXPECT_TRUE(identity(glow->rotation));
    }
}

TEST_F(InstancesTest, AGlowBodyWithGlowPointsGivesItsGlowsNoGlowsOfTheirOwn)
{
    // Each glow of body 89 would show body 89 with its glow point again, without end.
    makeBody({kDefaultGlowBody, 0x10000, {}, {{0, 0, 0}}});
    makeBody({91, 0x40000, {}, {{0, 0, 0}, {1, 0, 0}}});
    B3DInstance* record = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(record, 91), 1);
    std::vector<B3DInstance*> glows = members(&record->children);
    ASSERT_EQ(glows.size(), 2u);
    for (B3DInstance* glow : glows)
        EXPECT_TRUE(SYS_IsListEmpty(&glow->children));
    // A glow body of its own (another than 89) does carry the default glows once more.
    makeBody({92, 0x40000, {}, {{0, 0, 0}}});
    B3DInstance* other = B3D_InstAlloc();
    // Chosen before the body is set, because B3D_InstSetBody makes the glows and reads this number
    // while doing so.
    other->glowBody = 91;
    ASSERT_EQ(B3D_InstSetBody(other, 92), 1);
    ASSERT_EQ(members(&other->children).size(), 1u);
    B3DInstance* glow = members(&other->children)[0];
    EXPECT_EQ(glow->bodyNumber, 91);
    EXPECT_EQ(members(&glow->children).size(), 2u);
    EXPECT_EQ(instanceCount(), 7u) << "two records, three glows, two glows of a glow";
}

TEST_F(InstancesTest, ChangingTheBodyFreesTheOldGlowsButKeepsChildrenScriptsAdded)
{
    makeBody({kDefaultGlowBody});
    makeBody({93, kFixedOne, {}, {{0, 0, 0}, {1, 1, 1}}});
    makeBody({94});
    B3DInstance* record = B3D_InstAlloc();
    ASSERT_EQ(B3D_InstSetBody(record, 93), 1);
    // An ordinary child, linked the same way as any other but without being made by the body, so
    // it must outlive the change.
    B3DInstance* added = B3D_InstAlloc();
    B3D_InstAddToInst(added, record);
    std::vector<B3DInstance*> before = members(&record->children);
    ASSERT_EQ(before.size(), 3u);
    // The first child is one of the two glows. Its id is noted because the glow is freed by the
    // next change of body.
    int32_t glowId = before[0]->id;
    ASSERT_EQ(B3D_InstSetBody(record, 94), 1);
    EXPECT_EQ(members(&record->children), (std::vector<B3DInstance*> {added}));
    EXPECT_EQ(B3D_FindInst(glowId), nullptr);
}

TEST_F(InstancesTest, SetsTheBodysSoundBlockOnlyForALoadedBody)
{
    B3DBody* body = makeBody({95});
    B3DInstance* record = B3D_InstAlloc();
    B3D_InstSetBodyExtra(record, 12); // body -1
    EXPECT_EQ(record->soundNumber, -1);
    // Written straight into the field, as B3D_InstSetBody would refuse a number that is not
    // loaded.
    record->bodyNumber = 96; // a number whose body is not loaded
    B3D_InstSetBodyExtra(record, 12);
    EXPECT_EQ(record->soundNumber, -1);
    ASSERT_EQ(B3D_InstSetBody(record, 95), 1);
    // The size is changed on the record after it took its body, which shows that the minimum
    // distance below follows the record: 0x90000 is three times 0x30000.
    record->size = 0x30000;
    B3D_InstSetBodyExtra(record, 12);
    EXPECT_EQ(record->soundNumber, 12);
    // The number goes into the body as well as the record, so with a shared body the sound block
    // is common to the records that show it.
    EXPECT_EQ(body->soundNumber, 12);
    EXPECT_EQ(body->soundFlags, 1u);
    EXPECT_EQ(body->outsideConeAngle, 360);
    EXPECT_EQ(body->insideConeAngle, 360);
    EXPECT_EQ(body->coneOrientation[0], 0);
    EXPECT_EQ(body->coneOrientation[1], 0);
    EXPECT_EQ(body->coneOrientation[2], kFixedOne);
    EXPECT_EQ(body->soundWord1, 255);
    EXPECT_EQ(body->soundWord2, 255);
    EXPECT_EQ(body->minDistance, 0x90000);
    EXPECT_EQ(body->maxDistance, -1);
}

TEST_F(InstancesTest, FreeingAParentFreesEveryDescendant)
{
    B3DInstance* root = B3D_InstAlloc();
    // Ids are collected up front; after the free the four pointers dangle and must not be read.
    std::vector<int32_t> ids = {root->id};
    B3DInstance* child = B3D_InstAlloc();
    B3DInstance* light = B3D_LightAlloc();
    B3DInstance* grandchild = B3D_InstAlloc();
    B3D_InstAddToInst(child, root);
    B3D_InstAddToInst(light, root);
    B3D_InstAddToInst(grandchild, child);
    B3D_InstSetName(grandchild, "deep");
    for (B3DInstance* r : {child, light, grandchild})
        ids.push_back(r->id);
    B3DInstance* other = B3D_InstAlloc();
    B3D_InstFree(root);
    for (int32_t id : ids)
        EXPECT_EQ(B3D_FindInst(id), nullptr) << id;
    // Only the unrelated record is left, and it still stands in the unattached list.
    EXPECT_EQ(instanceCount(), 1u);
    EXPECT_EQ(members(&gB3DBase->unattached), (std::vector<B3DInstance*> {other}));
}

TEST_F(InstancesTest, FreeingALightWithLensFlaresFreesItsThirteenFlares)
{
    // The table names some bodies more than once, so a body is made only if it is not loaded yet.
    for (int32_t body : kLensFlareBodies)
        if (!B3D_FindLoadedBody(body))
            makeBody({body});
    B3DScene* scene = B3D_SceneAlloc();
    B3DInstance* light = B3D_LightAlloc();
    B3D_InstAddToScene(light, scene);
    B3D_AddLensFlare(light);
    B3DScene* flares = gB3DBase->flareCheckScene;
    ASSERT_NE(flares, nullptr);
    std::vector<B3DInstance*> inScene = members(&flares->instances);
    ASSERT_EQ(inScene.size(), 13u);
    // The flares are reachable in two ways: through the flare scene's instance list and through
    // the light's chain. The chain starts at attachedChain and goes on by each flare's chainLink.
    std::vector<int32_t> chain;
    for (B3DInstance* f = light->attachedChain; f; f = f->chainLink)
        chain.push_back(f->bodyNumber);
    EXPECT_EQ(chain, (std::vector<int32_t> {31, 90, 91, 132, 31, 94, 94, 94, 96, 96, 98, 224, 98}))
        << "the last made first";
    for (B3DInstance* f : inScene)
        EXPECT_STREQ(f->name, "Lensflare Body");
    uint32_t before = instanceCount();
    B3D_InstFree(light);
    // Fourteen records go: the light and its thirteen flares.
    EXPECT_EQ(instanceCount(), before - 14);
    EXPECT_TRUE(SYS_IsListEmpty(&flares->instances));
}

TEST_F(InstancesTest, AFlareFreedOnItsOwnLeavesItsLightsChain)
{
    B3DInstance* light = B3D_LightAlloc();
    B3D_AddLensFlare(light);
    // Taken from the middle of the chain, so the flare before it has to be linked to the one after
    // it.
    B3DInstance* third = light->attachedChain->chainLink->chainLink;
    int32_t thirdId = third->id;
    B3D_InstFree(third);
    int links = 0;
    for (B3DInstance* f = light->attachedChain; f; f = f->chainLink) {
        EXPECT_NE(f->id, thirdId);
        ++links;
    }
    // Thirteen less the freed one. A chain that still led through the freed flare would also break
    // the light's own free below.
    EXPECT_EQ(links, 12);
    B3D_InstFree(light);
    EXPECT_TRUE(SYS_IsListEmpty(&gB3DBase->flareCheckScene->instances));
}

TEST_F(InstancesTest, FreeingARecordWhoseJobHasAWaitingTaskAnswersItFirst)
{
    B3DInstance* parent = B3D_InstAlloc();
    B3DInstance* child = B3D_InstAlloc();
    B3D_InstAddToInst(child, parent);
    // Parent and child each have a task of their own waiting, so freeing the parent must answer
    // for the whole subtree, parent first.
    for (auto [record, handle] : {std::pair {parent, 31}, std::pair {child, 32}}) {
        record->job.flags = J3DJ_RUNNING | J3DJ_WAITING;
        record->job.waitingSlot = kRequesterSlot;
        record->job.waitingHandle = handle;
    }
    B3DInstance* idle = B3D_InstAlloc();
    // This job runs with a slot and a handle filled in but without the waiting flag, so handle 33
    // must get no reply.
    idle->job.flags = J3DJ_RUNNING;
    idle->job.waitingSlot = kRequesterSlot;
    idle->job.waitingHandle = 33;
    B3D_InstFree(parent);
    B3D_InstFree(idle);
    EXPECT_EQ(takeReplies(), (std::vector<Reply> {{31, 1}, {32, 1}}));
}

TEST_F(InstancesTest, AFreedRecordLeavesEveryTakeThatNamesIt)
{
    B3DInstance* actor = B3D_InstAlloc();
    B3DInstance* keep = B3D_InstAlloc();
    B3DInstance* camera = B3D_CameraAlloc();
    auto* take = static_cast<J3DTake*>(B3D_AllocCutMem(sizeof(J3DTake), MEMF_CLEAR));
    take->actorCount = 3;
    // The memory is cleared and slot 1 is left null, so the sweep also meets an empty actor slot.
    take->actors = static_cast<B3DInstance**>(B3D_AllocCutMem(3 * sizeof(B3DInstance*), MEMF_CLEAR));
    take->actors[0] = actor;
    take->actors[2] = keep;
    take->camera = camera;
    // Registers the take in the id table of takes. The test hands the take to no other function,
    // so the free has to find it from there.
    take->id = SYS_IdTableNewId(gB3DBase->takes, reinterpret_cast<intptr_t>(take));
    B3D_InstFree(actor);
    B3D_InstFree(camera);
    EXPECT_EQ(take->actors[0], nullptr);
    EXPECT_EQ(take->actors[2], keep);
    EXPECT_EQ(take->camera, nullptr);
}

TEST_F(InstancesTest, AFreedCameraLeavesItsScene)
{
    B3DScene* scene = B3D_SceneAlloc();
    B3DInstance* camera = B3D_CameraAlloc();
    B3D_CameraAddToScene(camera, scene);
    B3D_InstFree(camera);
    EXPECT_EQ(scene->camera, nullptr);
}

TEST_F(InstancesTest, FreedAnchorsOfTheRendererAndTheDustFieldAreForgotten)
{
    // Makes the flare probe that is freed a few lines below.
    B3D_EnsureFlareCheck();
    B3DInstance* light = B3D_LightAlloc();
    B3DInstance* other = B3D_LightAlloc();
    light->chainLink = other; // the renderer's flare list: light, then other
    gB3DBase->flareLights = light;
    B3D_InstFree(gB3DBase->flareProbe);
    EXPECT_EQ(gB3DBase->flareProbe, nullptr);
    // Freeing the head of the list moves the head on to its successor; freeing the last light
    // further down leaves the list null.
    B3D_InstFree(light);
    EXPECT_EQ(gB3DBase->flareLights, other);
    gDustSpotlight = other;
    gDustSlots[3].instance = B3D_InstAlloc();
    B3D_InstFree(other);
    B3D_InstFree(gDustSlots[3].instance);
    EXPECT_EQ(gB3DBase->flareLights, nullptr);
    EXPECT_EQ(gDustSpotlight, nullptr);
    EXPECT_EQ(gDustSlots[3].instance, nullptr);
}

TEST_F(InstancesTest, ACameraOrAnInstanceWithoutABodyIsNeverUploaded)
{
    makeBody({100});
    B3DScene* scene = B3D_SceneAlloc();
    // Enabled before the records are added, so that adding them is what uploads them.
    B3D_SceneEnable(scene);
    B3DInstance* empty = B3D_InstAlloc();
    B3DInstance* shown = B3D_InstAlloc();
    B3DInstance* camera = B3D_CameraAlloc();
    B3D_InstSetBody(shown, 100);
    B3D_InstAddToScene(empty, scene);
    B3D_InstAddToScene(shown, scene);
    B3D_CameraAddToScene(camera, scene);
    // With a valid body number the camera can be turned away only for being a camera, not for lack
    // of a body.
    camera->bodyNumber = 100;
    B3D_UploadInst(camera);
    EXPECT_FALSE(empty->flags & B3DF_UPLOADED);
    EXPECT_TRUE(shown->flags & B3DF_UPLOADED);
    EXPECT_FALSE(camera->flags & B3DF_UPLOADED);
    // Puts back the number a new camera has, since this one was written in without taking the
    // body.
    camera->bodyNumber = kNoBody;
}

TEST_F(InstancesTest, UploadsALightAsTheDeviceDescribesIt)
{
    B3DScene* scene = B3D_SceneAlloc();
    scene->deviceScale = 0.5f;
    B3D_SceneEnable(scene);
    struct Case {
        uint32_t kind;
        int32_t hardware;
        uint32_t type;
    };
    // Spot wins when both kind flags are set, and a light with neither is directional. The kind is
    // chosen the same way with and without a hardware device.
    const Case cases[] = {
        {B3DF_SPOT, 1, D3DLIGHT_SPOT},
        {B3DF_SPOT | B3DF_POINT, 1, D3DLIGHT_SPOT},
        {B3DF_POINT, 1, D3DLIGHT_POINT},
        {0, 1, D3DLIGHT_DIRECTIONAL},
        {B3DF_SPOT, 0, D3DLIGHT_SPOT},
        {0, 0, D3DLIGHT_DIRECTIONAL},
    };
    for (const Case& c : cases) {
        gD3DHardwareDevice = c.hardware;
        // The record of calls is emptied for each light, so the single calls counted below belong
        // to this case.
        recording_d3d_reset();
        B3DInstance* light = B3D_LightAlloc();
        light->flags |= c.kind;
        B3D_LightSetColor(light, 128, 64, 32);
        light->lightRange = 0x20000;
        light->lightAttenuation[0] = 0x8000;
        light->lightAttenuation[1] = kFixedOne;
        light->lightAttenuation[2] = 0x4000;
        B3D_InstAddToScene(light, scene);
        ASSERT_TRUE(light->flags & B3DF_UPLOADED);
        ASSERT_NE(light->deviceLight, nullptr);
        std::vector<D3DRecord> set = calls(D3DCall::SetLight);
        ASSERT_EQ(set.size(), 1u);
        const D3DLightDesc& d = set[0].light;
        EXPECT_EQ(d.type, c.type) << "kind " << c.kind;
        // With hardware the light's own values are used: color over 256 (128 becomes 0.5, 64
        // becomes 0.25), attenuation from 16.16 (0x8000 becomes 0.5) and range times the scene's
        // device scale (131072 * 0.5 = 65536).
        if (c.hardware) {
            EXPECT_EQ(d.size, kD3DLight2Size);
            EXPECT_EQ(d.flags, D3DLIGHT_ACTIVE);
            EXPECT_FLOAT_EQ(d.color.r, 0.5f);
            EXPECT_FLOAT_EQ(d.color.g, 0.25f);
            EXPECT_FLOAT_EQ(d.color.b, 0.125f);
            EXPECT_FLOAT_EQ(d.range, 0x20000 * 0.5f);
            EXPECT_FLOAT_EQ(d.attenuation0, 0.5f);
            EXPECT_FLOAT_EQ(d.attenuation1, 1.0f);
            EXPECT_FLOAT_EQ(d.attenuation2, 0.25f);
        } else {
            // Without hardware the light is grey, at the mean of the three components: 128 + 64 +
            // 32 = 224, over 3 and over 256 gives about 0.29. Range and attenuation are fixed, so
            // the record's own values do not count.
            EXPECT_EQ(d.size, kD3DLightSize);
            EXPECT_FLOAT_EQ(d.color.r, 224.0f / 256.0f / 3.0f);
            EXPECT_FLOAT_EQ(d.color.g, d.color.r);
            // The square root of the largest float, a range whose square still fits a float.
            EXPECT_FLOAT_EQ(d.range, std::sqrt(3.4028234663852886e38f));
            EXPECT_FLOAT_EQ(d.attenuation0, 1.0f);
            EXPECT_FLOAT_EQ(d.attenuation2, 1.0f);
        }
        EXPECT_FLOAT_EQ(d.color.a, 1.0f);
        if (c.type == D3DLIGHT_SPOT) {
            EXPECT_FLOAT_EQ(d.theta, 0.5233f);
            EXPECT_FLOAT_EQ(d.phi, 1.57f);
            EXPECT_FLOAT_EQ(d.falloff, 1.0f);
        } else {
            EXPECT_EQ(d.theta, 0.0f);
        }
        std::vector<D3DRecord> added = calls(D3DCall::AddLight);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].object, scene->viewport);
        EXPECT_EQ(added[0].other, light->deviceLight->light);
        // Freeing the record must take the light off the viewport and release the device object,
        // once each.
        B3D_InstFree(light);
        EXPECT_EQ(count(D3DCall::DeleteLight), 1u);
        EXPECT_EQ(count(D3DCall::ReleaseLight), 1u);
    }
    EXPECT_TRUE(scene->viewport->lights.empty());
}

TEST_F(InstancesTest, ALightTheDeviceRefusesStaysUnuploadedAndIsTriedAgain)
{
    B3DScene* scene = B3D_SceneAlloc();
    B3DInstance* light = B3D_LightAlloc();
    B3D_InstAddToScene(light, scene);
    // The three steps of an upload are refused in turn. The later the step, the more has to be
    // undone.
    for (D3DCall refused : {D3DCall::CreateLight, D3DCall::SetLight, D3DCall::AddLight}) {
        recording_d3d_reset();
        recording_d3d_fail(refused);
        B3D_SceneEnable(scene);
        EXPECT_FALSE(light->flags & B3DF_UPLOADED) << recording_d3d_name(refused);
        EXPECT_EQ(light->deviceLight, nullptr);
        // A refused CreateLight is recorded as a call but yields no object, so creations exceed
        // releases by one. For the other two the light was created and must be released again.
        EXPECT_EQ(
            count(D3DCall::CreateLight), count(D3DCall::ReleaseLight) + (refused == D3DCall::CreateLight))
            << "nothing left behind after " << recording_d3d_name(refused);
        // Disabling the scene makes the next B3D_SceneEnable a fresh attempt at the same light.
        B3D_SceneDisable(scene);
    }
    B3D_SceneEnable(scene);
    EXPECT_TRUE(light->flags & B3DF_UPLOADED);
}

TEST_F(InstancesTest, ReleasingAnInstanceStopsItsPositionalSound)
{
    stops.clear();
    gEngine3DHooks.stopInstanceSound = record_stop;
    makeBody({101});
    B3DScene* scene = B3D_SceneAlloc();
    B3D_SceneEnable(scene);
    struct Case {
        uint32_t flags;
        int32_t sound;
        int32_t channel;
        bool stops;
    };
    // A stop needs three things: the playing flag, a sound number other than 0 and a channel other
    // than -1. Channel 0 is a real channel and is stopped.
    const Case cases[] = {
        {B3DF_SOUND_PLAYING, 12, 0, true},
        {B3DF_SOUND_PLAYING, 12, -1, false},
        {B3DF_SOUND_PLAYING, 0, 3, false},
        {0, 12, 3, false},
        {B3DF_SOUND_PLAYING, 12, 31, true},
    };
    for (const Case& c : cases) {
        stops.clear();
        B3DInstance* record = B3D_InstAlloc();
        B3D_InstSetBody(record, 101);
        B3D_InstAddToScene(record, scene);
        ASSERT_TRUE(record->flags & B3DF_UPLOADED);
        record->flags |= c.flags;
        // Set after the body, because taking a body overwrites the record's sound number.
        record->soundNumber = c.sound;
        record->soundChannel = c.channel;
        B3D_InstDeleteFromScene(record, scene);
        EXPECT_EQ(stops.size(), c.stops ? 1u : 0u) << c.sound << " on " << c.channel;
        if (c.stops) {
            EXPECT_EQ(stops[0], (SoundStop {c.sound, c.channel}));
        }
        // The channel is reset in every case, even where no stop was sent.
        EXPECT_EQ(record->soundChannel, -1);
        EXPECT_FALSE(record->flags & (B3DF_SOUND_PLAYING | B3DF_UPLOADED));
    }
}

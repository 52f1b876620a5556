// The material table: its built-in rows, the colour search of body materials, the release of counted
// entries and the Direct3D material of a slot.
#include "engine3d/materials.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine3d/body_records.h"
#include "engine3d/texture_cache.h"
#include "engine3d/texture_slots.h"
#include "tests/engine3d/engine3d_fixture.h"

namespace {

// The table comes back as built in after every test.
class MaterialTable : public ::testing::Test {
protected:
    // The whole table is assigned back by value, so a test may overwrite any row of gMaterials
    // without changing what the next test sees.
    void TearDown() override { gMaterials = kBuiltInMaterials; }
};

struct Colours {
    int16_t ambient[3], diffuse[3], specular[3];
};

// Words not set here stay zero, so the description names no reference textures unless a test adds
// them. The transparency is a percentage, while the table keeps an opacity out of 256: 50 here
// answers to 128 there.
BodyMaterialDesc description(uint16_t texture, const Colours& c, int16_t transparency = 0)
{
    BodyMaterialDesc d {};
    d.words[kMaterialTextureWord] = static_cast<int16_t>(texture);
    for (int k = 0; k < 3; ++k) {
        d.words[kMaterialAmbientWord + k] = c.ambient[k];
        d.words[kMaterialDiffuseWord + k] = c.diffuse[k];
        d.words[kMaterialSpecularWord + k] = c.specular[k];
    }
    d.words[kMaterialTransparencyWord] = transparency;
    return d;
}

Colours colours_of(const R3DMaterial& m)
{
    Colours c {};
    for (int k = 0; k < 3; ++k) {
        c.ambient[k] = m.ambient[k];
        c.diffuse[k] = m.diffuse[k];
        c.specular[k] = m.specular[k];
    }
    return c;
}

bool same(const R3DMaterial& a, const R3DMaterial& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST_F(MaterialTable, TheGivenRowsStandAsTheyAre)
{
    struct Row {
        int index;
        Colours c;
        int16_t texture, transparency, alpha, flags, blank, reference1, parameter1;
    };
    // Transparency and alpha are separate columns: rows 61 and 280 carry the same opacity in both,
    // while the alpha textures 69 and 160 have -1 as transparency and their opacity, 160 and 192,
    // in alpha alone.
    const Row rows[] = {
        {0, {{16, 16, 16}, {0, 0, 0}, {76, 76, 76}}, 0, 256, 256, 0, 0, 0, 0},
        {1, {{16, 16, 16}, {68, 255, 68}, {0, 0, 0}}, 0, 256, 256, 0, 0, 0, 0},
        {20, {{37, 37, 53}, {34, 34, 34}, {255, 255, 255}}, 0, 256, 256, 0, 0, 69, 50},
        {23, {{16, 16, 16}, {255, 255, 255}, {76, 76, 76}}, 23, 256, 256, 0, 0, 0, 0},
        {61, {{kSelfLit, kSelfLit, kSelfLit}, {0, 0, 0}, {0, 0, 0}}, 61, 160, 160, 0x103, 256, 0, 0},
        {69, {{kSelfLit, kSelfLit, kSelfLit}, {0, 0, 0}, {0, 0, 0}}, 69, -1, 160, 0x2, 0, 0, 0},
        {160, {{16, 16, 16}, {255, 255, 255}, {0, 0, 0}}, 160, -1, 192, 0x3, 0, 0, 0},
        {280, {{128, 128, 128}, {128, 128, 255}, {0, 0, 0}}, 0, 128, 128, 0x2, 0, 0, 0},
    };
    for (const Row& r : rows) {
        const R3DMaterial& m = kBuiltInMaterials[r.index];
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(m.ambient[k], r.c.ambient[k]) << r.index;
            EXPECT_EQ(m.diffuse[k], r.c.diffuse[k]) << r.index;
            EXPECT_EQ(m.specular[k], r.c.specular[k]) << r.index;
        }
        EXPECT_EQ(m.texture, r.texture) << r.index;
        EXPECT_EQ(m.transparency, r.transparency) << r.index;
        EXPECT_EQ(m.alpha, r.alpha) << r.index;
        EXPECT_EQ(m.flags, r.flags) << r.index;
        EXPECT_EQ(m.blankWidth, r.blank) << r.index;
        EXPECT_EQ(m.blankHeight, r.blank) << r.index;
        EXPECT_EQ(m.reference1, r.reference1) << r.index;
        EXPECT_EQ(m.reference1Parameter, r.parameter1) << r.index;
        EXPECT_EQ(m.reference2, 0) << r.index;
    }
}

TEST_F(MaterialTable, EntriesFollowTheKindsOfTheTable)
{
    int alphaTextures = 0;
    for (int i = 0; i < kMaterialEntries; ++i) {
        const R3DMaterial& m = kBuiltInMaterials[i];
        // Inside this range an entry's texture number is its own index, outside it 0. The search
        // tests below build on the same bounds, so moving one means changing their cases too.
        const bool textured = i >= 23 && i <= 249;
        EXPECT_EQ(m.texture, textured ? i : 0) << i;
        EXPECT_EQ(m.useCount, kBuiltInEntry) << i;
        EXPECT_EQ(m.reserved, 0) << i;
        EXPECT_EQ(m.reference2, 0) << i;
        EXPECT_EQ(m.reference2Parameter, 0) << i;
        EXPECT_EQ(m.flags & R3DMF_COMPANION, 0) << i; // the mesh builder's own bit
        if (R3D_IsAlphaMaterial(m)) {
            ++alphaTextures;
            EXPECT_TRUE(textured) << i;
            EXPECT_GT(m.alpha, 0) << i;
        } else {
            EXPECT_TRUE(m.transparency == kOpaque || m.transparency == 160 || m.transparency == 128
                || m.transparency == 48 || m.transparency == 16)
                << i;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(m.diffuse[k] >= 0 && m.diffuse[k] <= 255) << i;
            EXPECT_TRUE(m.specular[k] >= 0 && m.specular[k] <= 255) << i;
            EXPECT_TRUE((m.ambient[k] >= 0 && m.ambient[k] <= 255) || m.ambient[k] == kSelfLit) << i;
        }
    }
    EXPECT_EQ(alphaTextures, 100);
    // The animation frames are all textured, the override materials untextured and see-through.
    for (int i = 73; i <= 150; ++i)
        EXPECT_EQ(kBuiltInMaterials[i].texture, i);
    for (int i = 277; i <= 280; ++i) {
        EXPECT_EQ(kBuiltInMaterials[i].texture, 0) << i;
        EXPECT_LT(kBuiltInMaterials[i].transparency, kOpaque) << i;
    }
}

TEST_F(MaterialTable, TheBlanksAreDrawableAndFitTheirCacheClasses)
{
    struct Case {
        int index;
        int16_t size; // 0: no blank
        int32_t cacheClass;
    };
    const Case cases[] = {{60, 0, 0}, {61, 256, 1}, {62, 128, 4}, {66, 128, 4}, {67, 0, 0}, {235, 0, 0},
        {236, 256, 1}, {237, 0, 0}};
    int32_t perClass[kCachePages] = {};
    for (const Case& c : cases) {
        const R3DMaterial& m = kBuiltInMaterials[c.index];
        EXPECT_EQ(m.blankWidth, c.size) << c.index;
        EXPECT_EQ(m.blankHeight, c.size) << c.index;
        if (!c.size)
            continue;
        EXPECT_EQ(m.flags, 0x103) << c.index;
        EXPECT_FALSE(R3D_IsAlphaMaterial(m)) << c.index;
        EXPECT_EQ(R3D_CacheClass(c.size, c.size, R3D_SlotCacheKind(c.index)), c.cacheClass) << c.index;
    }
    // Sorts the blanks of the whole table into their cache classes. The counts must equal
    // mostEntries exactly, so a blank added to class 1 or 4 needs the same change in
    // gCacheClasses.
    for (int i = 0; i < kMaterialEntries; ++i)
        if (kBuiltInMaterials[i].blankWidth)
            ++perClass[R3D_CacheClass(
                kBuiltInMaterials[i].blankWidth, kBuiltInMaterials[i].blankHeight, R3D_SlotCacheKind(i))];
    EXPECT_EQ(perClass[1], gCacheClasses[1].mostEntries);
    EXPECT_EQ(perClass[4], gCacheClasses[4].mostEntries);
}

TEST_F(MaterialTable, ReferencesNameTexturedEntriesWithoutReferencesOfTheirOwn)
{
    std::set<int> referenced;
    for (int i = 0; i < kMaterialEntries; ++i) {
        const int16_t r = kBuiltInMaterials[i].reference1;
        if (!r)
            continue;
        ASSERT_TRUE(r > 0 && r < kMaterialEntries) << i;
        EXPECT_NE(kBuiltInMaterials[r].texture, 0) << i;
        EXPECT_EQ(kBuiltInMaterials[r].reference1, 0) << i; // so no chain can come back
        EXPECT_EQ(kBuiltInMaterials[i].reference1Parameter, 50) << i;
        referenced.insert(r);
    }
    EXPECT_EQ(referenced.count(69), 1u);
}

TEST_F(MaterialTable, AnEntrysOwnColoursScoreZeroForIt)
{
    for (int i : {0, 1, 3, 20, 23, 61, 69, 160, 249, 250, 276, 280}) {
        const R3DMaterial& m = kBuiltInMaterials[i];
        // Turns the opacity back into the percentage a body gives. Entry 280 has 128, so (256 -
        // 128) * 100 / 256 = 50. For entry 61 with 160 the division cuts 37.5 to 37, so the
        // opacity does not come back exactly and the entry has to win all the same.
        const int16_t transparency = m.transparency == kOpaque || m.transparency == kAlphaTexture
            ? 0
            : (256 - m.transparency) * 100 / 256;
        BodyMaterialDesc d = description(static_cast<uint16_t>(m.texture), colours_of(m), transparency);
        // Alpha textures have only their own texture number to go by.
        EXPECT_EQ(R3D_FindMaterial(&d), i) << i;
    }
}

TEST_F(MaterialTable, ADescriptionOfATextureOutsideTheTableGetsEntryZero)
{
    const Colours white = {{16, 16, 16}, {255, 255, 255}, {76, 76, 76}};
    struct Case {
        uint16_t texture;
        int32_t entry;
    };
    // Both ends of the textured range, 23 and 249, with a neighbour outside each. 22 and 250 are
    // rows of the table but hold no texture, so they too fall to entry 0.
    const Case cases[]
        = {{22, 0}, {23, 23}, {24, 24}, {248, 248}, {249, 249}, {250, 0}, {281, 0}, {0xFFFF, 0}};
    for (const Case& c : cases) {
        BodyMaterialDesc d = description(c.texture, white);
        EXPECT_EQ(R3D_FindMaterial(&d), c.entry) << c.texture;
    }
}

TEST_F(MaterialTable, TheTransparencyGivesTheOpacityAndMarksTheDescription)
{
    // Entry 280's colours: the opacity alone tells it from the opaque colours.
    const Colours c = colours_of(kBuiltInMaterials[280]);
    struct Case {
        int16_t transparency;
        bool marked;
    };
    const Case cases[]
        = {{-1, true}, {0, false}, {1, true}, {50, true}, {99, true}, {100, true}, {101, true}};
    for (const Case& k : cases) {
        // A fresh description for each case, because the search writes the flag into the one it is
        // given.
        BodyMaterialDesc d = description(0, c, k.transparency);
        R3D_FindMaterial(&d);
        EXPECT_EQ((d.words[kMaterialFlagsWord] & BMDF_TRANSPARENT) != 0, k.marked) << k.transparency;
    }
    // Transparency 50 is opacity 128, entry 280's own; 1 is 253, nearer to the opaque entries.
    BodyMaterialDesc half = description(0, c, 50);
    EXPECT_EQ(R3D_FindMaterial(&half), 280);
    // Row 279 becomes row 280 in all but its opacity, so from here on the opacity alone decides
    // between the two.
    gMaterials[279] = kBuiltInMaterials[280];
    gMaterials[279].transparency = 253;
    BodyMaterialDesc one = description(0, c, 1);
    EXPECT_EQ(R3D_FindMaterial(&one), 279);
    BodyMaterialDesc none = description(0, c, 0);
    EXPECT_EQ(R3D_FindMaterial(&none), 279); // 256 lies 3 from 253 and 128 from 128
}

TEST_F(MaterialTable, EqualScoresGoToTheLowestIndex)
{
    // Rows 2, 5 and 9 are now identical and the description fits all three. The answer 2 shows
    // that a later equal score does not replace an earlier one, so the order of rows matters.
    gMaterials[9] = kBuiltInMaterials[5];
    gMaterials[2] = kBuiltInMaterials[5];
    BodyMaterialDesc d = description(0, colours_of(kBuiltInMaterials[5]));
    EXPECT_EQ(R3D_FindMaterial(&d), 2);
}

TEST_F(MaterialTable, ReferenceTexturesNarrowTheCandidates)
{
    const Colours grey = colours_of(kBuiltInMaterials[3]);
    struct Case {
        uint16_t texture, reference1, reference2;
        int32_t entry;
    };
    // Entry 0 is also the answer when no row is left as a candidate, so a caller cannot tell that
    // from a real match with entry 0. The second case shows references coming before colours: the
    // grey is entry 3's own, yet entry 20 is chosen for its overlay 69.
    const Case cases[] = {
        {0, 0, 0, 3}, // the nearest colour
        {0, 69, 0, 20}, // only entry 20 overlays texture 69
        {0, 68, 0, 0}, // no untextured entry overlays 68
        {0, 70, 0, 0}, {29, 67, 0, 29}, {29, 68, 0, 0}, {0, 69, 69, 0}, // no entry has a second reference
    };
    for (const Case& c : cases) {
        BodyMaterialDesc d = description(c.texture, grey);
        d.words[kMaterialReference1Word] = static_cast<int16_t>(c.reference1);
        d.words[kMaterialReference2Word] = static_cast<int16_t>(c.reference2);
        EXPECT_EQ(R3D_FindMaterial(&d), c.entry) << c.texture << " " << c.reference1 << " " << c.reference2;
    }
}

TEST_F(MaterialTable, GreyScoresBesideRedOnlyByItsSaturation)
{
    // Pure grey has hue 1 (raw); against pure red (hue 0) the hue term is 1 / 180, nothing.
    gMaterials[2] = kBuiltInMaterials[2];
    // Entry 2 becomes pure red and entry 4 white, with all else equal. Their HSV values are the
    // same and their hues differ by next to nothing, so without the saturation they would tie and
    // the lower index 2 would win. The answer 4 therefore shows that saturation is scored.
    for (int k = 0; k < 3; ++k)
        gMaterials[2].diffuse[k] = k == 0 ? 255 : 0;
    gMaterials[4] = gMaterials[2];
    for (int k = 0; k < 3; ++k)
        gMaterials[4].diffuse[k] = 255;
    Colours grey = colours_of(gMaterials[2]);
    for (int16_t& v : grey.diffuse)
        v = 255;
    BodyMaterialDesc d = description(0, grey);
    EXPECT_EQ(R3D_FindMaterial(&d), 4);
    Fixed hsv[3];
    const Fixed white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    R3D_RgbToHsv(white, hsv);
    EXPECT_EQ(hsv[0], 1);
    EXPECT_EQ(hsv[1], 0);
}

TEST_F(MaterialTable, ReleasingABuiltInEntryChangesNothing)
{
    // Built-in entries carry kBuiltInEntry as their use count instead of a number of users, and a
    // release must leave even that field as it is.
    for (int i : {0, 20, 69, 280}) {
        R3D_ReleaseMaterial(i);
        EXPECT_TRUE(same(gMaterials[i], kBuiltInMaterials[i])) << i;
    }
    EXPECT_TRUE(same(gMaterials[69], kBuiltInMaterials[69])); // 20's reference
    for (int i : {-1, kMaterialEntries})
        R3D_ReleaseMaterial(i); // nothing outside the table
}

TEST_F(MaterialTable, ACountedEntryIsClearedAtItsLastUseWithItsReferences)
{
    // Two uses of 250, one of 251. The first release takes 250 from 2 to 1 and its reference from
    // 1 to 0: a reference loses its use even at a release that leaves the entry naming it in use.
    gMaterials[250].useCount = 2;
    gMaterials[250].reference1 = 251;
    gMaterials[251].useCount = 1;
    R3D_ReleaseMaterial(250);
    EXPECT_EQ(gMaterials[250].useCount, 1);
    EXPECT_EQ(gMaterials[251].useCount, 0);
    EXPECT_EQ(gMaterials[251].texture, 0);
    EXPECT_EQ(gMaterials[251].diffuse[0], 0); // cleared whole
    R3D_ReleaseMaterial(250);
    EXPECT_TRUE(same(gMaterials[250], R3DMaterial {}));
    // Counted entries that name each other end the walk.
    gMaterials[252].useCount = 5;
    // 252 names 253 and 253 names 252, so a walk that followed references without a limit would
    // never return. The check afterwards leaves the exact count open and asks only that it is not
    // negative.
    gMaterials[252].reference1 = 253;
    gMaterials[253].useCount = 5;
    gMaterials[253].reference2 = 252;
    R3D_ReleaseMaterial(252);
    EXPECT_GE(gMaterials[252].useCount, 0);
    // The release of all textures clears what is still counted.
    gMaterials[254].useCount = 3;
    // Three uses are left, so a single release would not clear the entry; this call clears it
    // whatever its count and leaves built-in rows alone.
    R3D_ClearCountedMaterials();
    EXPECT_TRUE(same(gMaterials[254], R3DMaterial {}));
    EXPECT_TRUE(same(gMaterials[0], kBuiltInMaterials[0]));
}

namespace {
// For tests that need a device, since a slot's block holds a Direct3D material. gMaterials is not
// assigned back in TearDown as it is in MaterialTable, so a test that changes a row restores the
// table itself.
class SlotMaterials : public Engine3DTest {
protected:
    void SetUp() override
    {
        Engine3DTest::SetUp();
        R3D_ClearTextureSlots();
    }
    void TearDown() override
    {
        R3D_FreeTextures();
        gD3DHardwareDevice = 1;
        Engine3DTest::TearDown();
    }
    // Makes the slot's block at the first call, uses the same one again later, and answers a copy
    // of the description. A test can thus change the row, call again and compare both results.
    D3DMaterialDesc setUp(int32_t slot)
    {
        R3DMaterialBlock*& block = gTextureSlots[slot].materialBlock;
        if (!block) {
            // Cleared memory starts the handle at 0, so the non-zero handle checked below must
            // have been filled in since.
            block = static_cast<R3DMaterialBlock*>(SYS_AllocMem(sizeof(R3DMaterialBlock), MEMF_CLEAR));
            EXPECT_EQ(gD3D->createMaterial(device_, &block->material), DD_OK);
        }
        EXPECT_EQ(R3D_SetupSlotMaterial(slot), 1);
        EXPECT_NE(block->handle, 0u);
        return block->desc;
    }
};
} // namespace

TEST_F(SlotMaterials, ColoursAreWordsOverTwoHundredFiftySix)
{
    const D3DMaterialDesc d = setUp(20);
    EXPECT_EQ(d.size, kD3DMaterialSize);
    EXPECT_FLOAT_EQ(d.ambient.r, 37 / 256.0f);
    EXPECT_FLOAT_EQ(d.ambient.b, 53 / 256.0f);
    EXPECT_FLOAT_EQ(d.diffuse.g, 34 / 256.0f);
    EXPECT_FLOAT_EQ(d.specular.r, 255 / 256.0f);
    EXPECT_FLOAT_EQ(d.diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(d.ambient.a, 1.0f);
    EXPECT_FLOAT_EQ(d.specular.a, 1.0f);
    // Entry 20 has a specular of 255 in all three channels: their sum 765 over 3 * 256 = 768,
    // times 100, is about 99.6.
    EXPECT_FLOAT_EQ(d.power, 765 / 768.0f * 100.0f); // from the specular colour
    EXPECT_FLOAT_EQ(d.emissive.r, 0.0f);
    EXPECT_EQ(d.rampSize, 16u);
}

TEST_F(SlotMaterials, TransparencyAndAlphaGiveTheDiffuseAndAmbientAlpha)
{
    struct Case {
        int32_t slot;
        float alpha;
    };
    // 69 and 160 have -1 as transparency, so their opacity comes from the alpha field: 160 / 256 =
    // 0.625 and 192 / 256 = 0.75. Entry 23 is opaque at 256 and gives 1.
    const Case cases[] = {{23, 1.0f}, {69, 160 / 256.0f}, {160, 192 / 256.0f}, {230, 160 / 256.0f},
        {253, 16 / 256.0f}, {280, 128 / 256.0f}};
    for (const Case& c : cases) {
        const D3DMaterialDesc d = setUp(c.slot);
        EXPECT_FLOAT_EQ(d.diffuse.a, c.alpha) << c.slot;
        EXPECT_FLOAT_EQ(d.ambient.a, c.alpha) << c.slot;
        EXPECT_FLOAT_EQ(d.specular.a, 1.0f) << c.slot;
    }
}

TEST_F(SlotMaterials, EmissionIsAShareOfTheDiffuseColour)
{
    // The emissive field is a percentage of the diffuse colour: 100 repeats it, 255 / 256 in red
    // and 40 / 256 in green, and 50 halves it.
    const D3DMaterialDesc lamp = setUp(255); // red lamp, factor 100
    EXPECT_FLOAT_EQ(lamp.emissive.r, 255 / 256.0f);
    EXPECT_FLOAT_EQ(lamp.emissive.g, 40 / 256.0f);
    EXPECT_FLOAT_EQ(lamp.emissive.a, 0.0f);
    gMaterials[255].emissive = 50;
    gMaterials[255].power = 7;
    // The slot keeps its block, so this shows a second setup computing the description afresh from
    // the changed row. The row's power of 7 is taken as it stands.
    const D3DMaterialDesc half = setUp(255);
    EXPECT_FLOAT_EQ(half.emissive.r, 255 / 256.0f * 0.5f);
    EXPECT_FLOAT_EQ(half.power, 7.0f);
    gMaterials = kBuiltInMaterials;
}

TEST_F(SlotMaterials, AnEmulationDeviceTakesTheDiffuseColourForAmbient)
{
    gD3DHardwareDevice = 0;
    // Entry 20's own ambient is 37, 37, 53 and its diffuse 34 throughout, so 34 in blue shows the
    // diffuse colour in its place.
    const D3DMaterialDesc d = setUp(20);
    EXPECT_FLOAT_EQ(d.ambient.r, 34 / 256.0f);
    EXPECT_FLOAT_EQ(d.ambient.b, 34 / 256.0f);
}

TEST_F(SlotMaterials, ASlotWithoutAMaterialIsRefused)
{
    // Called directly, because setUp would make the block whose absence is tested: slot 20 is in
    // the table but has none after R3D_ClearTextureSlots. The other two indices lie just outside
    // the table.
    EXPECT_EQ(R3D_SetupSlotMaterial(20), 0);
    EXPECT_EQ(R3D_SetupSlotMaterial(-1), 0);
    EXPECT_EQ(R3D_SetupSlotMaterial(kMaterialEntries), 0);
}

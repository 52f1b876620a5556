// The galaxy map: its instances follow the rows of the map cut, the script's "GetMapSectorState" chooses
// the sectors and their looks, and the map camera stands between two sectors.
#include <gtest/gtest.h>

#include <string>

#include "tests/world/world_fixture.h"
#include "tools/scasm/assembler.h"

namespace {
// Global 0 counts the questions, global 1 is every sector's state. The handler also tries to clear and
// build the map while it is being asked, which the map refuses.
const char* kMapScript = R"(
.global calls = 0
.global state = 0
.object 2100
    .func GetMapSectorState(c, r)
        load @calls
        push 1
        add
        store @calls
        lib "SA_ClearGalaxyMap"
        lib "SA_BuildGalaxyMap", 0, 0, 0, 0, 0, 0
        return @state
    .endf
.endobj
)";

// Sectors (3, 4) at the origin and (4, 4) at (10, 20, 30), the links between them, the label of (3, 4).
std::string map_cut()
{
    // Builds a row with a single key at time 0, so whatever follows it stands still at the given
    // position.
    auto still = [](int32_t id, const char* at) {
        return "P 1; B " + std::to_string(id) + "; { 0; " + at + "; 0;0;0; 0; -1; }\n";
    };
    // The ids are built from sector coordinates counted from 1: (3, 4) gives 4 * 100 + 5 = 405 and
    // (4, 4) gives 505. A link puts two of them together, 405 and 0505 making 4050505, and a label
    // adds 10000, giving 10405. Positions are in 65536ths, so 655360 is 10.0.
    return "VER:2;\n" + still(405, "0;0;0") + still(505, "655360;1310720;1966080") + still(4050505, "0;0;0")
        + still(5050405, "0;0;0") + still(10405, "0;0;0");
}

// Supplies what a map build draws on: a script that answers for the sectors, a galaxy base for the
// gates, a scene with a camera, and the bodies. The map cut is left out on purpose and each test
// writes it when it needs one, so that a build without it can be tried too.
class GalaxyMap : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Any program already loaded is dropped first, so that the map script becomes the one that
        // is asked.
        SE_FreeProgram();
        const scasm::Assembly assembly = scasm::assemble(kMapScript);
        ASSERT_TRUE(assembly.ok()) << assembly.messages();
        folder_.write("L/003.obj", assembly.program);
        folder_.write("L/003.pch", assembly.stackFile);
        ASSERT_EQ(SE_LoadProgram(3), 1);
        // Opened here just when none exists; ownGalaxy_ remembers that, so TearDown closes no base
        // that somebody else opened.
        if (!gGalaxyBase) {
            ASSERT_NE(GS_OpenGalaxyBase(), nullptr);
            ownGalaxy_ = true;
        }
        slots_.scenes[SCENE_COMP2] = B3D_SceneAlloc();
        camera_ = B3D_CameraAlloc();
        B3D_CameraAddToScene(camera_, slots_.scenes[SCENE_COMP2]);
        gSceneSlots = &slots_;
        // The last argument gives the sector body three detail groups, on which the test of states
        // and looks depends.
        makeBody(kMapSectorBody, 0, {}, 3);
        makeBody(kMapLinkBody);
        makeBody(601);
    }
    // The map is cleared while its scene still exists, and the global pointer to the slots is
    // reset before the scene is freed, so that it never leads to a freed scene.
    void TearDown() override
    {
        SA_ClearGalaxyMap();
        J3D_ReleaseAllCuts();
        gSceneSlots = nullptr;
        B3D_SceneFree(slots_.scenes[SCENE_COMP2]);
        if (ownGalaxy_)
            GS_CloseGalaxyBase();
        WorldTest::TearDown();
    }
    void writeMapCut() { folder_.write("cut/00749.bod", map_cut()); }
    // These refer straight to the script's globals, so a test can read the number of questions and
    // change the answer between two builds.
    static int32_t& calls() { return gStoryBase->globals[0]; }
    static int32_t& state() { return gStoryBase->globals[1]; }
    int32_t builtCount() const
    {
        int32_t n = 0;
        for (auto& column : gMapSectorInst)
            for (B3DInstance* inst : column)
                n += inst != nullptr;
        return n;
    }

    SceneSlots slots_ {};
    B3DInstance* camera_ = nullptr;
    bool ownGalaxy_ = false;
};
} // namespace

TEST_F(GalaxyMap, TheMapShowsTheSectorsLinksAndLabelsTheCutHasRowsFor)
{
    writeMapCut();
    ASSERT_TRUE(GS_AddGate(3, 4, GSD_COLUMN_RIGHT)); // gate bit 8
    ASSERT_TRUE(GS_AddGate(4, 4, GSD_COLUMN_LEFT)); // gate bit 4
    state() = 1;
    // The arguments are the first sector, the second sector, the camera's share of the way between
    // them, and its offset on z.
    SA_BuildGalaxyMap(3, 4, 4, 4, 0, 0x10000);
    EXPECT_EQ(gGalaxyMapBuilt, 1);
    // The grid has 20 * 10 = 200 sectors, and the two that got an instance are asked about again
    // for their look.
    EXPECT_EQ(calls(), 200 + 2) << "every sector, then each sector instance once more";
    ASSERT_NE(gMapSectorInst[3][4], nullptr);
    ASSERT_NE(gMapSectorInst[4][4], nullptr);
    EXPECT_EQ(builtCount(), 2);
    EXPECT_STREQ(gMapSectorInst[3][4]->name, "Sector 3-4");
    EXPECT_EQ(gMapSectorInst[3][4]->bodyNumber, kMapSectorBody);
    EXPECT_EQ(gMapSectorInst[4][4]->position[0], 655360);
    EXPECT_EQ(gMapSectorInst[3][4]->scene, slots_.scenes[SCENE_COMP2]);
    // Slot 3 holds the link to the next column and slot 1 the one back. The slots do not follow
    // the gate directions: the gate to the left is bit 4, which is 1 << 2.
    ASSERT_NE(gMapLinkInst[3][4][3], nullptr);
    ASSERT_NE(gMapLinkInst[4][4][1], nullptr);
    EXPECT_STREQ(gMapLinkInst[3][4][3]->name, "Connect 3-4 -> 4-4");
    EXPECT_STREQ(gMapLinkInst[4][4][1]->name, "Connect 4-4 -> 3-4");
    EXPECT_EQ(gMapLinkInst[3][4][3]->bodyNumber, kMapLinkBody);
    for (int k : {0, 1, 2})
        EXPECT_EQ(gMapLinkInst[3][4][k], nullptr) << k;
    // The label has a row but no text: a blank, and the script error.
    ASSERT_NE(gMapLabelInst[3][4], nullptr);
    EXPECT_STREQ(gMapLabelInst[3][4]->name, " ");
    EXPECT_EQ(gMapLabelInst[3][4]->size, kMapLabelSize);
    EXPECT_EQ(gMapLabelInst[4][4], nullptr);
    EXPECT_TRUE(scriptError());
    // State 1 shows detail group 0; the camera stands at the first sector, z less the offset.
    EXPECT_NE(gMapSectorInst[3][4]->flags & B3DF_DETAIL_FIXED, 0u);
    EXPECT_EQ(gMapSectorInst[3][4]->detailLevel, 0);
    EXPECT_EQ(camera_->position[2], -0x10000);
    EXPECT_EQ(camera_->position[0], 0);
    EXPECT_EQ(camera_->rotation[0], kFixedOne);
}

TEST_F(GalaxyMap, TheCameraStandsTOfTheWayFromTheFirstSectorToTheSecond)
{
    writeMapCut();
    state() = 1;
    struct Case {
        Fixed t;
        Fixed x, y, z; // before the offset of 1.0
    };
    // The first sector is at the origin, so each value is the second position times t / 65536:
    // half way, 0x8000 gives 327680. Shares above 1.0 are not cut off, and 0x10001 lands 10 beyond
    // 655360.
    const Case cases[] = {
        {0, 0, 0, 0},
        {1, 10, 20, 30}, // rounded: 655360 / 65536 = 10
        {0x8000, 327680, 655360, 983040},
        {0xFFFF, 655350, 1310700, 1966050},
        {0x10000, 655360, 1310720, 1966080},
        {0x10001, 655370, 1310740, 1966110},
    };
    // The first pass builds the map; the later ones find it built and move the camera.
    for (const Case& c : cases) {
        SA_BuildGalaxyMap(3, 4, 4, 4, c.t, 0x10000);
        EXPECT_EQ(camera_->position[0], c.x) << c.t;
        EXPECT_EQ(camera_->position[1], c.y) << c.t;
        EXPECT_EQ(camera_->position[2], c.z - 0x10000) << c.t;
    }
    // A sector without an instance leaves the camera; so does one outside the grid, with the script error.
    scriptError(); // the label's missing text
    // A value that no sector position gives, so a camera that was moved after all would show.
    camera_->position[0] = 77;
    // Sector (5, 4) is inside the grid but has no row in the cut. That is no error, so the flag,
    // cleared by the read above, stays off.
    SA_BuildGalaxyMap(3, 4, 5, 4, 0, 0);
    EXPECT_EQ(camera_->position[0], 77);
    EXPECT_FALSE(scriptError());
    // Columns run from 0 to 19 and rows from 0 to 9, so -1, 20 and row 10 are the first values
    // outside.
    for (const int32_t bad : {-1, 20})
        SA_BuildGalaxyMap(bad, 4, 4, 4, 0, 0);
    SA_BuildGalaxyMap(3, 10, 4, 4, 0, 0);
    EXPECT_EQ(camera_->position[0], 77);
    EXPECT_TRUE(scriptError());
}

TEST_F(GalaxyMap, TheStateChoosesADetailGroupTheBodyHas)
{
    writeMapCut();
    state() = 1;
    SA_BuildGalaxyMap(3, 4, 4, 4, 0, 0);
    struct Case {
        int32_t state, level;
    };
    // Body 270 has three detail groups here.
    const Case cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        state() = c.state;
        // The count is taken anew for each case. The map is already built, so 2 questions are
        // added instead of 202.
        const int32_t before = calls();
        SA_BuildGalaxyMap(3, 4, 4, 4, 0, 0);
        EXPECT_EQ(calls() - before, 2) << "once per sector instance";
        EXPECT_EQ(gMapSectorInst[3][4]->detailLevel, c.level) << c.state;
    }
    EXPECT_EQ(builtCount(), 2) << "a state of 0 later changes only the look";
}

// Being built and showing something are separate: when all 200 answers are 0 the map still counts
// as built. Later calls ask about existing instances alone, so a changed state has no effect until
// the map is cleared.
TEST_F(GalaxyMap, AMapWithoutVisibleSectorsIsBuiltEmptyAndNeverRebuilt)
{
    writeMapCut();
    state() = 0;
    SA_BuildGalaxyMap(3, 4, 4, 4, 0, 0x10000);
    EXPECT_EQ(gGalaxyMapBuilt, 1);
    EXPECT_EQ(calls(), 200);
    EXPECT_EQ(builtCount(), 0);
    EXPECT_EQ(camera_->position[2], 0) << "not moved";
    state() = 1;
    SA_BuildGalaxyMap(3, 4, 4, 4, 0, 0x10000);
    EXPECT_EQ(calls(), 200) << "nothing to ask";
    EXPECT_EQ(builtCount(), 0) << "a sector that became visible stays absent";
    SA_ClearGalaxyMap();
    EXPECT_EQ(gGalaxyMapBuilt, 0);
    SA_BuildGalaxyMap(3, 4, 4, 4, 0, 0x10000);
    EXPECT_EQ(builtCount(), 2) << "built again after the clear";
}

// Without the cut the build stops before the script is asked and the built flag stays 0, which is
// why the second call starts afresh once the file is there.
TEST_F(GalaxyMap, WithoutTheMapCutNothingIsBuiltAndTheNextCallTriesAgain)
{
    state() = 1;
    SA_BuildGalaxyMap(3, 4, 4, 4, 0, 0);
    EXPECT_EQ(gGalaxyMapBuilt, 0);
    EXPECT_EQ(calls(), 0);
    writeMapCut();
    SA_BuildGalaxyMap(3, 4, 4, 4, 0, 0);
    EXPECT_EQ(gGalaxyMapBuilt, 1);
}

TEST_F(GalaxyMap, ClearingFreesEveryInstanceAndTheRowsAnswerZero)
{
    writeMapCut();
    ASSERT_TRUE(GS_AddGate(3, 4, GSD_COLUMN_RIGHT));
    state() = 1;
    int32_t args[6] = {3, 4, 4, 4, 0, 0};
    // Goes through the library dispatcher by function number, 167 to build and 168 to clear; both
    // answer the requester at once with 0.
    EXPECT_EQ(SA_Dispatch(kWorldRequesterSlot, 5, 167, 6, args), 1);
    EXPECT_EQ(takeReplies(), (std::vector<WorldReply> {{5, 0}}));
    // The ids are kept because the instances are about to be freed; afterwards a lookup by id can
    // show that they are gone without touching the old pointers.
    const int32_t sector = gMapSectorInst[3][4]->id;
    const int32_t link = gMapLinkInst[3][4][3]->id;
    EXPECT_EQ(SA_Dispatch(kWorldRequesterSlot, 6, 168, 0, nullptr), 1);
    EXPECT_EQ(takeReplies(), (std::vector<WorldReply> {{6, 0}}));
    EXPECT_EQ(gGalaxyMapBuilt, 0);
    EXPECT_EQ(B3D_FindInst(sector), nullptr);
    EXPECT_EQ(B3D_FindInst(link), nullptr);
    EXPECT_EQ(builtCount(), 0);
    EXPECT_EQ(SA_Dispatch(kWorldRequesterSlot, 7, 168, 0, nullptr), 1);
    EXPECT_EQ(takeReplies(), (std::vector<WorldReply> {{7, 0}})) << "clearing a cleared map does nothing";
}

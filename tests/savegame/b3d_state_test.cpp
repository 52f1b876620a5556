/*
 * Checks that the saved 3D world, movie records and view slots survive a round trip and that
 * damaged data is refused. Live objects are captured into a SaveB3D, turned into bytes by a
 * SaveWriter and read back by a SaveReader; tests of the live graph then empty the world and apply
 * the parsed state. Fixed indices into scenes and trees depend on the order in which the fixture
 * builds its small world. After the world is freed, objects are found again by id, because the old
 * pointers have ended.
 */
#include "savegame/save_b3d.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine3d/services.h"
#include "savegame/save_stream.h"
#include "sound/services.h"
#include "tests/engine3d/engine3d_fixture.h"

namespace {

// Scene data goes first and movies second, the order in which parse reads them back.
std::vector<uint8_t> written(const SaveB3D& state)
{
    SaveWriter out;
    SAV_WriteB3D(out, state);
    SAV_WriteMovies(out, state);
    return out.bytes();
}

// Succeeds only when both sections parse and no byte is left over, so a reader that consumes too
// little fails as surely as one that runs short. The movie section is not read once the first has
// failed.
bool parse(const std::vector<uint8_t>& bytes, SaveB3D* state)
{
    SaveReader in(bytes);
    return SAV_ParseB3D(in, state) && SAV_ParseMovies(in, state) && in.left() == 0;
}

class B3DGroup : public Engine3DTest {
protected:
    // A scene with a camera, a named parent whose child also names the scene, an unnamed record, an
    // unattached light, and a take with two actors.
    void fillWorld()
    {
        scene_ = B3D_SceneAlloc();
        // Not a whole number of 65,536ths, so the saved value has to lose its fraction and the
        // tests can see it.
        scene_->deviceScale = 0.001f;
        scene_->focus = 0x3000;
        camera_ = B3D_CameraAlloc();
        B3D_CameraAddToScene(camera_, scene_);
        parent_ = B3D_InstAlloc();
        B3D_InstSetName(parent_, "parent");
        B3D_InstSetPos(parent_, 1 << 16, 2 << 16, 3 << 16);
        B3D_InstAddToScene(parent_, scene_);
        child_ = B3D_InstAlloc();
        B3D_InstAddToInst(child_, parent_);
        // Set by hand to give the record both a parent and a scene, a conflict that loading must
        // settle in the parent's favour.
        child_->scene = scene_;
        child_->flags |= B3DF_UPLOADED | B3DF_SOUND_PLAYING | B3DF_NEVER_TOO_SMALL;
        second_ = B3D_InstAlloc();
        B3D_InstAddToScene(second_, scene_);
        light_ = B3D_LightAlloc();
        B3D_LightSetColor(light_, 10, 20, 30);
        take_ = J3D_TakeAlloc();
        take_->scene = scene_;
        take_->camera = camera_;
        take_->actorCount = 2;
        // MEMF_CLEAR leaves actors[1] null, since only the first entry is filled below; the load
        // test expects that gap to come back.
        take_->actors = static_cast<B3DInstance**>(B3D_AllocCutMem(2 * sizeof(B3DInstance*), MEMF_CLEAR));
        take_->actors[0] = second_;
    }

    B3DScene* scene_ = nullptr;
    B3DInstance* camera_ = nullptr;
    B3DInstance* parent_ = nullptr;
    B3DInstance* child_ = nullptr;
    B3DInstance* second_ = nullptr;
    B3DInstance* light_ = nullptr;
    J3DTake* take_ = nullptr;
};

TEST_F(B3DGroup, WhatIsWrittenParsesToTheSameBytes)
{
    fillWorld();
    SaveB3D state;
    SAV_CaptureB3D(&state);
    const std::vector<uint8_t> bytes = written(state);
    SaveB3D parsed;
    ASSERT_TRUE(parse(bytes, &parsed));
    EXPECT_EQ(written(parsed), bytes);
    ASSERT_EQ(parsed.scenes.size(), 1u);
    EXPECT_EQ(parsed.scenes[0].nearValue, 65) << "0.001 times 65,536, truncated";
    EXPECT_EQ(parsed.scenes[0].trees.size(), 3u) << "the parent, its child and the unnamed record";
    EXPECT_EQ(parsed.scenes[0].trees[0].name, "parent");
    // Index 1 is the child and index 2 is second_: a parent's child comes before the scene's next
    // record.
    EXPECT_EQ(parsed.scenes[0].trees[2].words[SIW_NAME_LENGTH], 0);
    EXPECT_EQ(parsed.scenes[0].trees[1].words[SIW_FLAGS], static_cast<int32_t>(B3DF_NEVER_TOO_SMALL))
        << "the device and sound bits are not kept";
    EXPECT_EQ(parsed.scenes[0].trees[0].words[SIW_CHANNEL], -1);
}

TEST_F(B3DGroup, ALoadedSceneGraphIsTheSavedOne)
{
    fillWorld();
    SaveB3D state;
    SAV_CaptureB3D(&state);
    const std::vector<uint8_t> bytes = written(state);
    // The ids have to be copied now, as B3D_FreeWorld below ends the objects they are read from.
    const int32_t parentId = parent_->id, childId = child_->id, cameraId = camera_->id, sceneId = scene_->id;
    const int32_t secondId = second_->id, takeId = take_->id;
    B3D_FreeWorld();
    SaveB3D parsed;
    ASSERT_TRUE(parse(bytes, &parsed));
    ASSERT_TRUE(SAV_ApplyB3D(parsed));

    B3DScene* scene = B3D_FindScene(sceneId);
    ASSERT_NE(scene, nullptr);
    B3DInstance* parent = B3D_FindInst(parentId);
    B3DInstance* child = B3D_FindInst(childId);
    B3DInstance* camera = B3D_FindInst(cameraId);
    ASSERT_TRUE(parent && child && camera);
    EXPECT_EQ(child->parent, parent) << "a found parent wins over the scene";
    EXPECT_TRUE(inList(&parent->children, child));
    EXPECT_FALSE(inList(&scene->instances, child));
    EXPECT_EQ(scene->camera, camera);
    EXPECT_EQ(camera->scene, scene);
    EXPECT_FALSE(inList(&scene->instances, camera)) << "a camera is never in the scene's list";
    EXPECT_EQ(members(&scene->instances), (std::vector<B3DInstance*> {parent, B3D_FindInst(secondId)}));
    EXPECT_STREQ(parent->name, "parent");
    EXPECT_EQ(B3D_FindInst(secondId)->name, nullptr);
    // The scale was cut to 65 on saving, so it comes back as about 0.00099182 rather than 0.001.
    // Saving again gives 65 once more, which is why the bytes can still match at the end.
    EXPECT_FLOAT_EQ(scene->deviceScale, 65.0f / 65536.0f);
    EXPECT_EQ(parent->position[2], 3 << 16);
    J3DTake* take = J3D_FindTake(takeId);
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->cut, nullptr) << "a take without a cut number has no cut";
    EXPECT_EQ(take->actors[0], B3D_FindInst(secondId));
    EXPECT_EQ(take->actors[1], nullptr);
    EXPECT_EQ(take->camera, camera);

    SaveB3D again;
    SAV_CaptureB3D(&again);
    EXPECT_EQ(written(again), bytes);
}

TEST_F(B3DGroup, EveryTruncationFails)
{
    fillWorld();
    SaveB3D state;
    SAV_CaptureB3D(&state);
    const std::vector<uint8_t> bytes = written(state);
    // Tries each proper prefix, from no bytes up to one byte short; the full length is left out
    // because it parses. A failure prints the length that was wrongly accepted.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        SaveB3D parsed;
        EXPECT_FALSE(parse(cut, &parsed)) << size;
    }
}

// Each case copies the good state, makes one change and sends it through bytes, so the refusal has
// to come from the parser. The unchanged case guards against a parser that refuses everything, and
// the parent 999 case shows that an unknown parent is accepted where a cycle is not.
TEST_F(B3DGroup, RepeatedIdsAndParentCyclesAreRefused)
{
    fillWorld();
    SaveB3D good;
    SAV_CaptureB3D(&good);
    struct Case {
        const char* what;
        void (*change)(SaveB3D*);
        bool ok;
    };
    const Case cases[] = {
        {"as saved", [](SaveB3D*) {}, true},
        {"two records of one id",
            [](SaveB3D* s) { s->scenes[0].trees[2].words[SIW_ID] = s->unattached[0].words[SIW_ID]; }, false},
        {"a record of id 0", [](SaveB3D* s) { s->unattached[0].words[SIW_ID] = 0; }, false},
        {"a record naming itself",
            [](SaveB3D* s) { s->unattached[0].words[SIW_PARENT] = s->unattached[0].words[SIW_ID]; }, false},
        {"two records naming each other",
            [](SaveB3D* s) {
                // The loop joins a record outside the scenes to one inside scene 0, so looking for
                // cycles within a single list would miss it.
                s->unattached[0].words[SIW_PARENT] = s->scenes[0].trees[2].words[SIW_ID];
                s->scenes[0].trees[2].words[SIW_PARENT] = s->unattached[0].words[SIW_ID];
            },
            false},
        {"a parent that names nothing", [](SaveB3D* s) { s->unattached[0].words[SIW_PARENT] = 999; }, true},
        {"a negative child count", [](SaveB3D* s) { s->scenes[0].trees[1].words[SIW_CHILD_COUNT] = -1; },
            false},
        {"a name past the end", [](SaveB3D* s) { s->scenes[0].trees[2].words[SIW_NAME_LENGTH] = 100000; },
            false},
        {"two scenes of one id",
            [](SaveB3D* s) {
                s->scenes.push_back({s->scenes[0].id, 0, 0, 0, {}, 0, 0, {}});
            },
            false},
        {"two takes of one id", [](SaveB3D* s) { s->takes.push_back(s->takes[0]); }, false},
        {"a take's slot 21", [](SaveB3D* s) { s->takes[0].waitingSlot = 21; }, false},
    };
    for (const Case& c : cases) {
        SaveB3D state = good;
        c.change(&state);
        SaveB3D parsed;
        EXPECT_EQ(parse(written(state), &parsed), c.ok) << c.what;
    }
}

TEST_F(B3DGroup, OnlyACameraOfTheSceneBecomesItsCameraAndChainsStayEmpty)
{
    fillWorld();
    B3DScene* other = B3D_SceneAlloc();
    SaveB3D state;
    SAV_CaptureB3D(&state);
    const int32_t sceneId = scene_->id, otherId = other->id, cameraId = camera_->id, parentId = parent_->id;
    ASSERT_EQ(state.scenes.size(), 2u);
    state.scenes[1].cameraId = cameraId; // the other scene names the first scene's camera
    // Makes the parent's chain point at second_. The load still succeeds but must drop the link.
    state.scenes[0].trees[0].words[SIW_CHAIN] = state.scenes[0].trees[2].words[SIW_ID];
    SaveB3D parsed;
    ASSERT_TRUE(parse(written(state), &parsed));
    B3D_FreeWorld();
    ASSERT_TRUE(SAV_ApplyB3D(parsed));
    EXPECT_EQ(B3D_FindScene(sceneId)->camera, B3D_FindInst(cameraId));
    EXPECT_EQ(B3D_FindScene(otherId)->camera, nullptr) << "a camera is the camera of one scene";
    EXPECT_EQ(B3D_FindInst(parentId)->attachedChain, nullptr) << "a chain's records are never in a list";
    // A record that is no camera names no scene as its camera.
    parsed.scenes[0].cameraId = parentId;
    B3D_FreeWorld();
    // An unsuitable camera id is not an error: applying succeeds and the scene is left without a
    // camera. scenes[1] still names camera_ here, yet that must not attach it either.
    ASSERT_TRUE(SAV_ApplyB3D(parsed));
    EXPECT_EQ(B3D_FindScene(sceneId)->camera, nullptr);
    EXPECT_EQ(B3D_FindInst(cameraId)->scene, nullptr) << "a camera of no scene names none";
}

TEST_F(B3DGroup, MovieRecordsKeepTheirNumberFlagsAndTextureSlot)
{
    SaveB3D state {};
    state.movies
        = {{-12, MOVF_LOOP, 0, 7, 4, {0, 10, 500}}, {2, MOVF_TEXTURE | MOVF_PLAYING, 3, 0, 0, {0, 0, 0}}};
    SaveWriter out;
    SAV_WriteMovies(out, state);
    ASSERT_EQ(out.bytes().size(), 4 + 2 + 2 * 56 + 4u);
    SaveReader in(out.bytes());
    SaveB3D parsed {};
    ASSERT_TRUE(SAV_ParseMovies(in, &parsed));
    ASSERT_EQ(parsed.movies.size(), 2u);
    EXPECT_EQ(parsed.movies[0].number, -12);
    EXPECT_EQ(parsed.movies[0].flags, MOVF_LOOP);
    EXPECT_EQ(parsed.movies[1].number, 2);
    EXPECT_EQ(parsed.movies[1].textureSlot, 3);
    char name[32];
    // The minus sign is dropped and the number padded to six digits, so -12 gives 000012.
    MOV_MovieFileName(-12, name, sizeof name);
    EXPECT_STREQ(name, "T/000012.wav") << "a speech movie reopens from its text's sample";
    // Leaves 117 of the 122 bytes, so the movie section ends before it is complete.
    std::vector<uint8_t> cut(out.bytes().begin(), out.bytes().end() - 5);
    SaveReader short_(cut);
    EXPECT_FALSE(SAV_ParseMovies(short_, &parsed));
}

TEST_F(B3DGroup, TheViewSlotsComeBackByIdAndEmptyOnesStayEmpty)
{
    fillWorld();
    SceneSlots slots {};
    SceneSlots* saved = gSceneSlots;
    gSceneSlots = &slots;
    slots.scenes[SCENE_SECTOR] = scene_;
    slots.take = take_;
    SaveViewSlots view;
    SAV_CaptureViewSlots(&view);
    SaveWriter out;
    SAV_WriteViewSlots(out, view);
    ASSERT_EQ(out.bytes().size(), 48u);
    // Clears the slots, so the pointers expected below can only come from applying the parsed ids.
    // The world is not freed here, which is why the old pointers may be compared directly.
    slots = {};
    SaveReader in(out.bytes());
    SaveViewSlots parsed {};
    ASSERT_TRUE(SAV_ParseViewSlots(in, &parsed));
    SAV_ApplyViewSlots(parsed);
    EXPECT_EQ(slots.scenes[SCENE_SECTOR], scene_);
    EXPECT_EQ(slots.scenes[SCENE_DUST], nullptr);
    EXPECT_EQ(slots.take, take_);
    EXPECT_EQ(slots.cutDefinition, nullptr);
    gSceneSlots = saved;
}

} // namespace

/*
 * Calls the library functions by table index, as a script does, and checks the answer, the effect
 * on the engine's records and whether an error was reported. lib is for calls that answer at once,
 * while start gives a task whose answer is polled with answerOf, so that a job or take can be seen
 * waiting. Such tasks are answered by the frames that step runs at a given clock time, or by a
 * stop, a restart or a free, after which SE_RunReadyTasks lets them go on. Reading reported also
 * clears it, so one read covers what happened since the read before.
 */
#include "engine3d/b3d_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine3d/library_fixture.h"

namespace {
// Row 1 (32-bit id 7, 16-bit id 1): two keys a second apart. Row 2 (id 8, 16-bit 2): one key. Row 3
// shares id 7 with row 1 and the 16-bit id 1, and has one key at x = 3.0.
constexpr const char* kLibraryCut
    = "VER:2;\n"
      "P 1; B 7; { 0; 0;0;0; 0;0;0; 1000; 1; } { 0; 655360;0;0; 0;0;0; 0; -1; }\n"
      "P 2; B 8; { 0; 65536;0;0; 0;0;0; 0; -1; }\n"
      "P 1; B 7; { 0; 196608;0;0; 0;0;0; 0; -1; }\n";
// The take's cut: the camera row of two seconds and a body actor of one.
constexpr const char* kTakeCut
    = "VER:2;\n"
      "P 0; B -1; { 0; 0;0;0; 0;0;0; 2000; 1; } { 0; 0;0;655360; 0;0;0; 0; -1; }\n"
      "P 1; B 100; { 0; 0;0;0; 0;0;0; 1000; 1; } { 0; 65536;0;0; 0;0;0; 0; -1; }\n";
// The cut of one still row, with the 32-bit id 5.
constexpr const char* kStillCut = "VER:2;\nP 1; B 5; { 0; 0;0;0; 0;0;0; 0; -1; }\n";

// Adds only a row type to the shared fixture. Each TEST_F body is a class derived from this one,
// which is why a protected type can be used there.
class B3DLibraryTest : public LibraryTest {
protected:
    // Every library call whose first argument is a handle, with the handle naming nothing: what it
    // answers and whether it reports.
    struct Unnamed {
        // Selects the function to call and also its name in kB3DNames for a failure message.
        int32_t index;
        std::vector<int32_t> args;
        int32_t answer;
        bool reports;
    };
};

// An id under which these tests find no instance, scene or take.
constexpr int32_t kNoRecord = 999;
} // namespace

TEST_F(B3DLibraryTest, AllocationsAnswerTheNewIds)
{
    const int32_t inst = lib(B3DL_INST_ALLOC).value();
    const int32_t light = lib(B3DL_LIGHT_ALLOC).value();
    const int32_t camera = lib(B3DL_CAMERA_ALLOC).value();
    const int32_t scene = lib(B3DL_SCENE_ALLOC).value();
    const int32_t take = lib(J3DL_TAKE_ALLOC).value();
    ASSERT_NE(B3D_FindInst(inst), nullptr);
    // Lights and cameras are found by the same lookup as plain instances. What tells them apart is
    // the kind bit in the flags, so a plain instance must have neither bit.
    EXPECT_FALSE(B3D_FindInst(inst)->flags & (B3DF_LIGHT | B3DF_CAMERA));
    ASSERT_NE(B3D_FindInst(light), nullptr);
    EXPECT_TRUE(B3D_FindInst(light)->flags & B3DF_LIGHT);
    ASSERT_NE(B3D_FindInst(camera), nullptr);
    EXPECT_TRUE(B3D_FindInst(camera)->flags & B3DF_CAMERA);
    EXPECT_NE(B3D_FindScene(scene), nullptr);
    EXPECT_NE(J3D_FindTake(take), nullptr);
    EXPECT_FALSE(reported());
}

TEST_F(B3DLibraryTest, AHandleNamingNothingAnswersZeroAndReportsWhereTheTableSays)
{
    // The scene and the record are real, so a case with two handles can leave out just one and
    // show that each is checked.
    const int32_t scene = lib(B3DL_SCENE_ALLOC).value();
    const int32_t record = lib(B3DL_INST_ALLOC).value();
    // The last column is not uniform. Calls on a missing scene stay silent, while the calls that
    // put a record into a scene or under a parent report, whichever of the two handles is missing.
    // Among the setters some report and some do not, so the column has to be kept row by row.
    const Unnamed cases[] = {
        {B3DL_INST_FREE, {kNoRecord}, 0, true},
        {B3DL_INST_SET_BODY, {kNoRecord, 100}, 0, true},
        {B3DL_LIGHT_FREE, {kNoRecord}, 0, true},
        {B3DL_CAMERA_FREE, {kNoRecord}, 0, true},
        {B3DL_SCENE_CLEAR, {kNoRecord}, 0, false},
        {B3DL_SCENE_FREE, {kNoRecord}, 0, false},
        {B3DL_SCENE_ENABLE, {kNoRecord}, 0, false},
        {B3DL_SCENE_DISABLE, {kNoRecord}, 0, false},
        {B3DL_INST_ADD_TO_SCENE, {kNoRecord, scene}, 0, true},
        {B3DL_INST_ADD_TO_SCENE, {record, kNoRecord}, 0, true},
        {B3DL_INST_DELETE_FROM_SCENE, {kNoRecord, scene}, 0, true},
        {B3DL_LIGHT_ADD_TO_SCENE, {kNoRecord, scene}, 0, true},
        {B3DL_LIGHT_DELETE_FROM_SCENE, {record, kNoRecord}, 0, true},
        {B3DL_CAMERA_ADD_TO_SCENE, {kNoRecord, scene}, 0, true},
        {B3DL_CAMERA_DELETE_FROM_SCENE, {kNoRecord, scene}, 0, true},
        {B3DL_INST_ADD_TO_INST, {kNoRecord, record}, 0, true},
        {B3DL_INST_ADD_TO_INST, {record, kNoRecord}, 0, true},
        {B3DL_INST_SET_POS, {kNoRecord, 1, 2, 3}, 0, true},
        {B3DL_INST_SET_ROT, {kNoRecord, 1, 2, 3}, 0, true},
        {B3DL_LIGHT_SET_COLOR, {kNoRecord, 1, 2, 3}, 0, true},
        {B3DL_LIGHT_SET_RANGE, {kNoRecord, 1}, 0, true},
        {B3DL_LIGHT_SET_ATTENUATION, {kNoRecord, 1, 2, 3}, 0, false},
        {B3DL_SCENE_GET_CAMERA, {kNoRecord}, 0, false},
        {B3DL_INST_SET_SIZE, {kNoRecord, kFixedOne}, 0, true},
        {B3DL_INST_SET_OVERRIDE_EFFECT, {kNoRecord, 3}, 0, false},
        {B3DL_INST_SET_INVIS, {kNoRecord, 1}, 0, false},
        {B3DL_INST_SET_SIZE_USED, {kNoRecord, 2}, 0, true},
        {B3DL_INST_GET_FLAGS, {kNoRecord}, 0, false},
        {B3DL_INST_SET_FLAGS, {kNoRecord, 1}, 0, false},
        {B3DL_SCENE_SET_VIEW_PORT, {kNoRecord, 0, kFixedOne, 0, kFixedOne}, 0, false},
        {B3DL_SCENE_SET_FOCUS, {kNoRecord, 0x4000}, 0, false},
        {J3DL_JOB_START, {kNoRecord, 1, 7}, 0, false},
        {J3DL_JOB_START_S, {kNoRecord, 1, 1}, 0, false},
        {J3DL_JOB_STOP, {kNoRecord}, 0, false},
        {J3DL_TAKE_START, {kNoRecord, 1, scene}, 0, true},
        {J3DL_TAKE_STOP, {kNoRecord}, 0, false},
        {J3DL_TAKE_FREE, {kNoRecord}, 0, false},
    };
    // The cut file is there so that the job calls have only the missing record as a reason to
    // answer 0.
    folder_.write("cut/00001.bod", kLibraryCut);
    for (const Unnamed& c : cases) {
        // Reads away a report left by an earlier call, so that the check below speaks of this case
        // alone.
        reported();
        EXPECT_EQ(lib(c.index, c.args), c.answer) << kB3DNames[c.index];
        EXPECT_EQ(reported(), c.reports) << kB3DNames[c.index];
    }
    // The valid handles of the failed calls must come through unharmed.
    EXPECT_NE(B3D_FindInst(record), nullptr);
    EXPECT_NE(B3D_FindScene(scene), nullptr);
}

TEST_F(B3DLibraryTest, IndicesPastTheTableAnswerZeroWithoutAReport)
{
    // Index 44 is the last function of the table; 45 and above are none.
    const char* source = ".func Raw44()\n push 1\n push 1\n libcall @16:44\n return\n.endf\n"
                         ".func Raw45()\n push 0\n libcall @16:45\n return\n.endf\n"
                         ".func Raw46()\n push 0\n libcall @16:46\n return\n.endf\n"
                         ".func Raw255()\n push 0\n libcall @16:255\n return\n.endf\n";
    // The program already loaded is freed first, because the functions called below are in the
    // source of this test.
    SE_FreeProgram();
    load(source);
    for (const char* function : {"Raw44", "Raw45", "Raw46", "Raw255"}) {
        reported();
        EXPECT_EQ(answerOf(start(function, {})), 0) << function;
        EXPECT_FALSE(reported()) << function;
    }
}

TEST_F(B3DLibraryTest, SetEngineFlagsAnswersTheLowSixteenBitsSignExtended)
{
    struct Case {
        int32_t bits;
        int32_t answer;
    };
    const Case cases[] = {
        {0x7fff, 0x7fff},
        {0x8000, -32768},
        {0x8001, -32767},
        {0xffff, -1},
        {0x10000, 0},
        {0x10001, 1},
        {0, 0},
    };
    for (const Case& c : cases) {
        // The call adds bits to the word and does not replace it, so each case starts from zero.
        gB3DBase->engineFlags = 0;
        EXPECT_EQ(lib(B3DL_SET_ENGINE_FLAGS, {c.bits}), c.answer) << std::hex << c.bits;
        // The word keeps all 32 bits although the answer shows only 16: 0x10000 is stored whole
        // while the answer is 0.
        EXPECT_EQ(gB3DBase->engineFlags, static_cast<uint32_t>(c.bits));
    }
    // The clear and the query answer the whole word.
    gB3DBase->engineFlags = 0x18000;
    // The word becomes 0x18001. Its low half 0x8001, read as a signed 16-bit number, is 32769 -
    // 65536 = -32767.
    EXPECT_EQ(lib(B3DL_SET_ENGINE_FLAGS, {0x1}), -32767);
    EXPECT_EQ(lib(B3DL_GET_ENGINE_FLAGS), 0x18001);
    EXPECT_EQ(lib(B3DL_CLEAR_ENGINE_FLAGS, {0x1}), 0x18000);
    EXPECT_EQ(gB3DBase->engineFlags, 0x18000u);
    EXPECT_FALSE(reported());
}

TEST_F(B3DLibraryTest, SettersStoreTheirFieldsAndAnswerZeroButEffectAndFocusAnswerOne)
{
    const int32_t scene = lib(B3DL_SCENE_ALLOC).value();
    const int32_t id = lib(B3DL_INST_ALLOC).value();
    const int32_t child = lib(B3DL_INST_ALLOC).value();
    const int32_t grandchild = lib(B3DL_INST_ALLOC).value();
    B3DInstance* record = B3D_FindInst(id);
    B3DInstance* kid = B3D_FindInst(child);
    B3DInstance* grandkid = B3D_FindInst(grandchild);
    // Three different sizes down the tree, 1.0, 0.5 and 0.25, let the resize below show that it
    // scales by a ratio and does not copy one size to the children.
    record->size = kFixedOne;
    kid->size = kFixedOne / 2;
    grandkid->size = kFixedOne / 4;
    // The child comes first and the parent second.
    EXPECT_EQ(lib(B3DL_INST_ADD_TO_INST, {child, id}), 0);
    EXPECT_EQ(lib(B3DL_INST_ADD_TO_INST, {grandchild, child}), 0);
    EXPECT_EQ(kid->parent, record);
    EXPECT_EQ(grandkid->parent, kid);
    // A parent inside the record's own tree is refused.
    EXPECT_EQ(lib(B3DL_INST_ADD_TO_INST, {id, grandchild}), 0);
    EXPECT_EQ(record->parent, nullptr);

    EXPECT_EQ(lib(B3DL_INST_SET_POS, {id, 1, -2, 3}), 0);
    EXPECT_EQ(record->position[0], 1);
    EXPECT_EQ(record->position[1], -2);
    EXPECT_EQ(record->position[2], 3);
    // The record stores a rotation matrix and not the three angles, so the expected value is built
    // with the same angle routine.
    EXPECT_EQ(lib(B3DL_INST_SET_ROT, {id, 0x4000, 0x1000, 0x800}), 0);
    Fixed expected[9];
    SYS_FixMatrixFromAngles(expected, 0x4000, 0x1000, 0x800);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(record->rotation[k], expected[k]) << k;
    // The colour words take the low 16 bits, on any record kind.
    EXPECT_EQ(lib(B3DL_LIGHT_SET_COLOR, {id, 0x12345, 255, -1}), 0);
    EXPECT_EQ(record->lightColor[0], 0x2345);
    EXPECT_EQ(record->lightColor[1], 255);
    EXPECT_EQ(record->lightColor[2], static_cast<int16_t>(0xffff));
    EXPECT_EQ(lib(B3DL_LIGHT_SET_RANGE, {id, 5 * kFixedOne}), 0);
    EXPECT_EQ(record->lightRange, 5 * kFixedOne);
    EXPECT_EQ(lib(B3DL_LIGHT_SET_ATTENUATION, {id, 1, kFixedOne, 3}), 0);
    EXPECT_EQ(record->lightAttenuation[0], 1);
    EXPECT_EQ(record->lightAttenuation[1], kFixedOne);
    EXPECT_EQ(record->lightAttenuation[2], 3);

    // Going from 1.0 to 4.0 is a factor of 4, and the whole tree below takes it: 0.5 becomes 2.0
    // and 0.25 becomes 1.0.
    EXPECT_EQ(lib(B3DL_INST_SET_SIZE, {id, 4 * kFixedOne}), 0);
    EXPECT_EQ(record->size, 4 * kFixedOne);
    EXPECT_EQ(kid->size, 2 * kFixedOne);
    EXPECT_EQ(grandkid->size, kFixedOne);
    // The effect reaches the grandchild, so it goes down the whole tree. This setter answers 1
    // where most of its neighbours answer 0.
    EXPECT_EQ(lib(B3DL_INST_SET_OVERRIDE_EFFECT, {id, 3}), 1);
    EXPECT_EQ(grandkid->overrideEffect, 3);
    EXPECT_EQ(lib(B3DL_INST_SET_INVIS, {id, 1}), 0);
    EXPECT_TRUE(record->flags & B3DF_INVISIBLE);
    EXPECT_TRUE(kid->flags & B3DF_INVISIBLE);
    // Invisibility stops one level down: the child is hidden with the record, but the grandchild's
    // own flag stays clear.
    EXPECT_FALSE(grandkid->flags & B3DF_INVISIBLE);
    EXPECT_EQ(lib(B3DL_INST_SET_INVIS, {id, 0}), 0);
    EXPECT_FALSE(record->flags & B3DF_INVISIBLE);
    // Setting the level also sets the bit that marks it as fixed, so both are checked.
    EXPECT_EQ(lib(B3DL_INST_SET_SIZE_USED, {id, 2}), 0);
    EXPECT_EQ(record->detailLevel, 2);
    EXPECT_TRUE(record->flags & B3DF_DETAIL_FIXED);

    // The word is replaced and not merged, so bits set by the calls above are gone unless the new
    // word has them.
    EXPECT_EQ(lib(B3DL_INST_SET_FLAGS, {id, 0x400}), 0);
    EXPECT_EQ(record->flags, 0x400u);
    EXPECT_EQ(lib(B3DL_INST_GET_FLAGS, {id}), 0x400);

    B3DScene* s = B3D_FindScene(scene);
    // The edges go in the order left, right, upper, lower, with both horizontal ones first. Four
    // different values would show a swap, and each is a fraction of the screen in fixed point.
    EXPECT_EQ(
        lib(B3DL_SCENE_SET_VIEW_PORT, {scene, kFixedOne / 4, kFixedOne, kFixedOne / 2, 3 * kFixedOne / 4}),
        0);
    EXPECT_EQ(s->rectangle[EDGE_LEFT], kFixedOne / 4);
    EXPECT_EQ(s->rectangle[EDGE_RIGHT], kFixedOne);
    EXPECT_EQ(s->rectangle[EDGE_UPPER], kFixedOne / 2);
    EXPECT_EQ(s->rectangle[EDGE_LOWER], 3 * kFixedOne / 4);
    EXPECT_EQ(lib(B3DL_SCENE_SET_FOCUS, {scene, 0x3000}), 1);
    EXPECT_EQ(s->focus, 0x3000);
    EXPECT_FALSE(reported());
}

TEST_F(B3DLibraryTest, RecordsMoveBetweenScenesAndTheCameraIsTheScenes)
{
    const int32_t scene = lib(B3DL_SCENE_ALLOC).value();
    const int32_t id = lib(B3DL_INST_ALLOC).value();
    const int32_t light = lib(B3DL_LIGHT_ALLOC).value();
    const int32_t camera = lib(B3DL_CAMERA_ALLOC).value();
    B3DScene* s = B3D_FindScene(scene);
    EXPECT_EQ(lib(B3DL_SCENE_GET_CAMERA, {scene}), 0) << "a scene without a camera";
    // Adding a camera also makes it the scene's camera, which the next call reads back as an id.
    EXPECT_EQ(lib(B3DL_CAMERA_ADD_TO_SCENE, {camera, scene}), 0);
    EXPECT_EQ(lib(B3DL_SCENE_GET_CAMERA, {scene}), camera);
    EXPECT_EQ(lib(B3DL_INST_ADD_TO_SCENE, {id, scene}), 0);
    // The light functions are the same operations: a light id and an instance id work with either.
    EXPECT_EQ(lib(B3DL_INST_ADD_TO_SCENE, {light, scene}), 0);
    EXPECT_TRUE(inList(&s->instances, B3D_FindInst(id)));
    EXPECT_TRUE(inList(&s->instances, B3D_FindInst(light)));
    // Enabling the scene hands its lights to the device, and the uploaded bit on the light records
    // that.
    EXPECT_EQ(lib(B3DL_SCENE_ENABLE, {scene}), 0);
    EXPECT_TRUE(s->flags & B3DSF_ENABLED);
    EXPECT_TRUE(B3D_FindInst(light)->flags & B3DF_UPLOADED);
    // The flags word of a script keeps what the record is and whether the device holds its light.
    const uint32_t lightFlags = B3D_FindInst(light)->flags;
    EXPECT_EQ(lib(B3DL_INST_SET_FLAGS, {light, static_cast<int32_t>(B3DF_CAMERA | B3DF_SPOT)}), 0);
    // The request asked for the camera and spot bits. The spot bit is taken and the camera bit is
    // dropped, since the record's kind cannot be changed by a script.
    EXPECT_EQ(B3D_FindInst(light)->flags, (lightFlags & (B3DF_LIGHT | B3DF_UPLOADED)) | B3DF_SPOT);
    EXPECT_EQ(lib(B3DL_INST_SET_FLAGS, {light, 0}), 0);
    EXPECT_EQ(lib(B3DL_INST_GET_FLAGS, {light}), static_cast<int32_t>(B3DF_LIGHT | B3DF_UPLOADED));
    // The flags from before are put back, so that the calls below work on the light as it was.
    EXPECT_EQ(lib(B3DL_INST_SET_FLAGS, {light, static_cast<int32_t>(lightFlags)}), 0);
    // CameraDeleteFromScene on a record that is no camera leaves it in its scene.
    EXPECT_EQ(lib(B3DL_CAMERA_DELETE_FROM_SCENE, {light, scene}), 0);
    EXPECT_EQ(B3D_FindInst(light)->scene, s);
    EXPECT_EQ(lib(B3DL_SCENE_GET_CAMERA, {scene}), camera);
    EXPECT_EQ(lib(B3DL_LIGHT_DELETE_FROM_SCENE, {id, scene}), 0);
    EXPECT_FALSE(inList(&s->instances, B3D_FindInst(id)));
    // A record taken out of a scene is not freed. It moves to the unattached list and keeps its
    // id.
    EXPECT_TRUE(inList(&gB3DBase->unattached, B3D_FindInst(id)));
    EXPECT_EQ(lib(B3DL_SCENE_DISABLE, {scene}), 0);
    EXPECT_FALSE(s->flags & B3DSF_ENABLED);
    EXPECT_EQ(lib(B3DL_CAMERA_DELETE_FROM_SCENE, {camera, scene}), 0);
    EXPECT_EQ(lib(B3DL_SCENE_GET_CAMERA, {scene}), 0);
    // The light is still in the scene here, so the clear has something to take out. It only
    // empties the scene: the light's id is still good for the free below.
    EXPECT_EQ(lib(B3DL_SCENE_CLEAR, {scene}), 0);
    EXPECT_TRUE(SYS_IsListEmpty(&s->instances));
    // LightFree frees an instance and InstFree a camera: one operation on any kind.
    EXPECT_EQ(lib(B3DL_LIGHT_FREE, {id}), 0);
    EXPECT_EQ(lib(B3DL_INST_FREE, {camera}), 0);
    EXPECT_EQ(lib(B3DL_CAMERA_FREE, {light}), 0);
    EXPECT_EQ(B3D_FindInst(id), nullptr);
    EXPECT_EQ(B3D_FindInst(camera), nullptr);
    EXPECT_EQ(B3D_FindInst(light), nullptr);
    EXPECT_EQ(lib(B3DL_SCENE_FREE, {scene}), 0);
    EXPECT_EQ(B3D_FindScene(scene), nullptr);
    EXPECT_FALSE(reported());
}

TEST_F(B3DLibraryTest, SetBodyChangesNothingForABodyThatCannotBeHad)
{
    makeBody({100});
    const int32_t id = lib(B3DL_INST_ALLOC).value();
    EXPECT_EQ(lib(B3DL_INST_SET_BODY, {id, 100}), 0);
    EXPECT_EQ(B3D_FindInst(id)->bodyNumber, 100);
    // No body 4321 was made, and no file was written for it. The answer is 0 just as on success,
    // so only the unchanged body number tells that the call had no effect.
    EXPECT_EQ(lib(B3DL_INST_SET_BODY, {id, 4321}), 0);
    EXPECT_EQ(B3D_FindInst(id)->bodyNumber, 100);
    EXPECT_FALSE(reported());
}

TEST_F(B3DLibraryTest, AJobOnAOneKeyRowAnswersAtOnceAndALongerOneAtItsLastKey)
{
    folder_.write("cut/00001.bod", kLibraryCut);
    const int32_t id = lib(B3DL_INST_ALLOC).value();
    B3DInstance* record = B3D_FindInst(id);
    at(1000);
    // Row id 8 has a single key at x = 65536, which is 1.0. With no later key to wait for, the job
    // places the record and ends inside the call.
    EXPECT_EQ(lib(J3DL_JOB_START, {id, 1, 8}), 1);
    EXPECT_EQ(record->position[0], kFixedOne);
    // This is started as a task because the first row with id 7 lasts a second. If that row were
    // picked, the task would still be waiting at the check below.
    const int32_t waiting = start("L37_3", {id, 1, 7});
    SE_RunReadyTasks();
    // Row id 7 names rows 0 and 2; the later row (one key, x = 3.0) is taken: the answer comes at once.
    EXPECT_EQ(answerOf(waiting), 1);
    EXPECT_EQ(record->position[0], 3 * kFixedOne);
    // The 16-bit id 1 also names rows 0 and 2; row 2 wins again.
    EXPECT_EQ(lib(J3DL_JOB_START_S, {id, 1, 1}), 1);
    EXPECT_EQ(lib(J3DL_JOB_START_S, {id, 1, 2}), 1) << "16-bit id 2: row 1, one key";
    EXPECT_EQ(record->position[0], kFixedOne);
    // A missing row and a missing cut file both answer 0 at once and without a report, so a script
    // cannot tell them apart.
    EXPECT_EQ(lib(J3DL_JOB_START, {id, 1, 9}), 0) << "no row of that id";
    EXPECT_EQ(lib(J3DL_JOB_START, {id, 2, 7}), 0) << "no cut file";
    EXPECT_FALSE(reported());
}

TEST_F(B3DLibraryTest, AWaitingJobIsAnsweredAtItsEndByAStopByASecondStartAndByAFree)
{
    folder_.write("cut/00001.bod",
        "VER:2;\nP 1; B 7; { 0; 0;0;0; 0;0;0; 1000; 1; } { 0; 655360;0;0; 0;0;0; 0; -1; }\n");
    const int32_t id = lib(B3DL_INST_ALLOC).value();
    B3DInstance* record = B3D_FindInst(id);
    at(1000);
    // The job starts at clock 1000 and its last key stands 1000 milliseconds later, so the answer
    // is due at 2000 and not before.
    const int32_t first = start("L37_3", {id, 1, 7});
    EXPECT_EQ(answerOf(first), std::nullopt);
    // The record itself carries the mark that a task waits on its job. That is why stopping,
    // restarting or freeing the record can find a task to answer.
    EXPECT_TRUE(record->job.flags & J3DJ_WAITING);
    step(1999);
    EXPECT_EQ(answerOf(first), std::nullopt) << "one millisecond before the last key";
    step(2000);
    EXPECT_EQ(answerOf(first), 1);
    EXPECT_EQ(record->position[0], kTen);

    // A second start answers the first task with 1 instead of leaving it waiting for ever.
    const int32_t second = start("L37_3", {id, 1, 7});
    // The 16-bit id 1 names the same row as the 32-bit id 7, so either start function can replace
    // a job begun by the other.
    const int32_t third = start("L38_3", {id, 1, 1});
    SE_RunReadyTasks();
    EXPECT_EQ(answerOf(second), 1);
    EXPECT_EQ(answerOf(third), std::nullopt);
    // JobStop answers the waiting task and itself answers 0.
    EXPECT_EQ(lib(J3DL_JOB_STOP, {id}), 0);
    SE_RunReadyTasks();
    EXPECT_EQ(answerOf(third), 1);

    // The free has to answer the task before the record goes, because no later frame could reach
    // the job any more.
    const int32_t fourth = start("L37_3", {id, 1, 7});
    EXPECT_EQ(lib(B3DL_INST_FREE, {id}), 0);
    SE_RunReadyTasks();
    EXPECT_EQ(answerOf(fourth), 1) << "freeing the record answers its task";
    EXPECT_FALSE(reported());
}

TEST_F(B3DLibraryTest, PathFindAnswersWhetherTheCutHasTheRow)
{
    folder_.write("cut/00001.bod", kLibraryCut);
    // The second argument is the 32-bit row id, so 7 and 8 are found although the cut has no row
    // 9. No record is involved in the question.
    EXPECT_EQ(lib(J3DL_PATH_FIND, {1, 7}), 1);
    EXPECT_EQ(lib(J3DL_PATH_FIND, {1, 8}), 1);
    EXPECT_EQ(lib(J3DL_PATH_FIND, {1, 9}), 0);
    EXPECT_EQ(lib(J3DL_PATH_FIND, {2, 7}), 0) << "a cut number without file";
    EXPECT_FALSE(reported());
}

TEST_F(B3DLibraryTest, TakeStartTakesThreeOrFourArgumentsAndAnswersWhenTheTakeEnds)
{
    // The body row of the cut names body 100, so that body has to exist before the take starts.
    makeBody({100});
    folder_.write("cut/00003.bod", kTakeCut);
    const int32_t scene = lib(B3DL_SCENE_ALLOC).value();
    const int32_t camera = lib(B3DL_CAMERA_ALLOC).value();
    const int32_t other = lib(B3DL_CAMERA_ALLOC).value();
    lib(B3DL_CAMERA_ADD_TO_SCENE, {camera, scene});
    const int32_t take = lib(J3DL_TAKE_ALLOC).value();
    at(500);
    // Two or five arguments: no take, and no report.
    for (const std::vector<int32_t>& args :
        {std::vector<int32_t> {take, 3}, std::vector<int32_t> {take, 3, scene, camera, 0}}) {
        EXPECT_EQ(lib(J3DL_TAKE_START, args), 0) << args.size() << " arguments";
        EXPECT_FALSE(reported()) << args.size() << " arguments";
    }
    // A call refused for its argument count must leave the take untouched, with no cut attached.
    EXPECT_EQ(J3D_FindTake(take)->cut, nullptr);
    // Names that name nothing report.
    struct Case {
        std::vector<int32_t> args;
        const char* what;
    };
    // Each case breaks one name and keeps the others good, so the report can come only from that
    // name. The last one shows that a given camera is checked even though the scene has one of its
    // own.
    const Case unnamed[] = {
        {{kNoRecord, 3, scene}, "take"},
        {{take, 4, scene}, "cut"},
        {{take, 3, kNoRecord}, "scene"},
        {{take, 3, scene, kNoRecord}, "camera"},
    };
    for (const Case& c : unnamed) {
        EXPECT_EQ(lib(J3DL_TAKE_START, c.args), 0) << c.what;
        EXPECT_TRUE(reported()) << c.what;
    }
    // Three arguments: the scene's camera flies the camera row.
    const int32_t played = start("L42_3", {take, 3, scene});
    EXPECT_EQ(answerOf(played), std::nullopt);
    EXPECT_EQ(J3D_FindTake(take)->camera, B3D_FindInst(camera));
    step(1500);
    EXPECT_EQ(answerOf(played), std::nullopt) << "the camera row still runs";
    step(2500);
    EXPECT_EQ(answerOf(played), 1);
    // The camera row ends at z = 655360, which is 10.0, so this camera was the one moved.
    EXPECT_EQ(B3D_FindInst(camera)->position[2], kTen);
    // Four arguments: the given camera flies it; a restart answers the earlier caller first.
    const int32_t again = start("L42_4", {take, 3, scene, other});
    EXPECT_EQ(J3D_FindTake(take)->camera, B3D_FindInst(other));
    // The restart leaves out the camera. It answers the task of the earlier start with 1 and then
    // waits for its own end.
    const int32_t restart = start("L42_3", {take, 3, scene});
    SE_RunReadyTasks();
    EXPECT_EQ(answerOf(again), 1);
    EXPECT_EQ(answerOf(restart), std::nullopt);
    EXPECT_EQ(lib(J3DL_TAKE_STOP, {take}), 0);
    SE_RunReadyTasks();
    EXPECT_EQ(answerOf(restart), 1);
    // Stopping a take that does not play is allowed and answers 0, like the stop above.
    EXPECT_EQ(lib(J3DL_TAKE_STOP, {take}), 0) << "a stopped take";
    EXPECT_EQ(lib(J3DL_TAKE_FREE, {take}), 0);
    EXPECT_EQ(J3D_FindTake(take), nullptr);
    EXPECT_FALSE(reported());
}

TEST_F(B3DLibraryTest, ATakeOfStillRowsAnswersAtTheNextFrame)
{
    folder_.write("cut/00001.bod", kStillCut);
    const int32_t scene = lib(B3DL_SCENE_ALLOC).value();
    const int32_t take = lib(J3DL_TAKE_ALLOC).value();
    // Unlike a job on a one-key row, a take does not answer inside the call, even when no row has
    // anything to play. The task waits for the next frame.
    const int32_t played = start("L42_3", {take, 1, scene});
    EXPECT_EQ(answerOf(played), std::nullopt);
    // Runs a frame at clock 0, which is enough because no key lies ahead.
    step(0);
    EXPECT_EQ(answerOf(played), 1);
    EXPECT_FALSE(reported());
}

TEST_F(B3DLibraryTest, FreeAllBodiesGivesBackTheViewportsAndBodiesAndMakesTheViewportsAgain)
{
    makeBody({100});
    makeBody({101});
    const int32_t scene = lib(B3DL_SCENE_ALLOC).value();
    const int32_t shown = lib(B3DL_INST_ALLOC).value();
    // This record stays outside the scenes, so the check on body numbers below covers unattached
    // records too.
    const int32_t aside = lib(B3DL_INST_ALLOC).value();
    lib(B3DL_INST_SET_BODY, {shown, 100});
    lib(B3DL_INST_SET_BODY, {aside, 101});
    lib(B3DL_INST_ADD_TO_SCENE, {shown, scene});
    lib(B3DL_SCENE_ENABLE, {scene});
    B3DScene* s = B3D_FindScene(scene);
    ASSERT_NE(s->viewport, nullptr);
    // A custom scene draws itself and a disabled one has no viewport: both are passed over.
    B3DScene* custom = B3D_FindScene(lib(B3DL_SCENE_ALLOC).value());
    custom->flags |= B3DSF_CUSTOM;
    lib(B3DL_SCENE_ENABLE, {custom->id});
    lib(B3DL_SCENE_ALLOC);
    // Clears the recorded device calls, so the counts below cover only the one library call that
    // follows.
    recording_d3d_reset();
    EXPECT_EQ(lib(B3DL_FREE_ALL_BODIES), 0);
    // One viewport is deleted, released and made again, although two scenes are enabled, because
    // only the ordinary one has a viewport. A count of 2 would mean that the custom scene was not
    // passed over.
    EXPECT_EQ(count(D3DCall::DeleteViewport), 1u);
    EXPECT_EQ(count(D3DCall::ReleaseViewport), 1u);
    EXPECT_EQ(count(D3DCall::CreateViewport), 1u);
    EXPECT_NE(s->viewport, nullptr);
    EXPECT_TRUE(s->flags & B3DSF_ENABLED) << "the scene stays enabled";
    EXPECT_TRUE(custom->flags & B3DSF_ENABLED);
    // The bodies built in memory have no file to come back from.
    EXPECT_TRUE(SYS_IsListEmpty(&gB3DBase->bodies));
    EXPECT_EQ(B3D_FindLoadedBody(100), nullptr);
    // The records keep their body numbers although the bodies are gone. The number is what a later
    // load would need to find the body again.
    EXPECT_EQ(B3D_FindInst(shown)->bodyNumber, 100);
    EXPECT_EQ(B3D_FindInst(aside)->bodyNumber, 101);
    EXPECT_FALSE(reported());
}

// The sample take script of location 3 plays sample cut 1, from its text form and from its packed form,
// through the B3D_ and J3D_ library on the recording back end, and answers when the take has ended.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/engine3d/engine3d_fixture.h"
#include "tests/support/test_system_base.h"

namespace {
constexpr int32_t kSampleLocation = 3;
constexpr int32_t kSampleCut = 1;
constexpr int32_t kTakeHandle = 1;
// The camera flies two legs of four seconds.
constexpr int32_t kTakeEnd = 8000;

class SampleTakeTest : public Engine3DTest {
protected:
    void SetUp() override
    {
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(CORVANE_DATA_ROOT);
        Engine3DTest::SetUp();
        makeBody({100});
    }
    void TearDown() override
    {
        SE_FreeProgram();
        Engine3DTest::TearDown();
        std::filesystem::current_path(previousFolder_);
    }
    std::optional<int32_t> answer()
    {
        std::optional<int32_t> value;
        for (const Reply& r : takeReplies())
            if (r.handle == kTakeHandle)
                value = r.value;
        return value;
    }
    void step(TestSystemBase& system, int32_t ms)
    {
        system.base().gameTime = static_cast<uint32_t>(ms);
        J3D_RunJobs();
        SE_RunReadyTasks();
    }

private:
    std::filesystem::path previousFolder_;
};
} // namespace

TEST_F(SampleTakeTest, PlaysTheSampleCutAndAnswersWhenTheTakeEnds)
{
    struct Case {
        uint32_t runFlags;
        const char* form;
    };
    const Case cases[] = {{0, "text"}, {RUNF_PACKED, "packed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        TestSystemBase system(c.runFlags);
        ASSERT_EQ(SE_LoadProgram(kSampleLocation), 1);
        step(system, 0);
        recording_d3d_reset();
        const int32_t value = kSampleCut;
        SE_CallFunctionWithValues(kRequesterSlot, kTakeHandle, 0, "PlayTake", 1, 1, &value);
        EXPECT_EQ(answer(), std::nullopt) << "the script waits for the take";
        ASSERT_EQ(gB3DBase->takes->count, 1u);
        const auto* take
            = SYS_IdTableFindRecord<J3DTake>(gB3DBase->takes, SYS_IdTableNextKey(gB3DBase->takes, 0));
        ASSERT_NE(take, nullptr);
        ASSERT_NE(take->cut, nullptr);
        ASSERT_NE(take->camera, nullptr);
        ASSERT_EQ(take->actorCount, 3);
        EXPECT_EQ(take->actors[1]->bodyNumber, 100);
        EXPECT_TRUE(take->actors[2]->flags & B3DF_LIGHT);
        // The enabled scene made its viewport and the light's device light on the recording device.
        EXPECT_EQ(count(D3DCall::CreateViewport), 1u);
        EXPECT_EQ(count(D3DCall::CreateLight), 1u);

        step(system, 4000);
        EXPECT_EQ(take->camera->position[0], 10 * kFixedOne) << "the second key";
        EXPECT_EQ(take->camera->position[2], 0);
        step(system, kTakeEnd - 1);
        EXPECT_EQ(answer(), std::nullopt) << "a millisecond before the last key";
        step(system, kTakeEnd);
        EXPECT_EQ(answer(), 1);
        // The script freed its take, actors, scene and camera.
        EXPECT_EQ(gB3DBase->takes->count, 0u);
        EXPECT_EQ(instanceCount(), 0u);
        EXPECT_EQ(gB3DBase->scenes->count, 0u);
        EXPECT_EQ(count(D3DCall::ReleaseViewport), 1u);
        EXPECT_EQ(gScriptError, 0);
        SE_FreeProgram();
        J3D_ReleaseAllCuts();
    }
}

TEST_F(SampleTakeTest, ACutWithoutFileAnswersZeroAtOnce)
{
    TestSystemBase system(0);
    ASSERT_EQ(SE_LoadProgram(kSampleLocation), 1);
    const int32_t value = 77;
    SE_CallFunctionWithValues(kRequesterSlot, kTakeHandle, 0, "PlayTake", 1, 1, &value);
    // Cut 77 has no file: J3D_TakeStart reports it, answers 0, and the script frees what it made.
    EXPECT_EQ(answer(), 0);
    EXPECT_NE(gScriptError, 0);
    gScriptError = 0;
    EXPECT_EQ(gB3DBase->takes->count, 0u);
    EXPECT_EQ(instanceCount(), 0u);
}

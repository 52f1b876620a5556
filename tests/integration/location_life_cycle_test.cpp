// The two locations the program loads, the front end's and the first flight's, taken through their
// life cycle in-process on the built sample tree: load, "_Init", the build scripts, logic steps and
// the unload that answers every wait.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/b3d_base.h"
#include "location/location.h"
#include "platform/os/scripted_os.h"
#include "script/call_by_name.h"
#include "script/program.h"
#include "script/script_values.h"
#include "script/story_base.h"
#include "script/tasks.h"
#include "sound/movie_library.h"
#include "sound/sound_effect_base.h"
#include "system/exit.h"
#include "system/memory.h"
#include "system/program_base.h"
#include "system/random.h"
#include "tests/support/test_system_base.h"
#include "world/galaxy_base.h"

namespace {
// The defaulted comparison lets a test compare a whole vector of answers in one EXPECT_EQ.
struct Answer {
    int32_t handle;
    int32_t value;
    bool operator==(const Answer&) const = default;
};

// The test puts its own completion into this slot, so answers to functions it starts stay apart
// from those to script tasks.
constexpr int32_t kRequesterSlot = 19;
std::vector<Answer> requester_answers; // answers of the functions this test starts
// Both lists are at file scope because the completions that fill them are lambdas without captures
// and cannot reach the fixture; SetUp clears them, since they outlive a single test.
std::vector<Answer> task_answers; // every answer a script task got

// Opens the bases a location needs, lets a test drive the scripts by a scripted clock, and closes
// everything again. Each test also serves as a leak check, because the allocated bytes must return
// to their value from before the bases were opened.
class SampleLocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(CORVANE_DATA_ROOT);
        scripted_os_reset();
        savedActive_ = gAppActive;
        gAppActive = 1;
        system_.base().description = &gSystemDescription;
        requester_answers.clear();
        task_answers.clear();
        // A fixed seed starts every test at the same point of the random sequence.
        SYS_SeedRandom(5);
        // The caches are emptied before the byte count is taken, and again in TearDown before it
        // is compared, so that blocks merely kept in a cache do not count as leaked.
        SYS_FlushMemCaches();
        bytesBefore_ = gAllocatedBytes;
        // The bases in start-up order.
        ASSERT_NE(SE_OpenStoryBase(), nullptr);
        ASSERT_NE(B3D_OpenBase(), nullptr);
        ASSERT_NE(SYS_OpenProgramBase(), nullptr);
        ASSERT_NE(SFX_OpenSoundEffectBase(), nullptr);
        ASSERT_NE(MOV_OpenLibrary(0), nullptr);
        ASSERT_NE(GS_OpenGalaxyBase(), nullptr);
        gStoryBase->slots[kRequesterSlot].completion = [](int32_t handle, int32_t value) {
            requester_answers.push_back({handle, value});
        };
        // Wraps the reply to script tasks: the answer is recorded, then passed on to SE_TaskReply.
        // Without that second call the tasks would not get their answers while the test runs.
        gStoryBase->slots[SLOT_SE].completion = [](int32_t id, int32_t value) {
            task_answers.push_back({id, value});
            SE_TaskReply(id, value);
        };
    }
    void TearDown() override
    {
        // The test bodies unload the location themselves at their end; this call also covers a
        // body that a failed ASSERT left early. It comes before the bases are closed, which
        // happens in the reverse of their opening order.
        SYS_UnloadLocation(1);
        GS_CloseGalaxyBase();
        MOV_CloseLibrary();
        SFX_CloseSoundEffectBase();
        SYS_CloseProgramBase();
        B3D_CloseBase();
        SE_CloseStoryBase();
        SYS_FlushMemCaches();
        EXPECT_EQ(gAllocatedBytes, bytesBefore_) << "a block was not given back";
        gAppActive = savedActive_;
        std::filesystem::current_path(previousFolder_);
    }

    // Logic steps of 20 ms for the given time.
    void run(uint32_t ms)
    {
        // The clock moves before each tick, so a tick sees the new time. run(20) is exactly one
        // step and run(1000) is fifty; a time that is no multiple of 20 is rounded up to a whole
        // step.
        for (uint32_t t = 0; t < ms; t += 20) {
            scripted_os().clock += 20;
            SYS_LogicTick();
        }
    }
    // Starts a function as the engine does, answering to the test's requester under the handle.
    void start(int32_t handle, int32_t object, const char* name, std::vector<int32_t> args = {})
    {
        SE_CallFunctionWithValues(
            kRequesterSlot, handle, object, name, 1, static_cast<int32_t>(args.size()), args.data());
    }
    // Returns every answer under the handle, in order of arrival, so that a test can tell no
    // answer from one and one from several.
    std::vector<Answer> answersOf(int32_t handle) const
    {
        std::vector<Answer> found;
        for (const Answer& a : requester_answers)
            if (a.handle == handle)
                found.push_back(a);
        return found;
    }
    int32_t global(int index) const { return gStoryBase->globals[index]; }
    int32_t cell(int32_t object, int index) const { return SE_FindObject(object)->cells[index]; }
    // Counts the nodes of the timed waits and the start waits together.
    size_t pendingWaits() const
    {
        size_t n = 0;
        for (const ListHead* list : {&gProgramBase->timedWaits, &gProgramBase->startWaits})
            for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
                ++n;
        return n;
    }
    // Unloads and checks that every pending wait was answered 0 and nothing of the location is left.
    void unloadAnsweringEveryWait()
    {
        // The count has to be taken before the unload, which empties both lists. Clearing
        // task_answers next leaves only the answers given by the unload itself, one for each wait
        // counted here.
        const size_t pending = pendingWaits();
        ASSERT_GT(pending, 0u) << "the location should have been waiting for something";
        task_answers.clear();
        SYS_UnloadLocation(0);
        EXPECT_EQ(task_answers.size(), pending);
        for (const Answer& a : task_answers)
            EXPECT_EQ(a.value, 0);
        EXPECT_EQ(pendingWaits(), 0u);
        // The free count must be back at the full pool size, which shows that no wait node was
        // lost.
        EXPECT_EQ(gProgramBase->freeNodeCount, static_cast<uint32_t>(kWaitNodePoolSize));
        EXPECT_EQ(gStoryBase->tasks->count, 0u);
        EXPECT_EQ(gStoryBase->loadedLocation, 0);
        EXPECT_TRUE(SYS_IsListEmpty(gMovieList));
    }

    TestSystemBase system_;

private:
    std::filesystem::path previousFolder_;
    int32_t savedActive_ = 0;
    uint64_t bytesBefore_ = 0;
};
} // namespace

TEST_F(SampleLocation, TheFrontEndRunsThroughItsLifeCycle)
{
    // Globals: 0 beats, 1 started, 3 the screenshot's answer. Object 1's cells: 0 language, 1 track,
    // 2 engaged, 3 speaking.
    ASSERT_EQ(SYS_LoadLocation(kFrontEndLocation), 1);
    EXPECT_EQ(gProgramBase->engineFlags & PRGF_LOADING, PRGF_LOADING);
    EXPECT_EQ(SYS_InitLocation(kFrontEndLocation), 1);
    EXPECT_EQ(global(3), 1) << "without a capture pattern the screenshot writes nothing and answers 1";
    EXPECT_EQ(gProgramBase->answerFlags & PRGA_ANSWERED, PRGA_ANSWERED);
    EXPECT_EQ(gProgramBase->answerValue, 1);
    EXPECT_EQ(global(1), 0) << "the start waits until the location's first step is over";

    run(1000);
    EXPECT_EQ(global(1), 1);
    // A wait of 126 ms is seen at the 140 ms step, so seven slow beats take 980 ms; the floor of 6
    // leaves room for the delayed start. Ten beats of 100 ms fill the second.
    EXPECT_GE(global(0), 6) << "a beat every 100 to 126 ms, seen at 20 ms steps";
    EXPECT_LE(global(0), 10);

    start(1, kSoundScriptObject, "SetLanguage", {49});
    start(2, kSoundScriptObject, "SFX_Engage");
    // The cells are read without a run() in between, so the started functions must have done their
    // work within the call.
    EXPECT_EQ(cell(kSoundScriptObject, 0), 49);
    EXPECT_EQ(cell(kSoundScriptObject, 2), 1);
    start(3, kSoundScriptObject, "Speak", {1});
    EXPECT_EQ(cell(kSoundScriptObject, 3), 1);
    run(1000);
    // The first line is still being spoken after a second, so its answer can come only from the
    // cut that follows.
    EXPECT_TRUE(answersOf(3).empty());
    start(4, kSoundScriptObject, "Speak", {2}); // cuts the first line short
    run(20);
    ASSERT_EQ(answersOf(3).size(), 1u);
    EXPECT_GT(answersOf(3)[0].value, 2900);
    EXPECT_LE(answersOf(3)[0].value, 3000 + 255);
    EXPECT_TRUE(answersOf(4).empty());
    start(5, kSoundScriptObject, "PlayMusicToEnd", {7});
    EXPECT_EQ(cell(kSoundScriptObject, 1), 7);
    start(6, kSoundScriptObject, "CheckMusicVolume");
    EXPECT_EQ(answersOf(6), (std::vector<Answer> {{6, 100}}));

    unloadAnsweringEveryWait();
}

TEST_F(SampleLocation, TheFirstFlightRunsThroughItsLifeCycle)
{
    // Globals: 0 started, 2 age, 3 restarts. Object 2000's cells: 0 built, 1 static data; object 2100
    // inherits them and adds 2 last key, 3 running, 4 alerts, 5 paused, 6 name.
    ASSERT_EQ(SYS_LoadLocation(gStartLocation), 1);
    EXPECT_EQ(SYS_InitLocation(gStartLocation), 1);
    EXPECT_EQ(gProgramBase->answerValue, 1);
    EXPECT_EQ(global(0), gStartLocation);

    SYS_RunBuildScripts(1, 1, -1);
    EXPECT_EQ(gGalaxyBase->staticData, 1);
    EXPECT_EQ(gGalaxyBase->worldBuilt, 1);
    EXPECT_EQ(gGalaxyBase->worldInitialised, 1);
    EXPECT_EQ(gGalaxyBase->stateWord4, 1);
    // This is the -1 passed as the last argument of SYS_RunBuildScripts.
    EXPECT_EQ(cell(kWorldScriptObject, 0), -1);
    EXPECT_EQ(cell(kWorldScriptObject, 1), 1);
    // The cell holds a string's number, not its text, hence the lookup.
    EXPECT_STREQ(SE_GetStringText(cell(kFlightScriptObject, 6)), "Test");

    start(1, kFlightScriptObject, "Run", {-1});
    // Run answers at once, with no step taken, while the beats it sets off go on afterwards.
    EXPECT_EQ(answersOf(1), (std::vector<Answer> {{1, 1}}));
    EXPECT_EQ(cell(kFlightScriptObject, 3), 1);
    // Three of the longest beats take 3840 ms and four of the shortest take 4000 ms, so 3900 ms
    // gives exactly three whatever the random lengths are.
    run(3900); // three beats of 1000 to 1280 ms, never four
    start(2, kFlightScriptObject, "GetAge");
    ASSERT_EQ(answersOf(2).size(), 1u);
    EXPECT_EQ(answersOf(2)[0].value, 3) << "the flight's clock counts a second a beat";
    start(3, kFlightScriptObject, "Input", {42});
    EXPECT_EQ(cell(kFlightScriptObject, 2), 42);
    start(4, kFlightScriptObject, "NotifyAlert", {1});
    EXPECT_EQ(cell(kFlightScriptObject, 4), 1);

    // A saved game loaded into the running location restarts it.
    EXPECT_EQ(SYS_RunRestartLoop(gStartLocation), 1);
    EXPECT_EQ(global(3), 1);

    unloadAnsweringEveryWait();
}

TEST_F(SampleLocation, APendingLocationHandsTheFlightToTheFrontEndAndBack)
{
    ASSERT_EQ(SYS_LoadLocation(gStartLocation), 1);
    SYS_InitLocation(gStartLocation);
    // Setting the field only asks for the change; the single logic step after it unloads the
    // flight and loads the front end.
    gProgramBase->pendingLocation = kFrontEndLocation;
    run(20);
    EXPECT_EQ(gStoryBase->loadedLocation, kFrontEndLocation);
    run(1000);
    EXPECT_EQ(global(1), 1) << "the front end started";
    // kReloadStartLocation is a request, not the location that ends up loaded: afterwards
    // loadedLocation holds gStartLocation.
    gProgramBase->pendingLocation = kReloadStartLocation;
    run(20);
    EXPECT_EQ(gStoryBase->loadedLocation, gStartLocation);
    EXPECT_EQ(global(0), gStartLocation) << "the flight started again";
    // Sets the flight's beats going again before the unload, whose check requires at least one
    // pending wait.
    start(1, kFlightScriptObject, "Run", {-1});
    unloadAnsweringEveryWait();
}

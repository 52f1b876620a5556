/*
 * Drives the loading, starting, changing and unloading of locations with small script programs
 * that the tests assemble themselves. A test usually writes a program to the temporary data root,
 * loads it with SYS_LoadLocation, starts it with SYS_InitLocation and then moves time on with
 * tick. Calls made through SE_CallFunction start script functions, and two replaced completions
 * record the answers in file-level vectors that SetUp empties. SetUp opens the engine parts in a
 * fixed order, and TearDown unloads the location, closes them in reverse and compares the
 * allocated bytes with the starting count. A block lost anywhere in a test therefore fails that
 * test at its end.
 */
#include "location/location.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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
#include "system/system_base.h"
#include "tests/support/temp_folder.h"
#include "tools/scasm/assembler.h"
#include "world/galaxy_base.h"

namespace {
// One recorded completion call. The defaulted equality lets a test compare a whole vector of
// answers, so the order of the answers is checked along with their values.
struct Answer {
    int32_t handle;
    int32_t value;
    bool operator==(const Answer&) const = default;
};

// Calls that name this slot as their requester have their answers land in requester_answers. The
// recording lambdas capture nothing, which is why both vectors live outside the fixture.
constexpr int32_t kRequesterSlot = 19;
std::vector<Answer> requester_answers; // what slot 19 got
std::vector<Answer> task_answers; // every answer a script task got, in order

// Global 0 score (5 at first), 1 the location _Init last started, 2 the number of _Init runs.
constexpr const char* kLocation = R"(
.global score = 5
.global lastInit = 0
.global inits = 0
.func _Init(location)
    load @inits
    push 1
    add
    store @inits
    drop
    load $location
    store @lastInit
    drop
    return 11
.endf
.func Go(n)
    lib "P_LoadLocation", $n
    return
.endf
.func DelayLong()
    lib "P_Delay", 100000
    return
.endf
.func StartWait()
    lib "P_WaitForStart"
    return
.endf
.func WaitInterrupt()
    lib "P_WaitForInterrupt", 5000, 3
    return
.endf
)";

// The script engine, the program base, the galaxy and sound effect bases and the movie list over a
// temporary data root, with the scripted window system (the application active) and clock.
class LocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        // The globals changed here outlive a single test, so the old values are kept for TearDown
        // to put back.
        savedActive_ = gAppActive;
        gAppActive = 1;
        requester_answers.clear();
        task_answers.clear();
        gScriptError = 0;
        savedSystem_ = gSystemBase;
        savedStart_ = gStartLocation;
        system_.description = &gSystemDescription;
        gSystemBase = &system_;
        // A fixed seed gives every test the same random sequence.
        SYS_SeedRandom(3);
        SYS_FlushMemCaches();
        // Counted after the cache flush and before the first base is opened, so the comparison in
        // TearDown covers everything opened below.
        bytesBefore_ = gAllocatedBytes;
        ASSERT_NE(SE_OpenStoryBase(), nullptr);
        gStoryBase->slots[kRequesterSlot].completion = [](int32_t handle, int32_t value) {
            requester_answers.push_back({handle, value});
        };
        // This completion records the answer and then still hands it to SE_TaskReply. Without that
        // second step the waiting script tasks would never get their answers, and the tests would
        // see scripts that stop at their first wait.
        gStoryBase->slots[SLOT_SE].completion = [](int32_t id, int32_t value) {
            task_answers.push_back({id, value});
            SE_TaskReply(id, value);
        };
        ASSERT_NE(SYS_OpenProgramBase(), nullptr);
        ASSERT_NE(GS_OpenGalaxyBase(), nullptr);
        ASSERT_NE(SFX_OpenSoundEffectBase(), nullptr);
        gSoundEffectBase->language = kLanguageEnglish;
        ASSERT_NE(MOV_OpenLibrary(0), nullptr);
    }
    void TearDown() override
    {
        // The location goes first, while the program base, story base and movie list it uses are
        // still open.
        SYS_UnloadLocation(1);
        MOV_CloseLibrary();
        SFX_CloseSoundEffectBase();
        GS_CloseGalaxyBase();
        SYS_CloseProgramBase();
        SE_CloseStoryBase();
        gSystemBase = savedSystem_;
        gStartLocation = savedStart_;
        gAppActive = savedActive_;
        // The starting count was taken right after a flush, so the caches have to be emptied again
        // before the two numbers can be compared.
        SYS_FlushMemCaches();
        EXPECT_EQ(gAllocatedBytes, bytesBefore_) << "a block was not given back";
    }

    void writeProgram(const std::string& source, int32_t location)
    {
        // Location 1 becomes L/001.obj for the program and L/001.pch for the stack file. A failed
        // assembly ends only this helper, not the test that called it, so the test goes on without
        // the files and fails again at its load.
        scasm::Assembly assembly = scasm::assemble(source);
        ASSERT_TRUE(assembly.ok()) << assembly.messages();
        char name[32];
        std::snprintf(name, sizeof(name), "L/%03d.obj", location);
        folder_.write(name, assembly.program);
        std::snprintf(name, sizeof(name), "L/%03d.pch", location);
        folder_.write(name, assembly.stackFile);
    }
    // One logic step after ms of the scripted clock.
    void tick(uint32_t ms = 16)
    {
        // The clock moves before the step, so waits that run out within these milliseconds are
        // already due when the step looks at them.
        scripted_os().clock += ms;
        SYS_LogicTick();
    }
    int32_t global(int index) const { return gStoryBase->globals[index]; }
    int32_t loaded() const { return gStoryBase->loadedLocation; }
    size_t count(const ListHead* list) const
    {
        size_t n = 0;
        for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
            ++n;
        return n;
    }
    // The program's own clock as one number of milliseconds: 2 seconds and 5 milliseconds give
    // 2005. It is not the scripted clock, and it advances even when that one stands still.
    int32_t now() const { return gProgramBase->clockSeconds * 1000 + gProgramBase->clockMilliseconds; }
    // Enters texts {id, dynamic text or null for the static string handle} as a loaded page would.
    void enterTexts(const std::vector<std::pair<int32_t, const char*>>& texts, int32_t staticHandle)
    {
        // The table is put straight into the story base and the fixture never frees it, so it has
        // to go with the location or the base for the byte check to hold.
        StoryBase* base = gStoryBase;
        base->textCount = static_cast<int32_t>(texts.size());
        base->texts = static_cast<SETextEntry*>(
            SE_AllocMem(static_cast<uint32_t>(texts.size() * sizeof(SETextEntry)), MEMF_CLEAR));
        // An entry with text gets a string of its own, while a null entry shares staticHandle.
        for (size_t i = 0; i < texts.size(); ++i)
            base->texts[i]
                = {texts[i].first, texts[i].second ? SE_MakeString(texts[i].second) : staticHandle};
    }
    int32_t textHandle(int32_t id) const
    {
        // The first entry with the id wins, and 0 means that the id has no entry.
        for (int32_t i = 0; i < gStoryBase->textCount; ++i)
            if (gStoryBase->texts[i].id == id)
                return gStoryBase->texts[i].handle;
        return 0;
    }

    TempFolder folder_ {true};
    SystemBase system_ = {};

private:
    SystemBase* savedSystem_ = nullptr;
    int16_t savedStart_ = 1;
    int32_t savedActive_ = 0;
    uint64_t bytesBefore_ = 0;
};
} // namespace

TEST_F(LocationTest, LoadingUnloadsFirstAndMarksTheLocationAsLoading)
{
    writeProgram(kLocation, 1);
    ASSERT_EQ(SYS_LoadLocation(1), 1);
    EXPECT_EQ(loaded(), 1);
    EXPECT_EQ(gProgramBase->engineFlags & PRGF_LOADING, PRGF_LOADING);
    SE_CallFunction(kRequesterSlot, 1, 0, "DelayLong", 1, 0);
    ASSERT_EQ(count(&gProgramBase->timedWaits), 1u);
    // The newest waiting task sits at the tail of the wait list. Its id is copied now because the
    // next load ends the task.
    const int32_t waiting = reinterpret_cast<SETask*>(gStoryBase->waitList.tailPred)->id;

    // Loading the location that is already loaded is no shortcut: the old one is still unloaded,
    // and its wait is answered with 0.
    ASSERT_EQ(SYS_LoadLocation(1), 1);
    EXPECT_EQ(task_answers, (std::vector<Answer> {{waiting, 0}})) << "the old location's wait was answered";
    EXPECT_TRUE(SYS_IsListEmpty(&gProgramBase->timedWaits));
    EXPECT_EQ(gStoryBase->tasks->count, 0u);

    // The unload comes before the search for the new program, so a failed load leaves no location
    // at all, with the loading flag still set.
    EXPECT_EQ(SYS_LoadLocation(9), 0) << "no program file";
    EXPECT_EQ(loaded(), 0);
    EXPECT_EQ(gProgramBase->engineFlags & PRGF_LOADING, PRGF_LOADING);
}

TEST_F(LocationTest, InitRunsTheInitFunctionAndOneLogicStep)
{
    // The base program declares three globals, so the added one has index 3.
    writeProgram(std::string(kLocation) + R"(
.global started = 0
.func Waiter()
    lib "P_WaitForStart"
    drop
    push 1
    store @started
    return
.endf
)",
        1);
    ASSERT_EQ(SYS_LoadLocation(1), 1);
    SE_CallFunction(0, 0, 0, "Waiter", 0, 0); // waits for the start while the location loads
    const int32_t before = now();
    // The return value 1 is the call's own result. The 11 that _Init returns arrives separately in
    // answerValue.
    EXPECT_EQ(SYS_InitLocation(1), 1);
    EXPECT_EQ(gProgramBase->answerFlags & PRGA_ANSWERED, PRGA_ANSWERED);
    EXPECT_EQ(gProgramBase->answerValue, 11);
    EXPECT_EQ(global(1), 1);
    EXPECT_EQ(now() - before, 1) << "one logic step (the frozen clock counts 1 ms a tick)";
    EXPECT_EQ(gProgramBase->engineFlags & PRGF_LOADING, 0u);
    // The start wait was held through the location's own logic step.
    EXPECT_EQ(count(&gProgramBase->startWaits), 1u);
    tick();
    EXPECT_EQ(count(&gProgramBase->startWaits), 0u);
    EXPECT_EQ(global(3), 0) << "woken by the tick, it runs in the next walk";
    tick();
    EXPECT_EQ(global(3), 1);
}

// Each statement runs in a child process, so clearing gSystemBase there leaves the fixture's
// pointer as it was. The test asks for exit code 1 and for the message on the error stream.
TEST_F(LocationTest, LocationZeroEndsTheProgram)
{
    // The exit routine frees the SystemBase it finds; the fixture's record is not its to free.
    EXPECT_EXIT(
        {
            gSystemBase = nullptr;
            SYS_InitLocation(0);
        },
        testing::ExitedWithCode(1), "File not found");
    EXPECT_EXIT(
        {
            gSystemBase = nullptr;
            SYS_RunRestartLoop(0);
        },
        testing::ExitedWithCode(1), "File not found");
}

TEST_F(LocationTest, TextCorrectionsReplaceDynamicTextsOfTheLanguage)
{
    // Both programs have the same Held function, which hands out the handle of a static string.
    // The test needs such a handle to enter a text that is not dynamic.
    writeProgram(
        std::string(kLocation) + ".string held \"static text\"\n.func Held()\n    return =held\n.endf\n", 1);
    writeProgram(
        std::string(kLocation) + ".string held \"static text\"\n.func Held()\n    return =held\n.endf\n", 2);
    struct Case {
        int16_t location;
        int32_t language;
        std::vector<std::pair<int32_t, const char*>> after;
    };
    // Each row lists the texts expected after the start. In English at location 1, 2711 and 3842
    // change while 315 stays; in German 315 and 2711 change while 3842 stays. Location 2 changes
    // nothing, and the static text keeps its content in every row.
    const Case cases[] = {
        {2, kLanguageEnglish,
            {{315, "old 315"}, {2711, "old 2711"}, {2713, "static text"}, {3842, "old 3842"},
                {9999, "old 9999"}}},
        {1, kLanguageEnglish,
            {{315, "old 315"}, {2711, "Harbour of Corvane"}, {2713, "static text"},
                {3842, "Survey Satellite"}, {9999, "old 9999"}}},
        {1, kLanguageGerman,
            {{315, "Schildgenerator"}, {2711, "Hafen von Corvane"}, {2713, "static text"}, {3842, "old 3842"},
                {9999, "old 9999"}}},
        {1, 33, // any language but German is English
            {{315, "old 315"}, {2711, "Harbour of Corvane"}, {2713, "static text"},
                {3842, "Survey Satellite"}, {9999, "old 9999"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.location) + " in language " + std::to_string(c.language));
        ASSERT_EQ(SYS_LoadLocation(c.location), 1);
        SE_CallFunction(kRequesterSlot, 1, 0, "Held", 1, 0);
        // Held has no wait in it, so its answer is already recorded when the call returns.
        const int32_t held = requester_answers.back().value;
        ASSERT_GT(held, 0);
        // 2717 has a correction in both lists but no text here; 9999 is in neither list.
        enterTexts(
            {{315, "old 315"}, {2711, "old 2711"}, {2713, nullptr}, {3842, "old 3842"}, {9999, "old 9999"}},
            held);
        // The handles are noted before the start, to show that a correction changes the text
        // behind a handle and not the handle itself. Scripts that already hold the handle then see
        // the new text.
        std::vector<int32_t> handles;
        for (const auto& [id, text] : c.after)
            handles.push_back(textHandle(id));
        // The language has to be set before SYS_InitLocation, as the corrections are in place when
        // that call returns.
        gSoundEffectBase->language = c.language;
        SYS_InitLocation(c.location);
        for (size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(textHandle(c.after[i].first), handles[i]) << "a text keeps its handle";
            EXPECT_STREQ(SE_GetStringText(handles[i]), c.after[i].second) << "text " << c.after[i].first;
        }
        // A correction whose id has no text here, such as 2717, must not raise a script error.
        EXPECT_EQ(gScriptError, 0);
    }
}

TEST_F(LocationTest, APendingLocationTakesEffectAtTheEndOfTheLogicStep)
{
    writeProgram(kLocation, 1);
    writeProgram(kLocation, 3);
    struct Case {
        int16_t pending;
        int16_t startLocation;
        int32_t loaded;
        int32_t lastInit;
        int32_t score; // 5 when the globals were reset, else the 99 the test wrote
    };
    // A change to an ordinary location keeps the globals, even when it names the current location,
    // as in {3, 1, 3, 3, 99}. Only 255 and 114 go to gStartLocation and reset the score to 5. When
    // nothing loads, lastInit stays at the 3 left by the start of location 3 below.
    const Case cases[] = {
        {255, 1, 1, 1, 5}, // the start location again, with fresh globals
        {114, 1, 1, 1, 5}, {3, 1, 3, 3, 99}, {1, 3, 1, 1, 99},
        {7, 1, 0, 3, 99}, // no such program: _Init finds nothing to run
        {255, 8, 0, 3, 99}, // the start location does not load: the globals have no initial values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pending) + " with start location " + std::to_string(c.startLocation));
        gStartLocation = c.startLocation;
        // Every case begins from a started location 3, whatever the case before it left behind.
        ASSERT_EQ(SYS_LoadLocation(3), 1);
        SYS_InitLocation(3);
        // 99 differs from the initial 5, so the score tells afterwards whether the globals were
        // reset.
        gStoryBase->globals[0] = 99;
        SE_CallFunction(0, 0, 0, "Go", 0, 1, static_cast<int32_t>(c.pending));
        EXPECT_EQ(gProgramBase->pendingLocation, c.pending) << "set, but not yet served";
        EXPECT_EQ(loaded(), 3);
        tick();
        EXPECT_EQ(gProgramBase->pendingLocation, 0);
        EXPECT_EQ(loaded(), c.loaded);
        EXPECT_EQ(global(1), c.lastInit);
        EXPECT_EQ(global(0), c.score);
        EXPECT_EQ(gProgramBase->engineFlags & PRGF_LOADING, 0u);
    }
}

TEST_F(LocationTest, AChainOfImmediateLocationChangesIsBounded)
{
    // Every start of this location asks for the location again at once.
    writeProgram(R"(
.global inits = 0
.func _Init(location)
    load @inits
    push 1
    add
    store @inits
    drop
    lib "P_LoadLocation", 1
    return
.endf
)",
        1);
    ASSERT_EQ(SYS_LoadLocation(1), 1);
    // _Init sets a pending change, and the logic step inside SYS_InitLocation serves it by
    // starting the location again, which sets the next one. Without a limit this call would never
    // return. The globals survive each change, so inits can count the whole chain.
    SYS_InitLocation(1);
    EXPECT_EQ(global(0), 9) << "the first start and eight nested ones";
    EXPECT_EQ(gProgramBase->pendingLocation, 1) << "the ninth change waits for the next logic step";
    // The change left over is served now: 9 starts so far and 8 more make 17.
    tick();
    EXPECT_EQ(global(0), 17) << "the next step starts the location eight times again";
}

TEST_F(LocationTest, RestartLoopRunsUntilARestartFunctionAnswers)
{
    // The bounds are differences of now(), which grows by 1 for each step while the scripted clock
    // stands still. The delayed case spends 101 to 107 steps in the loop and one more after it,
    // which gives 102 to 108.
    struct Case {
        const char* name;
        const char* restart; // the body of _Restart
        int32_t minimumTicks;
        int32_t maximumTicks;
    };
    // A restart that answers at once skips the loop; one logic step still runs (its delay fires, its
    // task does not yet run again). One that waits 100 ms keeps the loop going for 101 to 107 steps.
    const Case cases[] = {
        {"answers at once",
            "fork\n jz child\n return 1\nchild:\n lib \"P_Delay\", 0\n drop\n push 1\n store @woke\n return",
            1, 1},
        {"answers after a delay", "lib \"P_Delay\", 100\n drop\n return 1", 102, 108},
        {"missing: answered 0 at once", nullptr, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = std::string(kLocation) + ".global woke = 0\n";
        // A null body leaves _Restart out of the program altogether, which is the missing case.
        if (c.restart)
            source += std::string(".func _Restart(location)\n") + c.restart + "\n.endf\n";
        // Object 1's "Restart" answers much later.
        source += ".object 1\n.func Restart()\n lib \"P_Delay\", 60000\n return\n.endf\n.endobj\n";
        writeProgram(source, 1);
        ASSERT_EQ(SYS_LoadLocation(1), 1);
        const int32_t before = now();
        EXPECT_EQ(SYS_RunRestartLoop(1), 1);
        EXPECT_EQ(gProgramBase->answerFlags & PRGA_ANSWERED, PRGA_ANSWERED);
        EXPECT_GE(now() - before, c.minimumTicks);
        EXPECT_LE(now() - before, c.maximumTicks);
        // Global 3 is woke, set only by the forked child once it runs again. It is still 0 because
        // the single step ends the child's delay without running the child.
        EXPECT_EQ(global(3), 0);
        // This wait exists only if object 1's Restart was called too. That it is still pending
        // shows that the loop waits for _Restart alone.
        EXPECT_EQ(count(&gProgramBase->timedWaits), 1u) << "only object 1's wait is left";
        EXPECT_EQ(gProgramBase->engineFlags & PRGF_LOADING, 0u);
    }
}

TEST_F(LocationTest, RestartLoopWithoutAProgramDoesNotWaitForAnAnswer)
{
    // No program was written for location 4, so no answer can ever come, and a loop that insisted
    // on one would hang here.
    EXPECT_EQ(SYS_RunRestartLoop(4), 1);
    EXPECT_EQ(gProgramBase->answerFlags & PRGA_ANSWERED, 0u);
}

TEST_F(LocationTest, UnloadAnswersEveryWaitThenFreesTheProgramAndTheMovies)
{
    writeProgram(kLocation, 1);
    ASSERT_EQ(SYS_LoadLocation(1), 1);
    // Index 0 is the long delay, 1 the start wait and 2 the interrupt wait, which is why the
    // expected answers below read 1, 0, 2.
    std::vector<int32_t> tasks;
    for (const char* name : {"DelayLong", "StartWait", "WaitInterrupt"}) {
        SE_CallFunction(kRequesterSlot, 1, 0, name, 1, 0);
        tasks.push_back(reinterpret_cast<SETask*>(gStoryBase->waitList.tailPred)->id);
    }
    // One movie has a requester to answer and the other has none, and the unload has to remove
    // both.
    for (int32_t requester : {77, 0}) {
        // The test never frees these records. The unload has to do it, or the byte check in
        // TearDown fails.
        auto* movie = static_cast<MOVMovie*>(SYS_AllocMem(sizeof(MOVMovie), MEMF_CLEAR));
        movie->number = 5;
        movie->requesterSlot = requester ? kRequesterSlot : 0;
        movie->requesterHandle = requester;
        SYS_AddHead(gMovieList, &movie->link);
    }
    SYS_UnloadLocation(0);
    // Start waits first, then the timed waits in list order; every task is answered before the free.
    EXPECT_EQ(task_answers, (std::vector<Answer> {{tasks[1], 0}, {tasks[0], 0}, {tasks[2], 0}}));
    EXPECT_TRUE(SYS_IsListEmpty(&gProgramBase->timedWaits));
    EXPECT_TRUE(SYS_IsListEmpty(&gProgramBase->startWaits));
    EXPECT_EQ(gProgramBase->freeNodeCount, 3000u);
    EXPECT_EQ(gStoryBase->tasks->count, 0u) << "no task survives";
    EXPECT_EQ(loaded(), 0);
    ASSERT_NE(gMovieList, nullptr) << "the list head stays";
    EXPECT_TRUE(SYS_IsListEmpty(gMovieList));
    // A second unload must be harmless, because TearDown unloads once more in every test.
    SYS_UnloadLocation(1); // nothing left to unload
}

TEST_F(LocationTest, BuildScriptsKeepTheWorldsAnswers)
{
    // The added globals have the indexes 3, 4 and 5. In Build, store leaves its value on the
    // stack, so a mode of 4 is saved and then becomes the answer 104; Init2 drops the stored value
    // because it does not need it.
    writeProgram(std::string(kLocation) + R"(
.global mode = 0
.global text = 0
.global init2Waits = 0
.object 2000
.func BuildStaticData()
    return 21
.endf
.func Build(m)
    load $m
    store @mode
    push 100
    add
    return
.endf
.endobj
.object 2100
.func Init2(t)
    load $t
    store @text
    drop
    load @init2Waits
    jz answer
    lib "P_Delay", 1000
    drop
answer:
    return 33
.endf
.endobj
)",
        1);
    struct Case {
        int32_t build;
        int32_t init2;
        int32_t init2Waits;
        int32_t worldBuilt;
        int32_t worldInitialised;
        int32_t stateWord4;
        int32_t mode;
    };
    // Build and Init2 run only when asked for. In the last row Init2 waits for 1000 ms, so the
    // world counts as initialised although stateWord4 has not received the 33 yet.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 4}, {1, 1, 0, 1, 1, 33, 4},
        {0, 1, 1, 0, 1, 0, 0}, // Init2 has not answered when the call returns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.build) + std::to_string(c.init2) + std::to_string(c.init2Waits));
        ASSERT_EQ(SYS_LoadLocation(1), 1);
        SYS_InitLocation(1);
        *gGalaxyBase = {};
        // These are set after the start and before the scripts run: mode must not keep the 4 of an
        // earlier case, and init2Waits chooses the path through Init2.
        gStoryBase->globals[3] = 0;
        gStoryBase->globals[5] = c.init2Waits;
        SYS_RunBuildScripts(c.build, c.init2, 4);
        // BuildStaticData runs in every case, even when both flags are 0.
        EXPECT_EQ(gGalaxyBase->staticData, 21);
        EXPECT_EQ(gGalaxyBase->worldBuilt, c.worldBuilt);
        EXPECT_EQ(gGalaxyBase->worldInitialised, c.worldInitialised);
        EXPECT_EQ(gGalaxyBase->stateWord4, c.stateWord4);
        EXPECT_EQ(global(3), c.mode);
        if (c.init2) {
            EXPECT_STREQ(SE_GetStringText(global(4)), "Test");
        }
        // Checked only where Build ran without Init2, so the answer can have come from nowhere
        // else.
        if (c.build && !c.init2) {
            EXPECT_EQ(gGalaxyBase->answerValue, 104) << "Build answered its mode + 100";
        }
    }
}

TEST_F(LocationTest, AQuitMessageDuringALogicStepEndsTheProgramNormally)
{
    // Queued before the child process starts, so the child finds the message in its first step.
    // The pattern below demands an empty error stream, which sets this exit apart from one with an
    // error message.
    scripted_os().queue = {{0, WM_QUIT, 0, 0}};
    EXPECT_EXIT(
        {
            gSystemBase = nullptr;
            SYS_LogicTick();
        },
        testing::ExitedWithCode(0), "^$");
}

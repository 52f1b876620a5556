/*
 * Calls the P_ time functions through small scripts, while a scripted clock decides how much time
 * passes. A script that waits leaves a node in the program base; step moves the clock, lets the
 * tick answer the waits that are due and then runs the engine so that the answered tasks go on.
 * Times lie on a circle of 32,400,000 ms, or nine hours, so sums and differences wrap. Delays get
 * a random extra, which the tests predict by drawing it themselves and seeding again with the same
 * number before the call.
 */
#include "script/p_time_library.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/os/scripted_os.h"
#include "script/call_by_name.h"
#include "system/clock.h"
#include "system/program_base.h"
#include "system/random.h"
#include "system/system_base.h"
#include "tests/script/script_fixture.h"

namespace {
// One script function per library function, each answering what the library answered.
constexpr const char* kTimeScripts = R"(
.func Delay(ms)
    lib "P_Delay", $ms
    return
.endf
.func Delay2(s, ms)
    lib "P_Delay", $s, $ms
    return
.endf
.func Delay3(a, b, c)
    lib "P_Delay", $a, $b, $c
    return
.endf
.func WaitStart()
    lib "P_WaitForStart"
    return
.endf
.func WaitInterrupt(ms, object)
    lib "P_WaitForInterrupt", $ms, $object
    return
.endf
.func Interrupt(object)
    lib "P_Interrupt", $object
    return
.endf
.func Random(n)
    lib "P_Random", $n
    return
.endf
.func RandomLowNorm(n, k)
    lib "P_RandomLowNorm", $n, $k
    return
.endf
.func AbsSec()
    lib "P_GetAbsSec"
    return
.endf
.func AbsMilliSec()
    lib "P_GetAbsMilliSec"
    return
.endf
.func AbsTime()
    lib "P_GetAbsTime"
    return
.endf
.func FrameDelay()
    lib "P_GetLastFrameDelay"
    return
.endf
.func SetWarp(f)
    lib "P_SetTimeWarpFactor", $f
    return
.endf
.func GetWarp()
    lib "P_GetTimeWarpFactor"
    return
.endf
.func CmpSec(a, b)
    lib "P_CmpSec", $a, $b
    return
.endf
.func AddSec(t, d)
    lib "P_AddSec", $t, $d
    return
.endf
.func CmpTime(a, b)
    lib "P_CmpTime", $a, $b
    return
.endf
.func AddTime(t, d)
    lib "P_AddTime", $t, $d
    return
.endf
.func SetAbsTime(s, ms)
    lib "P_SetAbsTime", $s, $ms
    return
.endf
.func SetDisplay(v)
    lib "P_SetTimeWarpFactorDisplay", $v
    return
.endf
.func GetDisplay()
    lib "P_GetTimeWarpFactorDisplay"
    return
.endf
.func Index19()
    push 0
    libcall @9:19
    return
.endf
)";

// A SystemBase, the scripted clock and an open program base beside the script engine.
class PTimeTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        scripted_os_reset();
        // system_ ends with the fixture, so the old pointer is kept and put back in TearDown;
        // otherwise gSystemBase would point to a dead object.
        savedSystem_ = gSystemBase;
        gSystemBase = &system_;
        scripted_os().clock = 1000;
        base_ = SYS_OpenProgramBase();
        ASSERT_NE(base_, nullptr);
        SYS_SeedRandom(7);
        load(kTimeScripts);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, closing the program base while system_ is still the
        // current SystemBase.
        SYS_CloseProgramBase();
        gSystemBase = savedSystem_;
        ScriptTest::TearDown();
    }

    // One logic step of ms: the tick answers the due waits, the walk resumes their tasks.
    void step(uint32_t ms)
    {
        // The clock has to move before the tick, which measures the time passed, and frame has to
        // come after it, or the tasks answered by this tick would resume one step late.
        scripted_os().clock += ms;
        SYS_ProgramTick();
        frame();
    }
    // Sets the game clock and lets one tick of 1 ms copy it.
    void setNow(int16_t seconds, int16_t milliseconds)
    {
        system_.clockSeconds = seconds;
        // One millisecond less is stored because the tick adds it again: for 123 s 456 ms it
        // stores 455, and for 0 ms it stores -1.
        system_.clockMilliseconds = static_cast<int16_t>(milliseconds - 1);
        step(1);
    }
    // Reads the copies in the program base, not system_. The two differ after P_SetAbsTime until
    // the next tick.
    int32_t now() const { return base_->clockSeconds * 1000 + base_->clockMilliseconds; }
    // Steps until the clock copies read the time (at most 32,767 ms a step, the longest frame gap).
    void stepTo(int32_t time)
    {
        // The distance is taken on the circle and walked in pieces of at most 30,000 ms; 200,000
        // ms take six full steps and one of 20,000. A time that already counts as reached or past
        // ends the loop without a step.
        for (int32_t d; (d = P_CmpTime(time, now())) > 0;)
            step(static_cast<uint32_t>(d < 30000 ? d : 30000));
    }
    std::vector<WaitNode*> nodes(const ListHead* list) const
    {
        std::vector<WaitNode*> found;
        // The cast relies on the list node being at the start of WaitNode.
        for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
            found.push_back(reinterpret_cast<WaitNode*>(node));
        return found;
    }
    WaitNode* lastTimedWait() const
    {
        // The tests read the tail right after a call and take it as the wait that call added.
        std::vector<WaitNode*> all = nodes(&base_->timedWaits);
        return all.empty() ? nullptr : all.back();
    }
    // Starts the function and answers what its caller got at once (nullopt while it waits).
    std::optional<int32_t> now_call(const std::string& name, const std::vector<int32_t>& args = {})
    {
        return call(0, name, args);
    }

    SystemBase system_ = {};
    ProgramBase* base_ = nullptr;

private:
    SystemBase* savedSystem_ = nullptr;
};
} // namespace

TEST_F(PTimeTest, DelaysWaitTheirLengthPlusASpreadOfUpToASixteenth)
{
    struct Case {
        const char* function;
        std::vector<int32_t> args;
        int32_t total; // milliseconds asked for
        int16_t spread; // the extra is drawn from 0 .. spread - 1; spread <= 0 gives 1
    };
    // The spreads follow total / 16 + 1 with a cap of 256: 2500 / 16 is 156, giving 157, while
    // 5000 / 16 + 1 would be 313 and is cut to 256. The last row is 65,000,000 ms, which on the
    // circle is 2 * 32,400,000 + 200,000, so it ends after about 200 seconds.
    const Case cases[] = {
        {"Delay", {0}, 0, 1}, // waits at least until the next tick
        {"Delay", {15}, 15, 1},
        {"Delay", {16}, 16, 2},
        {"Delay", {4095}, 4095, 256},
        {"Delay", {5000}, 5000, 256},
        {"Delay2", {2, 500}, 2500, 157},
        {"Delay3", {2, 500, 9}, 2, 1}, // three arguments: the first is the milliseconds
        {"Delay", {-16}, -16, 0}, // already due: fires at the next tick
        // About 18 hours: the due time is reduced onto the nine-hour circle, so the wait still ends.
        {"Delay2", {65000, 0}, 65000000, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.total));
        setNow(100, 0);
        const int32_t start = now();
        // The draw made here is the one the library will make, since the generator is seeded with
        // 11 again before the call. A further draw between the second seeding and the call would
        // break the prediction.
        SYS_SeedRandom(11);
        const int32_t extra = SYS_RandomBelow(c.spread);
        SYS_SeedRandom(11);
        answers.clear();
        EXPECT_EQ(now_call(c.function, c.args), std::nullopt);
        WaitNode* node = lastTimedWait();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->slot, SLOT_SE);
        EXPECT_EQ(node->flags & WAITF_INTERRUPTIBLE, 0);
        const int32_t due = SYS_ClockAdd(start, c.total + extra);
        EXPECT_EQ(node->dueTime, due);
        // Rows whose due time is not ahead of the start skip this part, as they have no moment
        // before the due time to look at.
        if (P_CmpTime(due, start) > 0) {
            stepTo(SYS_ClockAdd(due, -1));
            EXPECT_TRUE(answers.empty()) << "answered before the due time";
        }
        step(1);
        EXPECT_EQ(answers, (std::vector<Answer> {{1, 0}}));
        // The pool is full again with its 3000 nodes, so the finished wait has given its node
        // back.
        EXPECT_EQ(base_->freeNodeCount, 3000u);
    }
}

TEST_F(PTimeTest, ADelayAcrossTheNineHourWrapFiresInTime)
{
    // One second before the wrap: 32,399,000 + 5000 is 32,404,000, which becomes 4000 plus the
    // extra. A plain comparison of numbers would take that due time as long past.
    setNow(32399, 0);
    SYS_SeedRandom(11);
    const int32_t extra = SYS_RandomBelow(256);
    SYS_SeedRandom(11);
    EXPECT_EQ(now_call("Delay", {5000}), std::nullopt);
    const int32_t due = 32399000 + 5000 + extra - kClockCircleMs;
    ASSERT_EQ(lastTimedWait()->dueTime, due);
    // Stops one millisecond short, so the two checks around the last step pin the wait to its
    // exact due time.
    step(5000 + static_cast<uint32_t>(extra) - 1);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(now(), due - 1);
    step(1);
    EXPECT_EQ(answers, (std::vector<Answer> {{1, 0}}));
}

TEST_F(PTimeTest, WaitsEndAtTheStartTimeoutOrInterrupt)
{
    struct Case {
        const char* name;
        bool loading; // a location is being loaded during the first tick
        int32_t waitMs; // P_WaitForInterrupt's time; -1 for P_WaitForStart
        int16_t spread;
        int32_t interruptAfter; // -1: never interrupted
        std::vector<Answer> afterFirstTick;
        int32_t expectRemaining; // the answer once ended (before the spread is added)
    };
    // The spread of 63 is 1000 / 16 + 1. A wait that runs out answers 0, and an interrupted one
    // answers the time it had left.
    const Case cases[] = {
        {"start wait, no location loading", false, -1, 0, -1, {{1, 0}}, 0},
        {"start wait held while loading", true, -1, 0, -1, {}, 0},
        {"interruptible wait runs out", false, 1000, 63, -1, {}, 0},
        {"interrupted 300 ms early", false, 1000, 63, 700, {}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNow(10, 0);
        answers.clear();
        base_->engineFlags = c.loading ? PRGF_LOADING : 0;
        // A negative waitMs selects the start wait, which has no due time and depends on
        // PRGF_LOADING alone.
        if (c.waitMs < 0) {
            EXPECT_EQ(now_call("WaitStart"), std::nullopt);
            ASSERT_EQ(nodes(&base_->startWaits).size(), 1u);
            step(1);
            EXPECT_EQ(answers, c.afterFirstTick);
            // With the flag cleared, the held wait ends at the next tick. In the row that was not
            // loading, the second step must not add another answer.
            base_->engineFlags = 0;
            step(1);
            EXPECT_EQ(answers, (std::vector<Answer> {{1, 0}}));
            continue;
        }
        SYS_SeedRandom(11);
        const int32_t extra = SYS_RandomBelow(c.spread);
        SYS_SeedRandom(11);
        EXPECT_EQ(now_call("WaitInterrupt", {c.waitMs, 77}), std::nullopt);
        WaitNode* node = lastTimedWait();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->object, 77);
        EXPECT_EQ(node->flags & WAITF_INTERRUPTIBLE, WAITF_INTERRUPTIBLE);
        step(1);
        EXPECT_EQ(answers, c.afterFirstTick);
        if (c.interruptAfter < 0) {
            // setNow(10, 0) put the start at 10,000 ms, so the due time is counted from there and
            // not from the tick already made.
            stepTo(SYS_ClockAdd(10000, c.waitMs + extra));
            EXPECT_EQ(answers, (std::vector<Answer> {{1, 0}}));
            continue;
        }
        stepTo(10000 + c.interruptAfter);
        answers.clear();
        call(0, "Interrupt", {77});
        ASSERT_EQ(answers.size(), 1u) << "P_Interrupt answers its own caller at once";
        EXPECT_EQ(answers[0], (Answer {1, 0}));
        // The interrupt has marked the wait as answered, but its task runs on only when the engine
        // walks its tasks again.
        frame(); // the interrupted task resumes
        ASSERT_EQ(answers.size(), 2u);
        // Due at 11,000 plus the extra and interrupted at 10,700, the wait has 300 ms plus the
        // extra left.
        EXPECT_EQ(answers[1], (Answer {1, c.expectRemaining + extra}));
        EXPECT_TRUE(SYS_IsListEmpty(&base_->timedWaits));
    }
}

TEST_F(PTimeTest, InterruptEndsTheObjectsInterruptibleWaitsInOrder)
{
    // Every answer a task gets, in the order the library gives them.
    static std::vector<Answer> taskAnswers;
    // Stands in for the slot's completion function to record the order of the answers, and passes
    // each one on so that the tasks still continue. taskAnswers is static so that the lambda can
    // use it without a capture.
    gStoryBase->slots[SLOT_SE].completion = [](int32_t id, int32_t value) {
        taskAnswers.push_back({id, value});
        SE_TaskReply(id, value);
    };
    struct Wait {
        const char* function;
        int32_t ms;
        int32_t object;
    };
    struct Case {
        const char* name;
        std::vector<Wait> waits;
        int32_t object;
        std::vector<size_t> ended; // the waits answered, in answer order
    };
    const Case cases[] = {
        {"two waits on the object, one on another",
            {{"WaitInterrupt", 1000, 5}, {"WaitInterrupt", 400, 6}, {"WaitInterrupt", 2000, 5}}, 5, {0, 2}},
        {"no wait on the object", {{"WaitInterrupt", 1000, 6}}, 5, {}},
        {"a plain delay is not interruptible", {{"Delay", 1000, 0}, {"WaitInterrupt", 1000, 0}}, 0, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNow(20, 0);
        std::vector<int32_t> tasks;
        std::vector<int32_t> dues;
        for (const Wait& w : c.waits) {
            SE_CallFunction(kTestRequesterSlot, 2, 0, w.function, 1, 2, w.ms, w.object);
            // The task just started waits at the tail of the list, so its id has to be read before
            // the next call adds another.
            tasks.push_back(reinterpret_cast<SETask*>(gStoryBase->waitList.tailPred)->id);
            dues.push_back(lastTimedWait()->dueTime);
        }
        step(100);
        taskAnswers.clear();
        answers.clear();
        EXPECT_EQ(now_call("Interrupt", {c.object}), 0);
        // One more than the waits ended, because the task that called P_Interrupt is answered
        // through the same slot.
        ASSERT_EQ(taskAnswers.size(), c.ended.size() + 1);
        // Each ended wait answers its due time minus now: 1000 ms interrupted after 100 leave 900
        // plus the extra.
        for (size_t k = 0; k < c.ended.size(); ++k)
            EXPECT_EQ(taskAnswers[k], (Answer {tasks[c.ended[k]], dues[c.ended[k]] - now()}));
        EXPECT_EQ(taskAnswers.back().value, 0) << "the caller of P_Interrupt comes last";
        EXPECT_EQ(nodes(&base_->timedWaits).size(), c.waits.size() - c.ended.size());
        // Waits that were not interrupted are cancelled, so that they are not counted among the
        // timed waits of the next row.
        SYS_CancelAllWaits();
        frame();
    }
}

TEST_F(PTimeTest, ClocksReadTheCopiesAndSetTheGameClock)
{
    setNow(123, 456);
    step(40);
    struct Case {
        const char* function;
        std::vector<int32_t> args;
        int32_t answer;
    };
    // No tick runs between the rows, so the clock copies stay at 123 s 496 ms throughout, even
    // after the P_SetAbsTime rows. Wrapped results add or take off a whole circle: 10 - 32390 is
    // -32380, plus 32400 is 20, and 5 - 10 is -5, which becomes 32395.
    const Case reads[] = {
        {"AbsSec", {}, 123},
        {"AbsMilliSec", {}, 496},
        {"AbsTime", {}, 123496},
        {"FrameDelay", {}, 40},
        {"CmpSec", {10, 32400 - 10}, 20},
        {"CmpSec", {32400 - 10, 10}, -20},
        {"CmpSec", {500, 500}, 0},
        {"CmpSec", {100, 200}, -100},
        {"CmpSec", {0x10000 + 100, 200}, -100}, // only the low 16 bits count
        {"AddSec", {32400 - 10, 20}, 10},
        // A sum of exactly a day's seconds wraps to 0; one less stays.
        {"AddSec", {32390, 9}, 32399},
        {"AddSec", {32390, 10}, 0},
        {"AddSec", {32390, 11}, 1},
        {"AddSec", {5, -10}, 32395},
        {"AddSec", {100, 50}, 150},
        {"CmpTime", {100, 32399900}, 200},
        {"CmpTime", {32399900, 100}, -200},
        {"CmpTime", {7, 7}, 0},
        {"AddTime", {32399500, 1000}, 500},
        {"AddTime", {500, -1000}, 32399500},
        {"AddTime", {100, 50}, 150},
        {"SetAbsTime", {30, 250}, 30250},
        {"SetAbsTime", {0x10000 + 2, 0x20000 + 5}, 2005},
    };
    for (const Case& c : reads)
        EXPECT_EQ(now_call(c.function, c.args), c.answer)
            << c.function << " " << testing::PrintToString(c.args);

    // The last P_SetAbsTime wrote the SystemBase; the copies follow at the next tick.
    EXPECT_EQ(system_.clockSeconds, 2);
    EXPECT_EQ(system_.clockMilliseconds, 5);
    EXPECT_EQ(system_.gameTime, 2005u);
    EXPECT_EQ(system_.frameDelay, 0u);
    // Still the old time, because the copies change only with a tick. The step below then adds its
    // 10 ms to the new time: 2005 + 10 = 2015.
    EXPECT_EQ(now_call("AbsTime"), 123496);
    step(10);
    EXPECT_EQ(now_call("AbsTime"), 2015);
}

TEST_F(PTimeTest, WarpFactorIsNeverBelowOne)
{
    struct Case {
        int32_t factor;
        int32_t displayBefore;
        int32_t factorAfter;
        int32_t displayAfter;
    };
    // The factor is cut to a signed 16-bit value first and raised to 1 afterwards, so 0xffff
    // becomes -1 and then 1. A resulting factor of 1 also sets the display value to 1, even when 1
    // was asked for; larger factors leave the 7 alone.
    const Case cases[] = {
        {0, 7, 1, 1},
        {1, 7, 1, 1},
        {-3, 7, 1, 1},
        {4, 7, 4, 7},
        {0x10005, 7, 5, 7}, // the low 16 bits
        {0xffff, 7, 1, 1}, // -1 as 16 bits
        {0x7fff, 7, 0x7fff, 7},
    };
    for (const Case& c : cases) {
        // The display value is set before the factor, since setting the factor may overwrite it.
        EXPECT_EQ(now_call("SetDisplay", {c.displayBefore}), 1);
        EXPECT_EQ(now_call("SetWarp", {c.factor}), 1);
        EXPECT_EQ(system_.timeWarp, c.factorAfter) << c.factor;
        EXPECT_EQ(now_call("GetWarp"), c.factorAfter) << c.factor;
        EXPECT_EQ(now_call("GetDisplay"), c.displayAfter) << c.factor;
    }
    // Unlike the factor, the display value has no lower limit: the low 16 bits of 0x1fffe are
    // 0xfffe, which is -2.
    EXPECT_EQ(now_call("SetDisplay", {0x1fffe}), 1);
    EXPECT_EQ(now_call("GetDisplay"), -2) << "read back as a signed 16-bit value";
}

TEST_F(PTimeTest, RandomNumbersMapDrawsByRejection)
{
    // Seed 7 starts the sequence 19564, 9806, 10868, ...; seed 411914 starts with 21 numbers of 16385
    // or more (the 22nd is 3817); seed 1525422 starts with 20 of them, then 2654.
    struct Case {
        const char* function;
        std::vector<int32_t> args;
        uint32_t seed;
        int32_t answer;
    };
    // A draw counts only below the largest multiple of n in the range: for 10000 that is 30000, so
    // 19564 is accepted and gives 9564. The two rows above 32768 shift the draw left by 16 first;
    // 40000 then gives 26304. After 21 rejected draws the answer is 0. The RandomLowNorm rows
    // equal twice the distance between the mean and n / 2: 2 * |6 - 5| = 2 and 2 * |35 - 50| = 30.
    // With a k of 0 the mean counts as 0, so 7 gives 2 * 3 = 6.
    const Case cases[] = {
        {"Random", {0}, 7, 0},
        {"Random", {1}, 7, 0},
        {"Random", {-5}, 7, 0},
        {"Random", {INT32_MIN}, 7, 0},
        {"Random", {6}, 7, 19564 % 6},
        {"Random", {10000}, 7, 9564},
        {"Random", {20000}, 7, 19564},
        {"Random", {19000}, 7, 9806}, // 19564 is not below 19000 * 1
        {"Random", {32768}, 7, 19564},
        {"Random", {40000}, 7, static_cast<int32_t>((19564u << 16) % 40000u)},
        {"Random", {16385}, 411914, 0}, // 21 draws rejected
        {"Random", {16385}, 1525422, 2654}, // the 21st draw is accepted
        {"Random", {0x40000001}, 411914, 0},
        {"Random", {0x40000001}, 1525422, static_cast<int32_t>(2654u << 16)},
        {"RandomLowNorm", {10, 3}, 7, 2}, // draws 4, 6, 8: mean 6, half 5
        {"RandomLowNorm", {100, 2}, 7, 30}, // draws 64, 6: mean 35, half 50
        {"RandomLowNorm", {10, 0}, 7, 10},
        {"RandomLowNorm", {7, 0}, 7, 6},
        {"RandomLowNorm", {-7, -2}, 7, 6},
        {"RandomLowNorm", {0, 5}, 7, 0},
        {"RandomLowNorm", {1, 4}, 7, 0},
    };
    for (const Case& c : cases) {
        // Seeding for each row keeps its result independent of how many numbers the rows before it
        // drew.
        SYS_SeedRandom(c.seed);
        EXPECT_EQ(now_call(c.function, c.args), c.answer)
            << c.function << " " << testing::PrintToString(c.args) << " seed " << c.seed;
    }
}

TEST_F(PTimeTest, AnIndexPastTheTableAnswersZeroWithAScriptError)
{
    // GetWarp also answers 0 here, so the answer alone does not tell a valid index from a bad one;
    // the error count does.
    EXPECT_EQ(now_call("GetWarp"), 0);
    EXPECT_EQ(gScriptError, 0);
    EXPECT_EQ(now_call("Index19"), 0);
    EXPECT_EQ(gScriptError, 1);
}

TEST_F(PTimeTest, WaitsWithoutAProgramBaseAnswerAtOnce)
{
    SYS_CloseProgramBase();
    // The fixture's helpers read through base_, so it must not keep pointing at the closed base.
    base_ = nullptr;
    // A value instead of nullopt shows that the script did not wait; with no program base, no tick
    // could end such a wait.
    EXPECT_EQ(now_call("Delay", {100}), 0);
    EXPECT_EQ(now_call("WaitStart"), 0);
    EXPECT_EQ(now_call("WaitInterrupt", {100, 1}), 0);
    EXPECT_EQ(now_call("Interrupt", {1}), 0);
    EXPECT_EQ(now_call("AbsTime"), 0);
    // Opened again so that TearDown has a base to close.
    base_ = SYS_OpenProgramBase();
}

TEST_F(PTimeTest, WaitNodesComeFromMemoryOnceThePoolIsEmpty)
{
    std::vector<WaitNode*> held;
    // Empties the pool and keeps the nodes, so the delay below has to get its node from elsewhere.
    while (base_->freeNodeCount > 0)
        held.push_back(SYS_TakeWaitNode());
    EXPECT_EQ(now_call("Delay", {10}), std::nullopt);
    WaitNode* node = lastTimedWait();
    ASSERT_NE(node, nullptr);
    // Without WAITF_POOL the node is marked as not belonging to the pool.
    EXPECT_EQ(node->flags & WAITF_POOL, 0);
    // The 10 ms delay has a spread of 1 and so no extra; 300 ms are more than enough to end it.
    step(300);
    EXPECT_EQ(answers, (std::vector<Answer> {{1, 0}}));
    // The held nodes go back before TearDown closes the program base they came from.
    for (WaitNode* pooled : held)
        SYS_GiveBackWaitNode(pooled);
}

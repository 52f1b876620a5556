/*
 * Checks the gates and the route search on a grid of 20 by 10 sectors, by direct calls and through
 * script tasks. The fixture writes one small script function for every library index and argument
 * count, loads them, and then opens the galaxy base. A gate serves one direction of travel, so
 * most tests join neighbours with a pair. The route query gives the direction of the first jump
 * and the length query the number of jumps; results are cached, and removing a gate empties that
 * cache.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/world/world_fixture.h"
#include "tools/scasm/assembler.h"

namespace {
// The name carries index and argument count: index 4 with 3 arguments is G4_3.
std::string gs_wrapper(int32_t index, size_t arguments)
{
    return "G" + std::to_string(index) + "_" + std::to_string(arguments);
}

class GalaxyTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        std::string source;
        // Nine functions with 0 to 4 arguments make 45 wrappers. They include counts a function
        // does not expect, which the test of missing arguments needs.
        for (int32_t index = 0; index < 9; ++index)
            for (size_t n = 0; n <= 4; ++n) {
                std::string params, operands;
                // For n = 2 this gives the parameters "p1, p2" and the operands ", $p1, $p2"; the
                // operands start with a comma because they follow the library name.
                for (size_t k = 1; k <= n; ++k) {
                    params += (k > 1 ? ", p" : "p") + std::to_string(k);
                    operands += ", $p" + std::to_string(k);
                }
                source += ".func " + gs_wrapper(index, n) + "(" + params + ")\n    lib \"" + kGSNames[index]
                    + "\"" + operands + "\n    return\n.endf\n";
            }
        const scasm::Assembly assembly = scasm::assemble(source);
        ASSERT_TRUE(assembly.ok()) << assembly.messages();
        folder_.write("L/002.obj", assembly.program);
        folder_.write("L/002.pch", assembly.stackFile);
        ASSERT_EQ(SE_LoadProgram(2), 1);
        // Opened last, when the program is loaded; each test starts with a base that has no gates.
        ASSERT_NE(GS_OpenGalaxyBase(), nullptr);
    }
    void TearDown() override
    {
        GS_CloseGalaxyBase();
        WorldTest::TearDown();
    }

    // Calls the GS_ function from a script task and answers its answer.
    int32_t gs(int32_t index, const std::vector<int32_t>& args)
    {
        // Drops replies left from earlier calls, so that exactly one reply below means this call
        // answered at once.
        takeReplies();
        const std::string name = gs_wrapper(index, args.size());
        SE_CallFunctionWithValues(
            kWorldRequesterSlot, 7, 0, name.c_str(), 1, static_cast<int32_t>(args.size()), args.data());
        const std::vector<WorldReply> got = takeReplies();
        EXPECT_EQ(got.size(), 1u) << name << " answers at once";
        // Without a reply the expectation above has already failed; -100 just keeps the test from
        // reading an empty list.
        return got.empty() ? -100 : got[0].value;
    }

    // Gates both ways between (c, r) and its neighbour in direction d.
    static void join(int32_t c, int32_t r, int32_t d)
    {
        // Column and row steps in the order of the direction numbers: up, down, left, right.
        // Opposite directions differ in the lowest bit, so d ^ 1 turns right (3) into left (2) for
        // the gate back.
        static constexpr int32_t kStep[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
        GS_AddGate(c, r, d);
        GS_AddGate(c + kStep[d][0], r + kStep[d][1], d ^ 1);
    }
};
} // namespace

TEST_F(GalaxyTest, OpeningEmptiesTheCacheAndRegistersTheLibrary)
{
    for (int32_t c : {0, 19})
        for (int32_t r : {0, 9})
            EXPECT_EQ(GS_RouteCacheEntry(c, r, 19 - c, 9 - r), kRouteUnknown);
    EXPECT_EQ(gStoryBase->slots[SLOT_GS].dispatcher, GS_Dispatch);
    GS_ScriptAnswer(0, 42);
    EXPECT_EQ(gGalaxyBase->answerFlag, 1);
    EXPECT_EQ(gGalaxyBase->answerValue, 42);
}

TEST_F(GalaxyTest, ARouteToTheSameSectorNeedsNoSearch)
{
    EXPECT_EQ(GS_RouteLen(4, 4, 4, 4), 0);
    // The query stores its own mark for a sector paired with itself, distinct from the unknown
    // entry a fresh cache holds.
    EXPECT_EQ(GS_RouteCacheEntry(4, 4, 4, 4), kRouteSameSector);
    EXPECT_EQ(GS_Route(4, 4, 4, 4), kRouteAnswerSame);
}

TEST_F(GalaxyTest, AChainOfThreeGatesInARow)
{
    // Joins columns 2-3, 3-4 and 4-5 of row 3, which makes three jumps from one end to the other.
    for (int32_t c = 2; c < 5; ++c)
        join(c, 3, GSD_COLUMN_RIGHT);
    EXPECT_EQ(GS_RouteLen(2, 3, 5, 3), 3);
    EXPECT_EQ(GS_Route(2, 3, 5, 3), GSD_COLUMN_RIGHT);
    EXPECT_EQ(GS_Route(5, 3, 2, 3), GSD_COLUMN_LEFT);
    EXPECT_EQ(GS_RouteLen(3, 3, 5, 3), 2);
    EXPECT_EQ(GS_RouteLen(2, 3, 6, 3), kRouteAnswerNone) << "one sector beyond the chain";
    EXPECT_EQ(GS_Route(2, 4, 5, 3), kRouteAnswerNone);

    // A jump from (3, 3) into (4, 3) rests on the gate of (4, 3) towards (3, 3).
    GS_RemoveGate(4, 3, GSD_COLUMN_LEFT);
    EXPECT_EQ(GS_RouteCacheEntry(2, 3, 5, 3), kRouteUnknown) << "the change emptied the cache";
    EXPECT_EQ(GS_Route(2, 3, 5, 3), kRouteAnswerNone);
    EXPECT_EQ(GS_RouteLen(2, 3, 5, 3), kRouteAnswerNone);
    // The way back jumps from (4, 3) into (3, 3) and rests on the gate of (3, 3) to the right,
    // which was not removed.
    EXPECT_EQ(GS_RouteLen(5, 3, 2, 3), 3) << "the other way still has its gates";
}

TEST_F(GalaxyTest, AOneSidedGateRoutesOneWayOnly)
{
    GS_AddGate(6, 6, GSD_ROW_DOWN); // in A = (6, 6), towards B = (6, 7)
    EXPECT_EQ(GS_Route(6, 7, 6, 6), GSD_ROW_UP) << "from B into A";
    EXPECT_EQ(GS_RouteLen(6, 7, 6, 6), 1);
    // The jump from A into B would need a gate in B pointing up to A, and there is none.
    EXPECT_EQ(GS_Route(6, 6, 6, 7), kRouteAnswerNone);
}

TEST_F(GalaxyTest, TheRouteAroundAnObstacleAndAcrossTheGrid)
{
    // Column 0, row 0 and column 19 joined all along, and row 9 cut between columns 10 and 11.
    for (int32_t c = 0; c < 19; ++c)
        join(c, 0, GSD_COLUMN_RIGHT);
    for (int32_t r = 0; r < 9; ++r)
        join(19, r, GSD_ROW_DOWN);
    for (int32_t r = 0; r < 9; ++r)
        join(0, r, GSD_ROW_DOWN);
    for (int32_t c = 0; c < 19; ++c)
        if (c != 10)
            join(c, 9, GSD_COLUMN_RIGHT);
    // With row 9 cut, the way is 9 jumps up column 0, 19 along row 0 and 9 down column 19, 37 in
    // all.
    EXPECT_EQ(GS_RouteLen(0, 9, 19, 9), 9 + 19 + 9);
    EXPECT_EQ(GS_Route(0, 9, 19, 9), GSD_ROW_UP);
    // Closing the gap opens the straight way of 19 jumps, and the longer route found before must
    // no longer be given.
    join(10, 9, GSD_COLUMN_RIGHT);
    EXPECT_EQ(GS_RouteLen(0, 9, 19, 9), 19);
    EXPECT_EQ(GS_Route(0, 9, 19, 9), GSD_COLUMN_RIGHT);
    EXPECT_EQ(GS_RouteLen(0, 0, 19, 9), 28);
}

TEST_F(GalaxyTest, ARouteLongerThanSixtyTwoJumpsIsNoNoRoute)
{
    // A snake through every sector: 199 jumps from (0, 0) to its end.
    for (int32_t c = 0; c < 20; ++c) {
        for (int32_t r = 0; r < 9; ++r)
            join(c, r, GSD_ROW_DOWN);
        // Even columns are run downwards and cross at row 9, odd ones upwards and cross at row 0,
        // so there is a single way through.
        if (c < 19)
            join(c, c % 2 ? 0 : 9, GSD_COLUMN_RIGHT);
    }
    struct Case {
        int32_t c2, r2, jumps;
    };
    // Around the one-byte limit of 62 jumps, in column 6, and the far end.
    for (const Case& k :
        {Case {6, 1, 61}, Case {6, 2, 62}, Case {6, 3, 63}, Case {6, 4, 64}, Case {19, 0, 199}})
        EXPECT_EQ(GS_RouteLen(0, 0, k.c2, k.r2), k.jumps) << k.c2 << "," << k.r2;
}

TEST_F(GalaxyTest, TheLibraryAnswersAtOnce)
{
    for (int32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(gs(index, {}), 0);
        EXPECT_FALSE(scriptError()) << index;
    }
    // By index, 4 adds a gate, 5 removes one, 6 gives the first direction, 7 the length and 8 the
    // gates of a sector as bits.
    EXPECT_EQ(gs(4, {3, 3, GSD_COLUMN_RIGHT}), 0);
    EXPECT_EQ(gs(4, {4, 3, GSD_COLUMN_LEFT}), 0);
    // A gate is bit 1 << direction: right, 3, reads as 8 and left, 2, as 4.
    EXPECT_EQ(gs(8, {3, 3}), 8);
    EXPECT_EQ(gs(8, {4, 3}), 4);
    EXPECT_EQ(gs(6, {3, 3, 4, 3}), GSD_COLUMN_RIGHT);
    EXPECT_EQ(gs(7, {3, 3, 4, 3}), 1);
    EXPECT_EQ(gs(6, {3, 3, 3, 3}), kRouteAnswerSame);
    EXPECT_EQ(gs(6, {3, 3, 9, 9}), kRouteAnswerNone);
    EXPECT_EQ(gs(5, {3, 3, GSD_COLUMN_RIGHT}), 0);
    // Removing takes away the one gate named, and with it the sector's last bit.
    EXPECT_EQ(gs(8, {3, 3}), 0);
    EXPECT_FALSE(scriptError());
}

TEST_F(GalaxyTest, CoordinatesOutsideTheGridAreRefusedWithTheScriptError)
{
    struct Case {
        int32_t c, r;
        bool inside;
    };
    // Pairs the values just inside the grid, 0 and 19 for columns and 0 and 9 for rows, with those
    // just outside.
    const Case cases[] = {{-1, 0, false}, {0, 0, true}, {19, 9, true}, {20, 9, false}, {19, 10, false},
        {0, -1, false}, {1, 1, true}, {18, 8, true}};
    for (const Case& k : cases) {
        EXPECT_EQ(gs(4, {k.c, k.r, GSD_ROW_UP}), 0);
        // Reading the script error also clears it, so each of the five calls is judged alone.
        EXPECT_EQ(scriptError(), !k.inside) << k.c << "," << k.r;
        // The gate of (0, 0) upwards points out of the grid and is stored all the same, so the
        // bits read 1 there too.
        EXPECT_EQ(gs(8, {k.c, k.r}), k.inside ? 1 : 0);
        EXPECT_EQ(scriptError(), !k.inside);
        EXPECT_EQ(gs(6, {k.c, k.r, 5, 5}), kRouteAnswerNone);
        EXPECT_EQ(scriptError(), !k.inside);
        // Here the tested sector is the destination, so both ends of a route are checked. Inside
        // the grid the answer is also no route, as nothing joins it to (5, 5), but without the
        // error.
        EXPECT_EQ(gs(7, {5, 5, k.c, k.r}), kRouteAnswerNone);
        EXPECT_EQ(scriptError(), !k.inside);
        EXPECT_EQ(gs(5, {k.c, k.r, GSD_ROW_UP}), 0);
        EXPECT_EQ(scriptError(), !k.inside);
    }
}

TEST_F(GalaxyTest, MissingArgumentsReadZeroWithTheScriptError)
{
    GS_AddGate(0, 0, GSD_ROW_DOWN);
    EXPECT_EQ(gs(8, {0}), 2) << "the row reads 0";
    EXPECT_TRUE(scriptError());
    // The direction is missing and reads 0, which is up; the gate is added in spite of the error
    // and shows as bit 1.
    EXPECT_EQ(gs(4, {1, 1}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(GS_GetGates(1, 1), 1u) << "the direction read 0";
}

TEST_F(GalaxyTest, WithoutABaseRoutesAnswerMinusThree)
{
    GS_AddGate(1, 1, GSD_ROW_DOWN);
    GS_CloseGalaxyBase();
    EXPECT_EQ(GS_Route(1, 1, 1, 2), kRouteAnswerNoBase);
    EXPECT_EQ(GS_RouteLen(1, 1, 1, 2), kRouteAnswerNoBase);
    EXPECT_EQ(GS_GetGates(1, 1), 0u);
    EXPECT_FALSE(GS_AddGate(1, 1, GSD_ROW_DOWN));
    GS_SignalEndEngage();
    // Opened again to show that gates do not outlive their base, and so that TearDown has one to
    // close.
    ASSERT_NE(GS_OpenGalaxyBase(), nullptr);
    EXPECT_EQ(GS_GetGates(1, 1), 0u) << "a new base starts without gates";
}

TEST_F(GalaxyTest, TiesGoToTheFirstAssignmentInSweepOrder)
{
    // A square of four sectors joined all round: both first jumps from (5, 5) to (6, 6) take two jumps.
    join(5, 5, GSD_COLUMN_RIGHT);
    join(5, 5, GSD_ROW_DOWN);
    join(6, 5, GSD_ROW_DOWN);
    join(5, 6, GSD_COLUMN_RIGHT);
    // Right then down and down then right are equally long, so the length cannot show which was
    // taken; the first direction below does.
    EXPECT_EQ(GS_RouteLen(5, 5, 6, 6), 2);
    // Column 5 is swept before column 6, so (5, 5) is first reached through (5, 6).
    EXPECT_EQ(GS_Route(5, 5, 6, 6), GSD_ROW_DOWN);
}

// A script builds a sector with a station, a fighter and its laser through the SA_ library, searches
// them and frees the sector with everything in it.

#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"
#include "tools/scasm/assembler.h"

namespace {
// A lib call leaves its result on the stack, store copies it into a global and drop removes it.
// Destroy has no drop after SA_FindObject, so its return hands back that lookup, which is 0 once
// the laser is gone.
constexpr const char* kSectorScript = R"(
.global sector = 0
.global station = 0
.global ship = 0
.global laser = 0
.global foundStation = 0
.global foundFighter = 0
.global foundLaser = 0
.global laserOutside = 0
.func Build()
    lib "SA_AllocObject", 1, 0
    store @sector
    drop
    lib "SA_AllocObject", 5, 0
    store @station
    drop
    lib "SA_MoveObjectIntoContainer", @station, @sector
    drop
    lib "SA_AllocObject", 7, 1
    store @ship
    drop
    lib "SA_MoveObjectIntoContainer", @ship, @sector
    drop
    lib "SA_AllocObject", 8, 0
    store @laser
    drop
    lib "SA_MoveLaserIntoContainer", @laser, @ship, 1
    drop
    lib "SA_FindObjectType", 5
    store @foundStation
    drop
    lib "SA_FindObjectSubType", 7, 1
    store @foundFighter
    drop
    lib "SA_FindObjectTypeInContainer", @ship, 8
    store @foundLaser
    drop
    lib "SA_FindObjectType", 8
    store @laserOutside
    drop
    return 1
.endf
.func Destroy()
    lib "SA_FreeObject", @sector
    drop
    lib "SA_FindObject", @laser
    return
.endf
)";

// Must keep the order of the .global lines in the script, since global() uses these values as
// indexes into the story's globals.
enum Global { kSector, kStation, kShip, kLaser, kFoundStation, kFoundFighter, kFoundLaser, kLaserOutside };

class SampleScriptTest : public WorldTest {
protected:
    // Replaces the loaded program with the assembled script. The files must be written before the
    // load, and their number 002 must match SE_LoadProgram(2).
    void SetUp() override
    {
        WorldTest::SetUp();
        SE_FreeProgram();
        const scasm::Assembly assembly = scasm::assemble(kSectorScript);
        ASSERT_TRUE(assembly.ok()) << assembly.messages();
        folder_.write("L/002.obj", assembly.program);
        folder_.write("L/002.pch", assembly.stackFile);
        ASSERT_EQ(SE_LoadProgram(2), 1);
    }
    // Calls a script function without arguments and returns what it answers. No reply, or more
    // than one, gives nullopt, which fails the callers' comparisons with a number.
    std::optional<int32_t> run(const char* name)
    {
        SE_CallFunctionWithValues(kWorldRequesterSlot, 1, 0, name, 1, 0, nullptr);
        const std::vector<WorldReply> replies = takeReplies();
        if (replies.size() != 1)
            return std::nullopt;
        return replies[0].value;
    }
    static int32_t global(Global g) { return gStoryBase->globals[g]; }
};
} // namespace

TEST_F(SampleScriptTest, BuildsSearchesAndFreesASectorWithTheAllocatorBackWhereItStarted)
{
    // A first round lets the id tables grow to their size.
    ASSERT_EQ(run("Build"), 1);
    ASSERT_EQ(run("Destroy"), 0);
    // The caches are flushed before both readings of gAllocatedBytes, so that blocks held there do
    // not show up as a difference between the rounds.
    SYS_FlushMemCaches();
    const uint64_t before = gAllocatedBytes;

    ASSERT_EQ(run("Build"), 1);
    EXPECT_FALSE(scriptError());
    SAObject* sector = SA_FindObject(global(kSector));
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(gObjectBase->sectors[0], sector);
    EXPECT_EQ(global(kFoundStation), global(kStation));
    EXPECT_EQ(global(kFoundFighter), global(kShip));
    EXPECT_EQ(global(kFoundLaser), global(kLaser));
    EXPECT_EQ(global(kLaserOutside), 0) << "the sector search does not look into the ship";
    EXPECT_EQ(SA_FindObject(global(kLaser))->container, SA_FindObject(global(kShip)));
    // The sector, the station, the ship and the laser.
    EXPECT_EQ(gObjectBase->ids->count, 4u);

    // The script frees just the sector, so the counts of zero below show that the contents went
    // too, down to the laser nested inside the ship.
    EXPECT_EQ(run("Destroy"), 0) << "the laser went with its ship and sector";
    EXPECT_FALSE(scriptError());
    EXPECT_EQ(gObjectBase->ids->count, 0u);
    EXPECT_EQ(gObjectBase->sectors[0], nullptr);
    EXPECT_EQ(gB3DBase->instances->count, 0u);
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, before);
}

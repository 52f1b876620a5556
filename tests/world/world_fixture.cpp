/*
 * Builds a small world for a test and takes it down again, with a check that no memory stayed
 * allocated. Test code reaches the SA_ functions through the script engine: a generated program
 * holds a wrapper for a function and argument count, sa() starts it as a task, and the requester
 * slot's callback puts the answer in a shared list. sa() picks its own answer out of that list,
 * while frame() and takeReplies() hand over what is left. SetUp must have loaded the program
 * before sa() is called.
 */
#include "tests/world/world_fixture.h"

#include <string>

#include "tools/scasm/assembler.h"

namespace {
// A call with more values than this would name a wrapper that was never assembled.
constexpr int kMaxArguments = 8;
std::vector<WorldReply> replies;

// Memory comes zeroed, so makeBody can leave out the fields that are to be 0 or null.
template<typename T> T* block(int32_t count)
{
    return static_cast<T*>(B3D_AllocBodyMem(static_cast<uint32_t>(count * sizeof(T)), MEMF_CLEAR));
}

std::string wrapper_name(int32_t index, size_t arguments)
{
    return "W" + std::to_string(index) + "_" + std::to_string(arguments);
}

// One wrapper function per SA_ function and argument count: it calls the function and answers its answer.
const scasm::Assembly& wrappers()
{
    // Assembled on first use and kept for the whole process, so later tests write the same result
    // to their own folder without assembling again.
    static const scasm::Assembly assembly = [] {
        std::string source;
        for (int32_t index = 0; index < kSAFunctionCount; ++index) {
            // An empty name marks an index without a function; it gets no wrapper.
            if (!*kSANames[index])
                continue;
            for (size_t n = 0; n <= kMaxArguments; ++n) {
                std::string params;
                std::string operands;
                for (size_t k = 1; k <= n; ++k) {
                    params += (k > 1 ? ", p" : "p") + std::to_string(k);
                    operands += ", $p" + std::to_string(k);
                }
                // With index 5 and two arguments the text is: .func W5_2(p1, p2), then lib with
                // the quoted name followed by , $p1, $p2, then return and .endf.
                source += ".func " + wrapper_name(index, n) + "(" + params + ")\n    lib \"" + kSANames[index]
                    + "\"" + operands + "\n    return\n.endf\n";
            }
        }
        return scasm::assemble(source);
    }();
    return assembly;
}
} // namespace

void WorldTest::SetUp()
{
    SYS_BuildTrigTables();
    SYS_SeedRandom(1);
    SYS_FlushMemCaches();
    // Counted after the caches are flushed; TearDown flushes them again before it compares, so
    // cached blocks do not look like a leak.
    bytesBefore_ = gAllocatedBytes;
    replies.clear();
    gScriptError = 0;
    ASSERT_NE(SE_OpenStoryBase(), nullptr);
    gStoryBase->slots[kWorldRequesterSlot].completion = [](int32_t handle, int32_t value) {
        replies.push_back({handle, value});
    };
    ASSERT_NE(B3D_OpenBase(), nullptr);
    ASSERT_NE(SA_OpenObjectBase(), nullptr);
    const scasm::Assembly& assembly = wrappers();
    ASSERT_TRUE(assembly.ok()) << assembly.messages();
    // Both files must be in place before SE_LoadProgram(1) looks for program 1.
    folder_.write("L/001.obj", assembly.program);
    folder_.write("L/001.pch", assembly.stackFile);
    ASSERT_EQ(SE_LoadProgram(1), 1);
}

void WorldTest::TearDown()
{
    SA_SetTypeTables(nullptr);
    // Hooks go first, so that closing the bases below cannot call back into a test's lambdas.
    gWorldHooks = {};
    gGridOn = gBayDoorStatus = gBayDoorCount = 0;
    gBayDoorContent[0] = gBayDoorContent[1] = 0;
    B3D_EmptyTimedLists();
    SA_CloseObjectBase();
    SE_FreeProgram();
    B3D_FreeWorld();
    B3D_CloseBase();
    SE_FreeScriptValues();
    SE_CloseStoryBase();
    gScriptError = 0;
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, bytesBefore_) << "a block of the world was not given back";
}

std::optional<int32_t> WorldTest::sa(int32_t index, const std::vector<int32_t>& args, int32_t handle)
{
    // Just the replies that arrive during this call are searched; an older one with the same
    // handle stays in the list for takeReplies().
    const size_t before = replies.size();
    const std::string name = wrapper_name(index, args.size());
    SE_CallFunctionWithValues(
        kWorldRequesterSlot, handle, 0, name.c_str(), 1, static_cast<int32_t>(args.size()), args.data());
    for (size_t i = before; i < replies.size(); ++i) {
        if (replies[i].handle == handle) {
            const int32_t value = replies[i].value;
            // Taken out so that a later takeReplies() does not report the same answer twice.
            replies.erase(replies.begin() + static_cast<std::ptrdiff_t>(i));
            return value;
        }
    }
    // The task has not answered yet, for instance because it waits; its reply can still turn up in
    // a later frame().
    return std::nullopt;
}

std::optional<int32_t> WorldTest::sa(const char* name, const std::vector<int32_t>& args, int32_t handle)
{
    for (int32_t index = 0; index < kSAFunctionCount; ++index)
        if (std::string(kSANames[index]) == name)
            return sa(index, args, handle);
    ADD_FAILURE() << name << " is no SA_ function";
    return std::nullopt;
}

std::vector<WorldReply> WorldTest::frame()
{
    SE_RunReadyTasks();
    // Replies left over from before the run are handed out too, so a test that wants one frame's
    // answers empties the list first.
    return takeReplies();
}

std::vector<WorldReply> WorldTest::takeReplies()
{
    std::vector<WorldReply> taken;
    taken.swap(replies);
    return taken;
}

bool WorldTest::scriptError()
{
    const bool raised = gScriptError != 0;
    gScriptError = 0;
    return raised;
}

B3DBody* WorldTest::makeBody(int32_t number, int32_t laserMounts,
    const std::vector<std::array<Fixed, 3>>& dockingPoints, int32_t detailGroups)
{
    auto* body = block<B3DBody>(1);
    body->number = number;
    body->groupCount = detailGroups;
    body->groups = block<B3DDetailGroup*>(detailGroups);
    for (int32_t k = 0; k < detailGroups; ++k) {
        auto* group = block<B3DDetailGroup>(1);
        group->vertexCount = 3;
        group->vertices = block<Fixed[3]>(3);
        // With the first vertex left at zero, the corners are (0,0,0), (1,0,0) and (0,1,0) in
        // fixed point.
        group->vertices[1][0] = kFixedOne;
        group->vertices[2][1] = kFixedOne;
        group->size = kFixedOne;
        group->useCount = 1;
        group->partCount = 0;
        body->groups[k] = group;
    }
    body->laserMountCount = laserMounts;
    if (laserMounts)
        body->laserMounts = block<B3DLaserMount>(laserMounts);
    body->pointCount = static_cast<int32_t>(dockingPoints.size());
    if (!dockingPoints.empty())
        body->points = block<B3DPoint>(body->pointCount);
    for (size_t i = 0; i < dockingPoints.size(); ++i)
        for (int c = 0; c < 3; ++c)
            body->points[i].position[c] = dockingPoints[i][static_cast<size_t>(c)];
    // From here the body table holds the body; nothing in the fixture frees it directly, and the
    // byte count in TearDown relies on the table giving it back.
    B3D_AddBody(body);
    return body;
}

SAObject* WorldTest::make(int16_t mainType, int16_t subType)
{
    SAObject* object = SA_AllocObject(mainType, subType);
    // An ASSERT cannot be used in a function that returns a value, so the test is marked as failed
    // but a null pointer still reaches the caller.
    EXPECT_NE(object, nullptr) << "class " << mainType << ", subtype " << subType;
    return object;
}

SAObject* WorldTest::makeSector(int16_t slot)
{
    return make(SAC_SECTOR, slot);
}

void WorldTest::setWorldPosition(SAObject* object, Fixed x, Fixed y, Fixed z)
{
    B3D_InstSetPos(object->inst, x, y, z);
    // The world position is written by hand as well, so that it agrees with the position just set
    // before any frame has run.
    object->inst->worldPosition[0] = x;
    object->inst->worldPosition[1] = y;
    object->inst->worldPosition[2] = z;
}

#pragma once
// A world over a temporary data root: the system clock, a story base whose requester slot 19 records
// every answer, the 3-D base, the object base, and a loaded program of wrappers so that every SA_
// function can be called from a script task with up to eight arguments. Bodies are built in memory.
// Every block the test took must be given back at the end.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine3d/services.h"
#include "script/services.h"
#include "system/services.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "world/services.h"

constexpr int32_t kWorldRequesterSlot = 19;

struct WorldReply {
    int32_t handle;
    int32_t value;
    bool operator==(const WorldReply&) const = default;
};

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls the SA_ function from a new script task (handle given, reply wanted); the answer when the
    // task answered by the time the call returns.
    std::optional<int32_t> sa(const char* name, const std::vector<int32_t>& args = {}, int32_t handle = 1);
    // The same by function index.
    std::optional<int32_t> sa(int32_t index, const std::vector<int32_t>& args = {}, int32_t handle = 1);
    // Runs the ready tasks once and answers what the requester got meanwhile.
    std::vector<WorldReply> frame();
    // The answers the requester got since the last call.
    std::vector<WorldReply> takeReplies();
    // Whether the script error flag was raised since the last call; clears it.
    static bool scriptError();

    // A body built in memory with the laser mount count, the docking points and that many detail groups
    // (one triangle each), entered in the body table.
    B3DBody* makeBody(int32_t number, int32_t laserMounts = 0,
        const std::vector<std::array<Fixed, 3>>& dockingPoints = {}, int32_t detailGroups = 1);
    // A new object; the test fails when creation fails.
    SAObject* make(int16_t mainType, int16_t subType = 0);
    // A sector object in the slot.
    SAObject* makeSector(int16_t slot = 0);
    void setGameTime(int32_t ms) { system_.base().gameTime = static_cast<uint32_t>(ms); }
    void setWorldPosition(SAObject* object, Fixed x, Fixed y, Fixed z);

    TempFolder folder_ {true};
    TestSystemBase system_ {};
    uint64_t bytesBefore_ = 0;
};

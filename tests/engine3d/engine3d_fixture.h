#pragma once
// A 3-D base over the recording 3-D device: a story base whose requester slot 19 records every answer, a
// 640 by 480 screen bitmap and render target, the device with its background material, and bodies built
// in memory. Every block the test's 3-D records took must be given back at the end.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "platform/d3d/d3d_common.h"
#include "platform/d3d/recording_d3d.h"
#include "script/services.h"
#include "system/services.h"

constexpr int32_t kRequesterSlot = 19;

struct Reply {
    int32_t handle;
    int32_t value;
    bool operator==(const Reply&) const = default;
};

// What a body built in memory holds: its first group's size, engine glow and glow points, whether its
// only group and part are changeable (so that every instance gets a private copy), a sound number.
struct BodySpec {
    int32_t number;
    Fixed size = kFixedOne;
    std::vector<std::vector<Fixed>> engineGlows = {};
    std::vector<std::vector<Fixed>> glows = {};
    bool changeable = false;
    int16_t sound = 0;
    const char* name = nullptr;
    int16_t groups = 1;
};

class Engine3DTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A body with one triangle per group, entered in the body list and table.
    B3DBody* makeBody(const BodySpec& spec);
    // The answers the requester got since the last call, oldest first.
    std::vector<Reply> takeReplies();
    // The calls of one kind on the recording device since the last reset.
    static std::vector<D3DRecord> calls(D3DCall call) { return recording_d3d_calls(call); }
    static size_t count(D3DCall call) { return calls(call).size(); }
    // How many records the instance table holds.
    static uint32_t instanceCount() { return gB3DBase->instances->count; }
    static bool inList(const ListHead* list, const B3DInstance* record);
    static std::vector<B3DInstance*> members(const ListHead* list);

    RBM screen_ {};
    DDDisplay* display_ = nullptr;
    DDSurface* primary_ = nullptr;
    D3DDevice* device_ = nullptr;
    D3DMaterial* background_ = nullptr;

private:
    uint64_t bytesBefore_ = 0;
    const PlatformD3D* previousD3D_ = nullptr;
};

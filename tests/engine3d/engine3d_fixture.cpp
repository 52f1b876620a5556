/*
 * Builds and dismantles the world that each 3-D test runs in, and makes small bodies for it. SetUp
 * opens the story and 3-D bases, then puts a recording 3-D driver and an in-memory display behind
 * the engine's globals. Tests add bodies with makeBody, read the requester's answers with
 * takeReplies and look into instance lists with the two list helpers. TearDown undoes the setup
 * and compares the allocated byte count with the one SetUp noted.
 */
#include "tests/engine3d/engine3d_fixture.h"

#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/os/scripted_os.h"

namespace {
// Lives at file scope so that the completion lambda can reach it without a capture. SetUp empties
// it, so no answer carries over from an earlier test.
std::vector<Reply> replies;

// Asks for cleared memory, which makeBody relies on: fields it leaves unset stay zero or null.
template<typename T> T* block(int32_t count)
{
    return static_cast<T*>(B3D_AllocBodyMem(static_cast<uint32_t>(count * sizeof(T)), MEMF_CLEAR));
}
} // namespace

void Engine3DTest::SetUp()
{
    SYS_BuildTrigTables();
    SYS_FlushMemCaches();
    // Noted after the cache flush and before either base is opened, so that memory taken from here
    // on counts in TearDown's comparison.
    bytesBefore_ = gAllocatedBytes;
    replies.clear();
    ASSERT_NE(SE_OpenStoryBase(), nullptr);
    gStoryBase->loadedLocation = 1;
    gStoryBase->slots[kRequesterSlot].completion = [](int32_t handle, int32_t value) {
        replies.push_back({handle, value});
    };
    ASSERT_NE(B3D_OpenBase(), nullptr);
    screen_.width = 640;
    screen_.height = 480;
    B3D_SetScreenBitmap(&screen_);
    // The dust state is global and would otherwise keep what the previous test left in it.
    for (DustSlot& slot : gDustSlots)
        slot = {};
    gDustCount = kStartDustCount;
    gDustSpotlight = nullptr;

    // Kept so that TearDown can put the former driver back.
    previousD3D_ = gD3D;
    gD3D = &kRecordingD3D;
    recording_d3d_reset();
    scripted_os_reset();
    memory_ddraw_reset();
    ASSERT_EQ(kMemoryDDraw.create(nullptr, &display_), DD_OK);
    PlatWindow window = gOs->createWindow("3-D", 640, 480, true);
    kMemoryDDraw.setCooperativeLevel(display_, window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    ASSERT_EQ(kMemoryDDraw.setDisplayMode(display_, 640, 480, 16), DD_OK);
    DDSurfaceDesc desc = {};
    desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    desc.backBufferCount = 1;
    ASSERT_EQ(kMemoryDDraw.createSurface(display_, &desc, &primary_), DD_OK);
    // The device draws into the surface attached to the primary, the single back buffer requested
    // above.
    ASSERT_EQ(gD3D->createDevice(display_, &d3d_common::kDeviceGuid, primary_->attached, &device_), DD_OK);
    gD3DDevice = device_;
    gD3DHardwareDevice = 1;
    ASSERT_EQ(gD3D->createMaterial(device_, &background_), DD_OK);
    D3DMaterialDesc black = {};
    black.size = kD3DMaterialSize;
    black.rampSize = 1;
    gD3D->setMaterial(background_, &black);
    gD3D->getMaterialHandle(background_, device_, &gBackgroundHandle);
    gBackgroundMaterial = background_;
    // Drops the calls made while creating the device and material, so a test counts only its own.
    recording_d3d_reset();
}

// Releases go in dependency order: the world before its base, the material before its device. The
// recording driver stays installed until its objects are released, and the caches are flushed
// before the byte count is compared, since cached blocks would still count as allocated.
void Engine3DTest::TearDown()
{
    B3D_FreeWorld();
    B3D_CloseBase();
    gEngine3DHooks = {};
    gD3D->releaseMaterial(background_);
    gD3D->releaseDevice(device_);
    gD3DDevice = nullptr;
    gBackgroundMaterial = nullptr;
    gBackgroundHandle = 0;
    kMemoryDDraw.release(display_);
    gD3D = previousD3D_;
    recording_d3d_reset();
    SE_CloseStoryBase();
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, bytesBefore_) << "a block of the 3-D records was not given back";
}

// Fills a body from the spec, giving each detail group its own vertices and one part with one
// triangle. Nothing is shared between groups, hence the use counts of 1.
B3DBody* Engine3DTest::makeBody(const BodySpec& spec)
{
    auto* body = block<B3DBody>(1);
    body->number = spec.number;
    body->groupCount = spec.groups;
    body->groups = block<B3DDetailGroup*>(spec.groups);
    for (int16_t g = 0; g < spec.groups; ++g) {
        auto* group = block<B3DDetailGroup>(1);
        group->vertexCount = 3;
        group->vertices = block<Fixed[3]>(3);
        // Vertex 0 stays at the origin from the cleared block, so these two give a right triangle
        // in the x-y plane.
        group->vertices[1][0] = kFixedOne;
        group->vertices[2][1] = kFixedOne;
        group->size = spec.size;
        // Three groups get the thresholds 100000, 1000 and 2000.
        group->lodThreshold = g == 0 ? 100000 : 1000 * g;
        group->useCount = 1;
        group->flags = spec.changeable ? B3DGF_CHANGEABLE : 0;
        group->partCount = 1;
        group->parts = block<B3DPart*>(1);
        auto* part = block<B3DPart>(1);
        part->useCount = 1;
        part->flags = spec.changeable ? B3DPF_CHANGEABLE : 0;
        part->radius = kFixedOne;
        part->polygonCount = 1;
        part->polygons = block<B3DPolygon>(1);
        B3DPolygon& triangle = part->polygons[0];
        triangle.cornerCount = 3;
        triangle.cornerIndices = block<int16_t>(3);
        triangle.corners = block<B3DCorner>(3);
        for (int16_t k = 0; k < 3; ++k) {
            triangle.cornerIndices[k] = k;
            triangle.corners[k].angle = 0x2aaa;
        }
        triangle.material = static_cast<int16_t>(spec.changeable ? -5 : 23);
        group->parts[0] = part;
        body->groups[g] = group;
    }
    body->flags = spec.changeable ? B3DBF_PRIVATE_COPIES : 0;
    body->soundNumber = spec.sound;
    if (spec.name)
        body->name = SYS_CopyText(spec.name);
    // With no points the count is 0 and the pointer stays null. Each point in the spec must hold
    // at least three values, as x, y and z are read unchecked.
    body->engineGlowCount = static_cast<int32_t>(spec.engineGlows.size());
    if (body->engineGlowCount) {
        body->engineGlows = block<B3DEngineGlow>(body->engineGlowCount);
        for (int32_t k = 0; k < body->engineGlowCount; ++k)
            for (int c = 0; c < 3; ++c)
                body->engineGlows[k].position[c] = spec.engineGlows[k][c];
    }
    body->glowCount = static_cast<int32_t>(spec.glows.size());
    if (body->glowCount) {
        body->glows = block<B3DPoint>(body->glowCount);
        for (int32_t k = 0; k < body->glowCount; ++k)
            for (int c = 0; c < 3; ++c)
                body->glows[k].position[c] = spec.glows[k][c];
    }
    // Entered last, once its groups, counts and pointers are filled in.
    B3D_AddBody(body);
    return body;
}

std::vector<Reply> Engine3DTest::takeReplies()
{
    std::vector<Reply> taken;
    // Swapping with an empty vector also clears the store, so a second call returns only newer
    // answers.
    taken.swap(replies);
    return taken;
}

// Compares by address, so an equal but separate record does not match; an empty list gives false.
bool Engine3DTest::inList(const ListHead* list, const B3DInstance* record)
{
    for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
        if (B3D_InstOf(node) == record)
            return true;
    return false;
}

// Keeps the list's order, so tests can check the sequence as well as membership.
std::vector<B3DInstance*> Engine3DTest::members(const ListHead* list)
{
    std::vector<B3DInstance*> found;
    for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node))
        found.push_back(B3D_InstOf(node));
    return found;
}

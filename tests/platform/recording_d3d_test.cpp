/*
 * Tests a 3D device that draws nothing but transforms points, checks its arguments and logs each
 * call. Rig builds the chain it needs, from window and display through primary surface and device
 * to viewport, and takes it down in reverse. Tests then look at three things: the returned
 * results, the state held in the device and viewport objects, and the log. Several reset the log
 * after building the Rig, so that their records start at index 0.
 */
#include "platform/d3d/recording_d3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/os/scripted_os.h"

namespace {

// A 640 by 480 back buffer on the memory display, with the recording device on it.
struct Rig {
    DDDisplay* dd = nullptr;
    DDSurface* primary = nullptr;
    D3DDevice* device = nullptr;
    D3DViewport* viewport = nullptr;
    // Each step needs the one before: the mode gives the primary its size, the device draws into
    // the primary's back buffer, and a viewport has to be added to the device. The resets come
    // first, as all three back ends keep global state.
    Rig()
    {
        scripted_os_reset();
        memory_ddraw_reset();
        recording_d3d_reset();
        kMemoryDDraw.create(nullptr, &dd);
        PlatWindow window = gOs->createWindow("t", 640, 480, true);
        kMemoryDDraw.setCooperativeLevel(dd, window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
        kMemoryDDraw.setDisplayMode(dd, 640, 480, 16);
        DDSurfaceDesc d = {};
        d.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        d.backBufferCount = 1;
        kMemoryDDraw.createSurface(dd, &d, &primary);
        EXPECT_EQ(
            kRecordingD3D.createDevice(dd, &d3d_common::kDeviceGuid, primary->attached, &device), DD_OK);
        EXPECT_EQ(kRecordingD3D.createViewport(device, &viewport), DD_OK);
        EXPECT_EQ(kRecordingD3D.addViewport(device, viewport), DD_OK);
        // The scales 320 and 240 are half the size, so x from -1 to 1 spans the full width. An x
        // of 0.5 after the division by w lands on 320 + 320 * 0.5 = 480.
        D3DViewportDesc desc = {0, 0, 640, 480, 320.0f, 240.0f, 1.0f, 1.0f, 0.1f, 1e11f};
        EXPECT_EQ(kRecordingD3D.setViewport(viewport, &desc), DD_OK);
    }
    // Objects are released before what they were made from. A test that releases the viewport or
    // the device itself must set the pointer to null, or it would be released twice.
    ~Rig()
    {
        kRecordingD3D.releaseViewport(viewport);
        kRecordingD3D.releaseDevice(device);
        kMemoryDDraw.release(dd);
        recording_d3d_reset();
    }
    // The codes and screen points of the points under the device's transforms.
    std::vector<uint32_t> codes(const std::vector<D3DVector>& points, uint32_t* offscreen = nullptr,
        std::vector<D3DTLPoint>* screen = nullptr)
    {
        std::vector<uint32_t> clip(points.size());
        std::vector<D3DTLPoint> out(points.size());
        // Holds plain pointers into the vectors above, which therefore must keep their size until
        // the call returns. The two zeros are the shared and combined codes, which the call fills
        // in.
        D3DTransformData data = {points.data(), out.data(), clip.data(), 0, 0};
        // Always passed to the call, so the caller's offscreen pointer may be null.
        uint32_t off = 0;
        EXPECT_EQ(kRecordingD3D.transformVertices(
                      viewport, static_cast<uint32_t>(points.size()), &data, D3DTRANSFORM_CLIPPED, &off),
            DD_OK);
        if (offscreen)
            *offscreen = off;
        if (screen)
            *screen = out;
        return clip;
    }
};

// A power of two, so 1 + kStep and 1 - kStep are exact floats and cannot round onto the plane
// being tested.
constexpr float kStep = 1.0f / 1024.0f;

} // namespace

// A point is inside when x and y lie in -w..w and z in 0..w, limits included. Each plane is tried
// just below, on and just above its limit. The last point is outside three planes at once and gets
// all three bits.
TEST(RecordingDevice, GivesEveryPointTheCodesOfThePlanesItLiesOutsideOf)
{
    Rig rig;
    struct Case {
        D3DVector point;
        uint32_t code;
    };
    // Identity transforms: w is 1. A point on a plane is inside.
    const Case cases[] = {
        {{-1.0f - kStep, 0, 0.5f}, D3DCLIP_LEFT},
        {{-1.0f, 0, 0.5f}, 0},
        {{-1.0f + kStep, 0, 0.5f}, 0},
        {{1.0f - kStep, 0, 0.5f}, 0},
        {{1.0f, 0, 0.5f}, 0},
        {{1.0f + kStep, 0, 0.5f}, D3DCLIP_RIGHT},
        {{0, 1.0f - kStep, 0.5f}, 0},
        {{0, 1.0f, 0.5f}, 0},
        {{0, 1.0f + kStep, 0.5f}, D3DCLIP_TOP},
        {{0, -1.0f - kStep, 0.5f}, D3DCLIP_BOTTOM},
        {{0, -1.0f, 0.5f}, 0},
        {{0, -1.0f + kStep, 0.5f}, 0},
        {{0, 0, -kStep}, D3DCLIP_FRONT},
        {{0, 0, 0}, 0},
        {{0, 0, kStep}, 0},
        {{0, 0, 1.0f - kStep}, 0},
        {{0, 0, 1.0f}, 0},
        {{0, 0, 1.0f + kStep}, D3DCLIP_BACK},
        {{-2.0f, 2.0f, -1.0f}, D3DCLIP_LEFT | D3DCLIP_TOP | D3DCLIP_FRONT},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> codes = rig.codes({c.point});
        EXPECT_EQ(codes[0], c.code) << "point " << c.point.x << ", " << c.point.y << ", " << c.point.z;
    }
}

// The offscreen answer is the AND of the codes. If it is not 0, all points lie beyond one common
// plane and nothing of them can be visible. In the second case one point is left and one right:
// the AND is 0, since a shape between them could cross the view.
TEST(RecordingDevice, AnswersTheSharedCodesAsOffscreenAndAllCodesAsTheUnion)
{
    Rig rig;
    struct Case {
        std::vector<D3DVector> points;
        uint32_t offscreen;
        uint32_t clipUnion;
    };
    const Case cases[] = {
        {{{-2, 0, 0.5f}, {-3, 2, 0.5f}}, D3DCLIP_LEFT, D3DCLIP_LEFT | D3DCLIP_TOP},
        {{{-2, 0, 0.5f}, {2, 0, 0.5f}}, 0, D3DCLIP_LEFT | D3DCLIP_RIGHT},
        {{{0, 0, 0.5f}, {0.5f, 0.5f, 0.5f}}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> clip(c.points.size());
        // No output points are given, so only the codes are computed; this form suits a pure
        // visibility test.
        D3DTransformData data = {c.points.data(), nullptr, clip.data(), 0, 0};
        // Starts at a value that no case expects, so a call that left it untouched would be
        // noticed.
        uint32_t offscreen = 99;
        ASSERT_EQ(kRecordingD3D.transformVertices(rig.viewport, static_cast<uint32_t>(c.points.size()), &data,
                      D3DTRANSFORM_CLIPPED, &offscreen),
            DD_OK);
        EXPECT_EQ(offscreen, c.offscreen);
        EXPECT_EQ(data.clipIntersection, c.offscreen);
        EXPECT_EQ(data.clipUnion, c.clipUnion);
    }
}

TEST(RecordingDevice, TransformsByWorldThenViewThenProjectionOntoTheViewport)
{
    Rig rig;
    // World moves x by 0.5, view doubles every axis, the projection makes w the depth.
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    // Points are row vectors, so the translation sits in the last row. Doubling after the move
    // takes x from 0 to 0.5 to 1; in the opposite order it would end at 0.5 and the screen x at
    // 400 instead of 480.
    float view[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // The 1 at the end of the third row copies z into w, and the last 0 removes the constant part,
    // so w equals the depth.
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    ASSERT_EQ(kRecordingD3D.setTransform(rig.device, D3DTRANSFORMSTATE_WORLD, world), DD_OK);
    ASSERT_EQ(kRecordingD3D.setTransform(rig.device, D3DTRANSFORMSTATE_VIEW, view), DD_OK);
    ASSERT_EQ(kRecordingD3D.setTransform(rig.device, D3DTRANSFORMSTATE_PROJECTION, projection), DD_OK);
    std::vector<D3DTLPoint> screen;
    uint32_t offscreen = 0;
    // (0, 0.25, 1): x 1, y 0.5, z = w = 2, so inside; screen x = 320 + 320 * 0.5, y = 240 - 240 * 0.25.
    // (1, 0, 1): x 3 beyond w 2, right of the view.
    std::vector<uint32_t> codes = rig.codes({{0, 0.25f, 1}, {1, 0, 1}}, &offscreen, &screen);
    EXPECT_EQ(codes[0], 0u);
    EXPECT_EQ(codes[1], D3DCLIP_RIGHT);
    // The first point is inside and has no code, so the two points share none.
    EXPECT_EQ(offscreen, 0u);
    EXPECT_FLOAT_EQ(screen[0].sx, 480.0f);
    EXPECT_FLOAT_EQ(screen[0].sy, 180.0f);
    EXPECT_FLOAT_EQ(screen[0].sz, 1.0f);
    // The reciprocal of w, here 1 / 2.
    EXPECT_FLOAT_EQ(screen[0].rhw, 0.5f);
    // Only world, view and projection are accepted as kinds of transform; 4 lies just past them.
    EXPECT_EQ(kRecordingD3D.setTransform(rig.device, 4, world), DDERR_INVALIDPARAMS);
}

TEST(RecordingDevice, LogsViewportsLightsAndMaterialsWithTheirArguments)
{
    Rig rig;
    // Drops the records made while building the Rig. The device and the viewport stay usable, only
    // the log starts again.
    recording_d3d_reset();
    D3DLight* light = nullptr;
    ASSERT_EQ(kRecordingD3D.createLight(rig.device, &light), DD_OK);
    D3DLightDesc desc = {};
    // The size tells which of two description layouts is meant. The larger one also carries the
    // flags set below.
    desc.size = kD3DLight2Size;
    desc.type = D3DLIGHT_SPOT;
    desc.color = {1.0f, 0.5f, 0.25f, 1.0f};
    desc.range = 7.5f;
    desc.flags = D3DLIGHT_ACTIVE;
    ASSERT_EQ(kRecordingD3D.setLight(light, &desc), DD_OK);
    ASSERT_EQ(kRecordingD3D.addLight(rig.viewport, light), DD_OK);
    EXPECT_EQ(kRecordingD3D.addLight(rig.viewport, light), DDERR_INVALIDPARAMS) << "a light has one viewport";
    ASSERT_EQ(rig.viewport->lights.size(), 1u);
    ASSERT_EQ(kRecordingD3D.deleteLight(rig.viewport, light), DD_OK);
    kRecordingD3D.releaseLight(light);

    const std::vector<D3DRecord>& log = recording_d3d_log();
    // Create, set, add, the refused second add, delete and release. A refused call is logged as
    // well, with its result.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].call, D3DCall::CreateLight);
    EXPECT_EQ(log[0].object, light);
    EXPECT_EQ(log[1].call, D3DCall::SetLight);
    EXPECT_EQ(log[1].light.type, D3DLIGHT_SPOT);
    EXPECT_EQ(log[1].light.range, 7.5f);
    EXPECT_EQ(log[2].call, D3DCall::AddLight);
    EXPECT_EQ(log[2].object, rig.viewport);
    EXPECT_EQ(log[2].other, light);
    EXPECT_EQ(log[3].result, DDERR_INVALIDPARAMS);
    EXPECT_EQ(log[4].call, D3DCall::DeleteLight);
    EXPECT_EQ(log[5].call, D3DCall::ReleaseLight);
    EXPECT_EQ(recording_d3d_describe(log[1]), "SetLight type 2 colour 1 0.5 0.25 range 7.5");
    // A failed call has its result appended to the text, while the successful one above shows only
    // its arguments.
    EXPECT_EQ(recording_d3d_describe(log[3]), "AddLight -> -5");

    recording_d3d_reset();
    D3DMaterial* a = nullptr;
    D3DMaterial* b = nullptr;
    kRecordingD3D.createMaterial(rig.device, &a);
    kRecordingD3D.createMaterial(rig.device, &b);
    uint32_t ha = 0, hb = 0, again = 0;
    kRecordingD3D.getMaterialHandle(a, rig.device, &ha);
    kRecordingD3D.getMaterialHandle(b, rig.device, &hb);
    // Asking again must answer the same handle, since callers may compare handles or keep them in
    // the device state.
    kRecordingD3D.getMaterialHandle(a, rig.device, &again);
    EXPECT_NE(ha, 0u);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(again, ha);
    EXPECT_EQ(kRecordingD3D.setBackground(rig.viewport, hb), DD_OK);
    // hb + 100 was never given out. Handles are checked against the existing ones, not merely for
    // being non-zero.
    EXPECT_EQ(kRecordingD3D.setBackground(rig.viewport, hb + 100), DDERR_INVALIDPARAMS);
    EXPECT_EQ(kRecordingD3D.setLightState(rig.device, D3DLIGHTSTATE_MATERIAL, ha), DD_OK);
    EXPECT_EQ(kRecordingD3D.setLightState(rig.device, D3DLIGHTSTATE_MATERIAL, hb + 100), DDERR_INVALIDPARAMS);
    // The refused change above must leave the earlier material in place.
    EXPECT_EQ(rig.device->lightStates[D3DLIGHTSTATE_MATERIAL], ha);
    std::vector<D3DRecord> handles = recording_d3d_calls(D3DCall::GetMaterialHandle);
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[2].a, ha);
    kRecordingD3D.releaseMaterial(a);
    kRecordingD3D.releaseMaterial(b);
    // A released material also gives up its handle, so the device keeps no entry for it.
    EXPECT_TRUE(rig.device->handles.empty());
}

TEST(RecordingDevice, KeepsTheLastRenderStageAndLightStates)
{
    Rig rig;
    recording_d3d_reset();
    kRecordingD3D.setRenderState(rig.device, 27, 1);
    // The same state is set twice: the device remembers only the last value, while the log keeps
    // both calls in order.
    kRecordingD3D.setRenderState(rig.device, 27, 0);
    kRecordingD3D.setTextureStageState(rig.device, 1, 1, 7);
    // Stages count from 0, so kD3DTextureStages is the first invalid one. The call is refused but
    // still logged, hence the two records below.
    EXPECT_EQ(kRecordingD3D.setTextureStageState(rig.device, kD3DTextureStages, 1, 7), DDERR_INVALIDPARAMS);
    kRecordingD3D.setLightState(rig.device, D3DLIGHTSTATE_AMBIENT, 0x00C0C0F0);
    EXPECT_EQ(rig.device->renderStates[27], 0u);
    // One map holds all stages. The key has the stage in its upper half and the state in its lower
    // 16 bits, so stage 1, state 1 is 65537.
    EXPECT_EQ((rig.device->stageStates[1 << 16 | 1]), 7u);
    EXPECT_EQ(rig.device->lightStates[D3DLIGHTSTATE_AMBIENT], 0x00C0C0F0u);
    std::vector<D3DRecord> states = recording_d3d_calls(D3DCall::SetRenderState);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(recording_d3d_describe(states[0]), "SetRenderState 27 1");
    std::vector<D3DRecord> stages = recording_d3d_calls(D3DCall::SetTextureStageState);
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_EQ(recording_d3d_describe(stages[0]), "SetTextureStageState stage 1 1 7");
}

// A draw needs an open scene, an unlocked buffer and vertices inside the buffer. The first two
// rules answer DDERR_GENERIC when broken, the last one DDERR_INVALIDPARAMS.
TEST(RecordingDevice, DrawsOnlyInsideAScene_FromUnlockedBuffers_WithinTheirVertices)
{
    Rig rig;
    D3DVertexBuffer* buffer = nullptr;
    ASSERT_EQ(kRecordingD3D.createVertexBuffer(
                  rig.device, D3DFVF_XYZ | D3DFVF_NORMAL | (3 << D3DFVF_TEXCOUNT_SHIFT), 4, 0, &buffer),
        DD_OK);
    // Three floats of position, three of normal and three pairs of texture coordinates: 12 + 12 +
    // 3 * 8 = 48 bytes per vertex.
    EXPECT_EQ(buffer->stride, 48u);
    void* data = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(kRecordingD3D.lockVertexBuffer(buffer, &data, &bytes), DD_OK);
    EXPECT_EQ(bytes, 4u * 48u);
    const uint16_t triangle[] = {0, 1, 3};
    // The buffer has 4 vertices, so 3 is the last valid index and 4 is one too many.
    const uint16_t outside[] = {0, 1, 4};
    // The scene is opened before the locked draw, so the lock is the only reason left for its
    // failure.
    ASSERT_EQ(kRecordingD3D.beginScene(rig.device), DD_OK);
    EXPECT_EQ(kRecordingD3D.drawIndexedPrimitiveVB(rig.device, D3DPT_TRIANGLELIST, buffer, triangle, 3, 0),
        DDERR_GENERIC)
        << "locked";
    kRecordingD3D.unlockVertexBuffer(buffer);
    // Removes the refused draw from the log, so only the two indexed draws that follow are counted
    // below.
    recording_d3d_reset();
    EXPECT_EQ(kRecordingD3D.drawIndexedPrimitiveVB(
                  rig.device, D3DPT_TRIANGLELIST, buffer, triangle, 3, D3DDP_DONOTCLIP),
        DD_OK);
    EXPECT_EQ(kRecordingD3D.drawIndexedPrimitiveVB(rig.device, D3DPT_TRIANGLELIST, buffer, outside, 3, 0),
        DDERR_INVALIDPARAMS);
    EXPECT_EQ(kRecordingD3D.drawPrimitiveVB(rig.device, D3DPT_TRIANGLESTRIP, buffer, 0, 4, 0), DD_OK);
    // Starting at vertex 1, four vertices would end at 5, past the 4 in the buffer. The same count
    // from 0 just fits.
    EXPECT_EQ(
        kRecordingD3D.drawPrimitiveVB(rig.device, D3DPT_TRIANGLESTRIP, buffer, 1, 4, 0), DDERR_INVALIDPARAMS);
    ASSERT_EQ(kRecordingD3D.endScene(rig.device), DD_OK);
    EXPECT_EQ(kRecordingD3D.drawPrimitiveVB(rig.device, D3DPT_TRIANGLESTRIP, buffer, 0, 4, 0), DDERR_GENERIC)
        << "no scene";
    std::vector<D3DRecord> draws = recording_d3d_calls(D3DCall::DrawIndexedPrimitiveVB);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].a, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0].c, D3DDP_DONOTCLIP);
    EXPECT_EQ(draws[0].indices, (std::vector<uint16_t> {0, 1, 3}));
    // Counts the successful draws only, one indexed and one strip, and the number is still there
    // after the scene has ended.
    EXPECT_EQ(rig.device->drawsInScene, 2);
    // Optimising is final for the contents: the buffer can no longer be locked, so it has to be
    // filled beforehand.
    ASSERT_EQ(kRecordingD3D.optimizeVertexBuffer(buffer, rig.device), DD_OK);
    EXPECT_EQ(kRecordingD3D.lockVertexBuffer(buffer, &data, &bytes), DDERR_GENERIC) << "optimised";
    kRecordingD3D.releaseVertexBuffer(buffer);
}

TEST(RecordingDevice, FailsThePlannedCallsAndThenWorksAgain)
{
    Rig rig;
    recording_d3d_reset();
    // Plans two failures for this one kind of call; the third attempt succeeds without another
    // reset.
    recording_d3d_fail(D3DCall::CreateViewport, 2);
    // A non-null start value, never dereferenced, so the check below proves that a failed creation
    // clears the pointer.
    D3DViewport* v = reinterpret_cast<D3DViewport*>(1);
    EXPECT_EQ(kRecordingD3D.createViewport(rig.device, &v), DDERR_GENERIC);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(kRecordingD3D.createViewport(rig.device, &v), DDERR_GENERIC);
    ASSERT_EQ(kRecordingD3D.createViewport(rig.device, &v), DD_OK);
    ASSERT_NE(v, nullptr);
    std::vector<D3DRecord> creates = recording_d3d_calls(D3DCall::CreateViewport);
    ASSERT_EQ(creates.size(), 3u);
    EXPECT_EQ(creates[0].result, DDERR_GENERIC);
    EXPECT_EQ(creates[2].object, v);
    kRecordingD3D.releaseViewport(v);
}

// Lights, materials, buffers and viewports may outlive the device they came from. Releasing the
// device or viewport clears the pointers back to it, and the objects still have to be released by
// their owner afterwards.
TEST(RecordingDevice, LeavesNoObjectPointingAtAReleasedDeviceOrViewport)
{
    Rig rig;
    D3DLight* light = nullptr;
    D3DMaterial* material = nullptr;
    D3DVertexBuffer* buffer = nullptr;
    D3DViewport* spare = nullptr;
    kRecordingD3D.createLight(rig.device, &light);
    kRecordingD3D.addLight(rig.viewport, light);
    kRecordingD3D.createMaterial(rig.device, &material);
    kRecordingD3D.createVertexBuffer(rig.device, D3DFVF_XYZ, 3, 0, &buffer);
    kRecordingD3D.createViewport(rig.device, &spare); // made, never added
    kRecordingD3D.releaseViewport(rig.viewport);
    // Keeps the destructor of Rig from releasing the viewport a second time; the device below is
    // handled the same way.
    rig.viewport = nullptr;
    EXPECT_EQ(light->viewport, nullptr);
    kRecordingD3D.releaseDevice(rig.device);
    rig.device = nullptr;
    EXPECT_EQ(light->device, nullptr);
    EXPECT_EQ(material->device, nullptr);
    EXPECT_EQ(buffer->device, nullptr);
    // The spare viewport was never in the device's list of added ones, so the device must reach
    // the viewports it made in some other way to clear this pointer.
    EXPECT_EQ(spare->device, nullptr);
    uint32_t handle = 0;
    // Both the material's device and the argument are null here. The two being equal must not pass
    // for a match.
    EXPECT_EQ(kRecordingD3D.getMaterialHandle(material, nullptr, &handle), DDERR_INVALIDPARAMS);
    kRecordingD3D.releaseLight(light);
    kRecordingD3D.releaseMaterial(material);
    kRecordingD3D.releaseVertexBuffer(buffer);
    kRecordingD3D.releaseViewport(spare);
}

// Only the two exact description sizes are accepted, not the ones beside them, and only types from
// 1 up to D3DLIGHT_DIRECTIONAL. The type limits are tried with the larger size.
TEST(RecordingDevice, KeepsTheSmallerLightDescriptionWithoutFlags)
{
    Rig rig;
    D3DLight* light = nullptr;
    kRecordingD3D.createLight(rig.device, &light);
    struct Case {
        uint32_t size;
        uint32_t type;
        DDResult result;
    };
    const Case cases[] = {
        {kD3DLightSize - 1, D3DLIGHT_POINT, DDERR_INVALIDPARAMS},
        {kD3DLightSize, D3DLIGHT_POINT, DD_OK},
        {kD3DLightSize + 1, D3DLIGHT_POINT, DDERR_INVALIDPARAMS},
        {kD3DLight2Size, 0, DDERR_INVALIDPARAMS},
        {kD3DLight2Size, D3DLIGHT_DIRECTIONAL, DD_OK},
        {kD3DLight2Size, D3DLIGHT_DIRECTIONAL + 1, DDERR_INVALIDPARAMS},
    };
    for (const Case& c : cases) {
        D3DLightDesc desc = {};
        desc.size = c.size;
        desc.type = c.type;
        // Set in every case, also for the smaller size, where the flags are not part of the
        // description and must be ignored.
        desc.flags = D3DLIGHT_ACTIVE;
        EXPECT_EQ(kRecordingD3D.setLight(light, &desc), c.result) << "size " << c.size << " type " << c.type;
        if (c.result == DD_OK) {
            // The smaller description leaves the stored flags at 0 although the caller's struct
            // had D3DLIGHT_ACTIVE in it; the larger one keeps them.
            EXPECT_EQ(light->desc.flags, c.size == kD3DLightSize ? 0u : D3DLIGHT_ACTIVE);
        }
    }
    kRecordingD3D.releaseLight(light);
}

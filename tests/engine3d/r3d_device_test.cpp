// The Direct3D device of the renderer over the recording 3-D device on a 640 x 480 windowed screen: the
// device choice, the opening with its trimming, z-buffer, transforms and background, the default render
// states, the state groups with the effect rows, and the render programs.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "platform/d3d/recording_d3d.h"
#include "platform/os/scripted_os.h"
#include "system/services.h"

namespace {

// Opens a windowed screen over the recording 3-D device and the scripted system, then checks the
// choice, opening and use of the renderer's device through the recorded calls and the renderer's
// globals. SetUp goes from the system base to the screen to the 3-D base, and TearDown closes them
// in reverse, with the device first. Most tests open the device and then clear the log, so that it
// holds just the calls under test. Tests that need other hardware swap in copies of the device
// records, and the originals return before the screen closes.
class R3DDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        previousD3D = gD3D;
        // The recording device is in place before anything opens, so no call reaches another back
        // end.
        gD3D = &kRecordingD3D;
        recording_d3d_reset();
        scripted_os_reset();
        gAppActive = 0;
        // Static storage keeps the argument strings alive after SetUp returns.
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        SYS_OpenSystemBase(1, args, 0, &gSystemDescription);
        // With -1 no driver is chosen yet, so the first choice may store its own index here.
        gD3DDriverIndex = -1;
        gDisplay = GUI_OpenScreen(640, 480, 16, VIDF_WINDOW | VIDEO_DOUBLE | VIDEO_DIRECT3D);
        ASSERT_NE(gDisplay, nullptr);
        // The index selects the entry in the screen's device table that device() returns, so it
        // must not be negative.
        ASSERT_GE(gDisplayDeviceIndex, 0);
        // The device keeps its texture formats in the 3-D base.
        ASSERT_NE(B3D_OpenBase(), nullptr);
        // Bits in this mask hold states back from render programs, so tests start without them.
        gRenderStateMask = 0;
    }
    void TearDown() override
    {
        // Records replaced by a test are put back before the screen frees its table.
        DisplayDevice& d = device();
        // A test may have used more entries than the screen had; those past the saved ones are
        // cleared.
        for (size_t k = 0; k < records.size(); ++k)
            d.d3d[k].record = k < saved.size() ? saved[k] : nullptr;
        // The count was saved only if records were replaced, so it is left alone otherwise.
        if (!saved.empty())
            d.d3dCount = savedCount;
        // The 3-D device goes first, while the base and the screen it was opened on still exist.
        R3D_CloseDevice();
        B3D_CloseBase();
        GUI_CloseScreen(1);
        SYS_CloseSystemBase(1);
        gD3D = previousD3D;
        gRenderStateMask = 0;
        // Opening the device sets both format indices, so they go back to -1 for the next test.
        gDeviceSettings.textureFormat = -1;
        gDeviceSettings.texture2Format = -1;
        recording_d3d_reset();
    }

    static DisplayDevice& device() { return gDisplay->devices[gDisplayDeviceIndex]; }
    // Replaces the display device's 3-D devices by copies of the first with the given colour models,
    // render depths and z-buffer formats.
    void use_devices(const std::vector<uint32_t>& models)
    {
        DisplayDevice& d = device();
        // The originals are saved on the first call only; on a later one the table already points
        // at the test's copies.
        if (saved.empty()) {
            savedCount = d.d3dCount;
            for (int k = 0; k < d.d3dCount; ++k)
                saved.push_back(d.d3d[k].record);
        }
        // The vector gets its full size before addresses are taken, because growing it later would
        // move the records the table points to.
        records.resize(models.size());
        for (size_t k = 0; k < models.size(); ++k) {
            // The copy comes from the saved original, so changes an earlier call made to the
            // records do not carry over.
            records[k] = *saved[0];
            records[k].hardware.colorModel = models[k];
            d.d3d[k].record = &records[k];
        }
        d.d3dCount = static_cast<int16_t>(models.size());
    }
    // Returns the values given to one render state in call order, repeats included. A list of 1
    // and 0 therefore shows a set and its restore, and an empty list shows that the state never
    // reached the device.
    static std::vector<uint32_t> render_states(uint32_t state)
    {
        std::vector<uint32_t> values;
        for (const D3DRecord& r : recording_d3d_calls(D3DCall::SetRenderState))
            if (r.a == state)
                values.push_back(r.b);
        return values;
    }
    // Does the same for a texture stage state, where the stage has to match as well as the type.
    static std::vector<uint32_t> stage_states(uint32_t type, uint32_t stage = 0)
    {
        std::vector<uint32_t> values;
        for (const D3DRecord& r : recording_d3d_calls(D3DCall::SetTextureStageState))
            if (r.a == type && r.c == stage)
                values.push_back(r.b);
        return values;
    }

    const PlatformD3D* previousD3D = nullptr;
    std::vector<D3DDeviceRecord*> saved;
    int16_t savedCount = 0;
    std::vector<D3DDeviceRecord> records;
};

} // namespace

TEST_F(R3DDeviceTest, OnlyTheDepthsOfTheDeviceFindIt)
{
    struct Case {
        int32_t depth;
        int32_t found;
    };
    // The device renders at 16, 24 and 32 bits; 0 skips the test; other depths have no flag at all.
    const Case cases[] = {{0, 1}, {1, 0}, {8, 0}, {15, 0}, {16, 1}, {17, 0}, {23, 0}, {24, 1}, {25, 0},
        {31, 0}, {32, 1}, {33, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        // The odd start value shows that a failed choice leaves the caller's index alone.
        int32_t index = -7;
        EXPECT_EQ(R3D_ChooseDevice(c.depth, 0, &index), c.found);
        EXPECT_EQ(index, c.found ? 0 : -7);
    }
}

TEST_F(R3DDeviceTest, RgbBeatsMonoUnlessTheVideoFlagsPreferTheRamp)
{
    struct Case {
        std::vector<uint32_t> models;
        uint32_t videoFlags;
        int32_t chosen;
    };
    // Between equal colour models the first device wins, with or without the ramp flag.
    const Case cases[] = {
        {{D3DCOLOR_MONO, D3DCOLOR_RGB}, 0, 1},
        {{D3DCOLOR_MONO, D3DCOLOR_RGB}, VIDF_RAMP, 0},
        {{D3DCOLOR_RGB, D3DCOLOR_MONO}, 0, 0},
        {{D3DCOLOR_RGB, D3DCOLOR_MONO}, VIDF_RAMP, 1},
        {{D3DCOLOR_RGB, D3DCOLOR_RGB}, 0, 0},
        {{D3DCOLOR_MONO, D3DCOLOR_MONO}, VIDF_RAMP, 0},
    };
    for (const Case& c : cases) {
        use_devices(c.models);
        // The choice is opened again for each case; otherwise the index stored by the case before
        // would decide.
        gD3DDriverIndex = -1;
        int32_t index = -1;
        ASSERT_EQ(R3D_ChooseDevice(16, c.videoFlags, &index), 1);
        EXPECT_EQ(index, c.chosen);
        // The registry's choice is taken over only while it is open.
        EXPECT_EQ(gD3DDriverIndex, c.chosen);
        // This second call runs with the index already stored and must come to the same device.
        ASSERT_EQ(R3D_ChooseDevice(16, c.videoFlags, &index), 1);
        EXPECT_EQ(gD3DDriverIndex, c.chosen);
    }
}

TEST_F(R3DDeviceTest, ADeviceWithoutTextureMemoryDoesNotQualify)
{
    use_devices({D3DCOLOR_RGB});
    // Without the video and system memory bits the device has nowhere to keep textures.
    records[0].hardware.devCaps &= ~(D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY);
    int32_t index = -1;
    EXPECT_EQ(R3D_ChooseDevice(16, 0, &index), 0);
    // The non-local video memory bit is enough by itself to qualify.
    records[0].hardware.devCaps |= D3DDEVCAPS_TEXTURENONLOCALVIDMEM;
    EXPECT_EQ(R3D_ChooseDevice(16, 0, &index), 1);
}

TEST_F(R3DDeviceTest, OpeningTrimsTheSettingsAndSetsTheTransformsAndTheBackground)
{
    // The flags expected after the opening are built on these, so a change of the defaults stops
    // the test here.
    ASSERT_EQ(gSystemBase->d3dFlags, 0x283a95eu);
    ASSERT_EQ(R3D_OpenDevice(), 1);
    ASSERT_NE(gD3DDevice, nullptr);
    EXPECT_EQ(gDefaultsPending, 1);
    // Additive transparency with one texture format and one-bit alpha, as on capable cards.
    EXPECT_EQ(gSystemBase->d3dFlags, 0x283a95eu | D3DF_ADDITIVE | D3DF_ONEFORMAT | D3DF_ONEBITALPHA);
    EXPECT_EQ(gD3DCaps.colorModel, D3DCOLOR_RGB);
    EXPECT_EQ(gD3DCaps.maxSimultaneousTextures, 1); // no two-texture pass without its settings bit
    EXPECT_EQ(gZBufferSurface, nullptr); // the default settings want no z-buffer
    EXPECT_EQ(gDeviceSettings.textureFormat, 0);
    EXPECT_EQ(gDeviceSettings.texture2Format, 0);
    std::vector<D3DRecord> transforms = recording_d3d_calls(D3DCall::SetTransform);
    ASSERT_EQ(transforms.size(), 3u);
    EXPECT_EQ(transforms[0].a, D3DTRANSFORMSTATE_WORLD);
    EXPECT_EQ(std::memcmp(transforms[0].matrix, kIdentityMatrix, sizeof kIdentityMatrix), 0);
    EXPECT_EQ(transforms[1].a, D3DTRANSFORMSTATE_VIEW);
    EXPECT_EQ(std::memcmp(transforms[1].matrix, kIdentityMatrix, sizeof kIdentityMatrix), 0);
    EXPECT_EQ(transforms[2].a, D3DTRANSFORMSTATE_PROJECTION);
    // Focus 0x4000 is a quarter turn: h = pi / 4; near 1.0.
    const double s = std::sin(std::numbers::pi / 4), c = std::cos(std::numbers::pi / 4);
    // The depth scale is s / (1 - near / far); with near 1.0 and far 1e11 the quotient is 1e-11.
    // Element 14 is that scale times -near, thus -q.
    const double q = s / (1.0 - 1e-11);
    EXPECT_FLOAT_EQ(transforms[2].matrix[0], static_cast<float>(c));
    // The height is scaled by the screen's aspect: 0.7071 * 640 / 480 is about 0.9428.
    EXPECT_FLOAT_EQ(transforms[2].matrix[5], static_cast<float>(c * 640.0 / 480.0));
    EXPECT_FLOAT_EQ(transforms[2].matrix[10], static_cast<float>(q));
    EXPECT_FLOAT_EQ(transforms[2].matrix[11], static_cast<float>(s));
    EXPECT_FLOAT_EQ(transforms[2].matrix[14], static_cast<float>(-q));
    // The renderer's own copy has to match what the device was given.
    EXPECT_EQ(std::memcmp(gTransforms.projection, transforms[2].matrix, sizeof gTransforms.projection), 0);
    std::vector<D3DRecord> materials = recording_d3d_calls(D3DCall::SetMaterial);
    // The background is a single black material with a ramp of one entry.
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].material.rampSize, 1u);
    EXPECT_EQ(materials[0].material.diffuse.r, 0.0f);
    EXPECT_NE(gBackgroundHandle, 0u);

    // Closing releases what the opening made, once each, and clears the globals so that nothing
    // points at released objects.
    R3D_CloseDevice();
    EXPECT_EQ(gD3DDevice, nullptr);
    EXPECT_EQ(gBackgroundMaterial, nullptr);
    EXPECT_EQ(gBackgroundHandle, 0u);
    EXPECT_EQ(recording_d3d_calls(D3DCall::ReleaseDevice).size(), 1u);
    EXPECT_EQ(recording_d3d_calls(D3DCall::ReleaseMaterial).size(), 1u);
}

TEST_F(R3DDeviceTest, TheZBufferTakesTheDeepestFormatAndADeviceWithoutFormatsGoesWithout)
{
    gSystemBase->d3dFlags |= D3DF_ZBUFFER;
    ASSERT_EQ(R3D_OpenDevice(), 1);
    ASSERT_NE(gZBufferSurface, nullptr);
    // The deepest of the formats on offer is taken, here 24 bits.
    EXPECT_EQ(gZBufferSurface->desc.format.zBitDepth, 24);
    EXPECT_TRUE(gZBufferSurface->desc.caps & DDSCAPS_VIDEOMEMORY);
    EXPECT_EQ(gBackSurface->zbuffer, gZBufferSurface);
    R3D_CloseDevice();
    EXPECT_EQ(gZBufferSurface, nullptr);
    // The back surface outlives the device, so its link to the released z-buffer has to go.
    EXPECT_EQ(gBackSurface->zbuffer, nullptr);

    use_devices({D3DCOLOR_RGB});
    // A z-buffer is still asked for, but a device that offers no format opens without one instead
    // of failing.
    records[0].zFormatCount = 0;
    ASSERT_EQ(R3D_OpenDevice(), 1);
    EXPECT_EQ(gZBufferSurface, nullptr);
    R3D_CloseDevice();

    // Formats that all have depth 0 fail the open.
    DDPixelFormat flat[2] = {{DDPF_ZBUFFER, 16, 0, 0, 0, 0, 0}, {DDPF_ZBUFFER, 32, 0, 0, 0, 0, 0}};
    records[0].zFormats = flat;
    records[0].zFormatCount = 2;
    EXPECT_EQ(R3D_OpenDevice(), 0);
    // Closing after a failed open releases whatever was made before the failure.
    R3D_CloseDevice();
    // The formats are a local array, so the count returns to 0 before the array goes out of scope.
    records[0].zFormatCount = 0;
}

TEST_F(R3DDeviceTest, AFailedCreateTriesThePrimarySurfaceThenTheChosenDevice)
{
    // One refusal is enough to move from the first surface to the primary one.
    recording_d3d_fail(D3DCall::CreateDevice, 1);
    ASSERT_EQ(R3D_OpenDevice(), 1);
    std::vector<D3DRecord> creates = recording_d3d_calls(D3DCall::CreateDevice);
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[1].other, gPrimarySurface);
    R3D_CloseDevice();
    recording_d3d_reset();
    // Both surfaces refused twice: the open fails.
    recording_d3d_fail(D3DCall::CreateDevice, 4);
    EXPECT_EQ(R3D_OpenDevice(), 0);
    // Two devices' worth of attempts on two surfaces make the four calls, after which no device is
    // kept.
    EXPECT_EQ(recording_d3d_calls(D3DCall::CreateDevice).size(), 4u);
    EXPECT_EQ(gD3DDevice, nullptr);
}

TEST_F(R3DDeviceTest, MotionBlurNeedsItsBitAndTwelveMegabytesOfVideoMemory)
{
    struct Case {
        uint32_t videoMemory;
        bool kept;
    };
    // Twelve megabytes are 0xC00000 bytes; the limit itself is enough and one byte less is not.
    const Case cases[] = {{0xBFFFFF, false}, {0xC00000, true}, {0xC00001, true}};
    const uint32_t before = device().info->driverCaps.vidMemTotal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.videoMemory);
        device().info->driverCaps.vidMemTotal = c.videoMemory;
        // The bit is set again for each case, because an opening with too little memory clears it.
        gSystemBase->d3dFlags |= D3DF_MOTIONBLUR;
        recording_d3d_reset();
        ASSERT_EQ(R3D_OpenDevice(), 1);
        EXPECT_EQ((gSystemBase->d3dFlags & D3DF_MOTIONBLUR) != 0, c.kept);
        if (c.kept) {
            // 640 x 480 in 256-pixel tiles: 3 across, 2 down, four vertices each; INVSRCCOLOR in video
            // memory.
            EXPECT_EQ(gMotionBlur.columns, 3);
            EXPECT_EQ(gMotionBlur.rows, 2);
            EXPECT_EQ(gMotionBlur.mode, 0x101u);
            std::vector<D3DRecord> made = recording_d3d_calls(D3DCall::CreateVertexBuffer);
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0].a, 0x3C4u);
            EXPECT_EQ(made[0].b, 24u);
            EXPECT_NE(gMotionBlur.viewport, nullptr);
        } else {
            EXPECT_EQ(gMotionBlur.buffer, nullptr);
            EXPECT_EQ(gMotionBlur.mode, 0u);
        }
        R3D_CloseDevice();
        // Closing drops the vertex buffer, and this holds as well for the case that never made
        // one.
        EXPECT_EQ(gMotionBlur.buffer, nullptr);
    }
    device().info->driverCaps.vidMemTotal = before;
}

TEST_F(R3DDeviceTest, TheDefaultRenderStatesFollowTheSettings)
{
    ASSERT_EQ(R3D_OpenDevice(), 1);
    D3DViewport* viewport = nullptr;
    ASSERT_EQ(gD3D->createViewport(gD3DDevice, &viewport), DD_OK);
    ASSERT_EQ(gD3D->addViewport(gD3DDevice, viewport), DD_OK);
    EXPECT_EQ(R3D_SetDefaultRenderStates(viewport), 0); // no rectangle yet: it cannot be made current
    // The first four numbers are the rectangle the viewport lacked.
    D3DViewportDesc desc = {0, 0, 640, 480, 320, 240, 1, 1, 0.1f, 1e11f};
    ASSERT_EQ(gD3D->setViewport(viewport, &desc), DD_OK);
    // Calls from the refused attempt are dropped, so each list below holds the values of one run.
    recording_d3d_reset();
    ASSERT_EQ(R3D_SetDefaultRenderStates(viewport), 1);
    // 0x283a95e: Gouraud, no z-buffer, bilinear with mipmapping, specular, no dither, no antialiasing.
    EXPECT_EQ(render_states(D3DRENDERSTATE_SHADEMODE), std::vector<uint32_t> {D3DSHADE_GOURAUD});
    EXPECT_EQ(render_states(D3DRENDERSTATE_TEXTUREPERSPECTIVE), std::vector<uint32_t> {0});
    EXPECT_EQ(render_states(D3DRENDERSTATE_ZENABLE), std::vector<uint32_t> {0});
    EXPECT_EQ(render_states(D3DRENDERSTATE_ZFUNC), std::vector<uint32_t> {D3DCMP_LESSEQUAL});
    EXPECT_EQ(stage_states(D3DTSS_MIPFILTER), std::vector<uint32_t> {D3DTFP_LINEAR});
    EXPECT_EQ(render_states(D3DRENDERSTATE_SPECULARENABLE), std::vector<uint32_t> {1});
    EXPECT_EQ(render_states(D3DRENDERSTATE_CULLMODE), std::vector<uint32_t> {D3DCULL_CCW});
    EXPECT_EQ(stage_states(D3DTSS_COLOROP, 1), std::vector<uint32_t> {D3DTOP_DISABLE});
    // The bits add up to 0x406C0.
    EXPECT_EQ(gDefaultStateMask, 0x80u | 0x600 | 0x40 | 0x40000);
    bool ambient = false;
    float fogStart = 0;
    for (const D3DRecord& r : recording_d3d_calls(D3DCall::SetLightState)) {
        if (r.a == D3DLIGHTSTATE_AMBIENT)
            ambient = r.b == 0x00C0C0F0;
        if (r.a == D3DLIGHTSTATE_FOGSTART)
            fogStart = std::bit_cast<float>(r.b);
    }
    EXPECT_EQ(fogStart, 6.0f);
    EXPECT_TRUE(ambient);
    // The viewport is taken off the device before it is released, so the device does not keep a
    // pointer to it.
    gD3D->deleteViewport(gD3DDevice, viewport);
    gD3D->releaseViewport(viewport);
}

TEST_F(R3DDeviceTest, GroupCodesOutsideTheTableAnswerZeroAndChangeNothing)
{
    ASSERT_EQ(R3D_OpenDevice(), 1);
    recording_d3d_reset();
    // A mask that is not zero shows that a refused code neither sets nor clears bits.
    gRenderStateMask = 0x5;
    // The table has 30 codes, 0 to 29; these lie just outside it, and the two calls at the end
    // check its first and last entries.
    for (int32_t code : {-1, 30, 31}) {
        EXPECT_EQ(R3D_SetStateGroup(code, 0), 0);
        EXPECT_EQ(gRenderStateMask, 0x5u);
    }
    EXPECT_TRUE(recording_d3d_log().empty());
    EXPECT_EQ(R3D_SetStateGroup(0, 0), 1);
    EXPECT_EQ(R3D_SetStateGroup(29, 0), 1);
}

TEST_F(R3DDeviceTest, TheEndOfAnAdditiveOverrideRestoresTheDestinationBlend)
{
    ASSERT_EQ(R3D_OpenDevice(), 1);
    recording_d3d_reset();
    R3D_SetStateGroup(8, 0);
    // Code 8 sets these bits along with the additive blend, and code 9 has to take back both.
    EXPECT_EQ(gRenderStateMask, 0xE00u);
    R3D_SetStateGroup(9, 0);
    EXPECT_EQ(gRenderStateMask, 0u);
    // The first value comes from the override and the second from its end, so the order of the
    // calls is checked as well.
    EXPECT_EQ(render_states(D3DRENDERSTATE_DESTBLEND), (std::vector<uint32_t> {D3DBLEND_ONE, D3DBLEND_ZERO}));
    EXPECT_EQ(render_states(D3DRENDERSTATE_ALPHABLENDENABLE), (std::vector<uint32_t> {1, 0}));
}

TEST_F(R3DDeviceTest, EveryEffectRowsOffHalfRestoresTheMask)
{
    ASSERT_EQ(R3D_OpenDevice(), 1);
    // This bit belongs to no row under test, so it must survive both halves.
    const uint32_t before = 0x40000;
    for (int32_t row = 1; row <= 9; ++row) {
        SCOPED_TRACE(row);
        // The mask is set afresh for each row, so a row that fails does not disturb the next.
        gRenderStateMask = before;
        R3D_ApplyEffectRow(1, row);
        EXPECT_NE(gRenderStateMask, before);
        R3D_ApplyEffectRow(0, row);
        EXPECT_EQ(gRenderStateMask, before);
    }
    // Rows 0 and 10 are no effects.
    for (int32_t row : {0, 10, -1}) {
        recording_d3d_reset();
        R3D_ApplyEffectRow(1, row);
        EXPECT_EQ(gRenderStateMask, before);
        EXPECT_TRUE(recording_d3d_log().empty());
    }
    // Row 9 under bilinear filtering with mipmapping: the linear mip filter.
    recording_d3d_reset();
    R3D_ApplyEffectRow(1, 9);
    EXPECT_EQ(stage_states(D3DTSS_MIPFILTER), std::vector<uint32_t> {D3DTFP_LINEAR});
    // Row 9 adds 0x10C and keeps the earlier bit, giving 0x4010C.
    EXPECT_EQ(gRenderStateMask, before | 0x10C);
}

TEST_F(R3DDeviceTest, ARenderProgramDrawsAndSkipsTheMaskedStates)
{
    ASSERT_EQ(R3D_OpenDevice(), 1);
    D3DVertexBuffer* buffer = nullptr;
    ASSERT_EQ(gD3D->createVertexBuffer(gD3DDevice, D3DFVF_XYZ | D3DFVF_NORMAL, 8, 0, &buffer), DD_OK);
    // A program is a row of 16-bit halves. Commands, counts and states are 32-bit words that take
    // two halves, while vertex indices take one.
    R3DProgram p;
    R3D_ProgramWord(p, R3DP_RENDERSTATES);
    R3D_ProgramWord(p, 2);
    R3D_ProgramWord(p, D3DRENDERSTATE_SRCBLEND); // masked by 0x400
    R3D_ProgramWord(p, D3DBLEND_SRCALPHA);
    R3D_ProgramWord(p, D3DRENDERSTATE_CULLMODE); // never masked
    R3D_ProgramWord(p, D3DCULL_NONE);
    R3D_ProgramWord(p, R3DP_STAGESTATES);
    R3D_ProgramWord(p, 2);
    // Each stage state is three words: the type, the stage and the value.
    for (uint32_t w : {D3DTSS_MAGFILTER, 0u, D3DTFG_LINEAR, D3DTSS_COLOROP, 0u, D3DTOP_SELECTARG1})
        R3D_ProgramWord(p, w);
    R3D_ProgramWord(p, R3DP_LIGHTSTATE);
    R3D_ProgramWord(p, D3DLIGHTSTATE_MATERIAL);
    R3D_ProgramWord(p, gBackgroundHandle);
    // One triangle: the next command follows at a half-word.
    R3D_ProgramWord(p, R3DP_TRIANGLES);
    // The count is of triangles, so one is followed by three indices.
    R3D_ProgramWord(p, 1);
    for (uint16_t i : {0, 1, 2})
        p.push_back(i);
    R3D_ProgramWord(p, R3DP_LINES);
    // Two lines take four indices.
    R3D_ProgramWord(p, 2);
    for (uint16_t i : {3, 4, 5, 6})
        p.push_back(i);
    R3D_ProgramWord(p, R3DP_TEXTURE);
    R3D_ProgramWord(p, 0);
    R3D_ProgramWord(p, 77); // no texture has that handle
    R3D_ProgramWord(p, R3DP_END);

    ASSERT_EQ(gD3D->beginScene(gD3DDevice), DD_OK);
    // Under these bits the source blend, the magnification filter and the material must be held
    // back, while the cull mode and the colour operation pass.
    gRenderStateMask = 0x400 | 0x4 | 0x1;
    recording_d3d_reset();
    EXPECT_EQ(R3D_RunRenderProgram(p, buffer, false), 1);
    EXPECT_TRUE(render_states(D3DRENDERSTATE_SRCBLEND).empty());
    EXPECT_EQ(render_states(D3DRENDERSTATE_CULLMODE), std::vector<uint32_t> {D3DCULL_NONE});
    EXPECT_TRUE(stage_states(D3DTSS_MAGFILTER).empty());
    EXPECT_EQ(stage_states(D3DTSS_COLOROP), std::vector<uint32_t> {D3DTOP_SELECTARG1});
    EXPECT_TRUE(recording_d3d_calls(D3DCall::SetLightState).empty()); // the material is a group's
    std::vector<D3DRecord> draws = recording_d3d_calls(D3DCall::DrawIndexedPrimitiveVB);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].a, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0].indices, (std::vector<uint16_t> {0, 1, 2}));
    // Without the clip flag the device is told not to clip; with it, further down, the draw flags
    // are 0.
    EXPECT_EQ(draws[0].c, D3DDP_DONOTCLIP);
    EXPECT_EQ(draws[1].a, D3DPT_LINELIST);
    EXPECT_EQ(draws[1].indices, (std::vector<uint16_t> {3, 4, 5, 6}));
    std::vector<D3DRecord> textures = recording_d3d_calls(D3DCall::SetTexture);
    ASSERT_EQ(textures.size(), 1u);
    // An unknown handle clears the texture of the stage and the program goes on.
    EXPECT_EQ(textures[0].other, nullptr);
    EXPECT_EQ(render_states(D3DRENDERSTATE_FLUSHBATCH), (std::vector<uint32_t> {1, 1}));

    // Without the masks every state reaches the device; with the clip flag the draws may be clipped.
    gRenderStateMask = 0;
    recording_d3d_reset();
    EXPECT_EQ(R3D_RunRenderProgram(p, buffer, true), 1);
    EXPECT_EQ(render_states(D3DRENDERSTATE_SRCBLEND), std::vector<uint32_t> {D3DBLEND_SRCALPHA});
    EXPECT_EQ(recording_d3d_calls(D3DCall::SetLightState).size(), 1u);
    EXPECT_EQ(recording_d3d_calls(D3DCall::DrawIndexedPrimitiveVB)[0].c, 0u);
    gD3D->endScene(gD3DDevice);
    gD3D->releaseVertexBuffer(buffer);
}

TEST_F(R3DDeviceTest, ARenderProgramStopsAtAnUnknownWordAndAtItsOwnEnd)
{
    ASSERT_EQ(R3D_OpenDevice(), 1);
    R3DProgram unknown;
    // The word 5 is no command, so the run fails before it reaches the end command behind it.
    R3D_ProgramWord(unknown, 5);
    R3D_ProgramWord(unknown, R3DP_END);
    EXPECT_EQ(R3D_RunRenderProgram(unknown, nullptr, false), 0);
    // An empty program has no end command either and fails.
    EXPECT_EQ(R3D_RunRenderProgram({}, nullptr, false), 0);
    // Counts that run past the program, and a program without its end command.
    struct Case {
        uint32_t command, count;
        size_t halvesAfter;
    };
    // Two triangles need 6 halves: 5 is one short, and with 6 the indices are complete but no end
    // command follows. One line needs 2 halves, a stage state 6 and a render state 4. The largest
    // count has to be refused against the 8 halves present, not wrap round in a size calculation.
    const Case cases[]
        = {{R3DP_TRIANGLES, 2, 5}, {R3DP_TRIANGLES, 2, 6}, {R3DP_LINES, 1, 1}, {R3DP_LINES, 1, 2},
            {R3DP_STAGESTATES, 1, 5}, {R3DP_RENDERSTATES, 1, 3}, {R3DP_RENDERSTATES, 0xFFFFFFFF, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.halvesAfter);
        R3DProgram p;
        R3D_ProgramWord(p, c.command);
        R3D_ProgramWord(p, c.count);
        // The halves are added as zeros, so the program has a length but no further meaning.
        p.resize(p.size() + c.halvesAfter, 0);
        EXPECT_EQ(R3D_RunRenderProgram(p, nullptr, false), 0);
    }
    R3DProgram half;
    R3D_ProgramWord(half, R3DP_END);
    // This leaves half of the end word, which must not be read past the end of the program.
    half.pop_back();
    EXPECT_EQ(R3D_RunRenderProgram(half, nullptr, false), 0);
}

TEST_F(R3DDeviceTest, SetTransformKeepsItsCopyAndRefusesOtherKinds)
{
    ASSERT_EQ(R3D_OpenDevice(), 1);
    float m[16];
    // Sixteen different values show an element that is out of place.
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i);
    EXPECT_EQ(R3D_SetTransform(D3DTRANSFORMSTATE_VIEW, m), DD_OK);
    EXPECT_EQ(std::memcmp(gTransforms.view, m, sizeof m), 0);
    // World, view and projection are kinds 1 to 3, so 0 and 4 are the nearest values outside.
    for (uint32_t kind : {0u, 4u})
        EXPECT_EQ(R3D_SetTransform(kind, m), DDERR_INVALIDPARAMS);
    // The kind is valid here, so the refusal comes from the missing matrix.
    EXPECT_EQ(R3D_SetTransform(D3DTRANSFORMSTATE_WORLD, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(R3DDeviceTest, NoDeviceAtTheScreensDepthFailsTheOpen)
{
    use_devices({D3DCOLOR_RGB});
    // The screen has 16 bits, a depth this device no longer renders at.
    records[0].hardware.renderBitDepths = DDBD_24 | DDBD_32;
    EXPECT_EQ(R3D_OpenDevice(), 0);
    EXPECT_EQ(gD3DDevice, nullptr);
    // The choice fails before a device is asked for, so there is no create call to undo.
    EXPECT_TRUE(recording_d3d_calls(D3DCall::CreateDevice).empty());
    // Adding the missing depth is all it takes for the same record to open.
    records[0].hardware.renderBitDepths |= DDBD_16;
    EXPECT_EQ(R3D_OpenDevice(), 1);
}

// Motion blur on the recording device and the memory display: the tiles made on the first frame, the
// capture of a 640 by 480 screen into 3 by 2 tiles (the right column 128 wide, the lowest row 224 high),
// the blended redraw with its colour, and the fall-backs when a copy or a device call fails.

#include <cstring>
#include <vector>

#include "platform/ddraw/faulty_ddraw.h"
#include "tests/engine3d/engine3d_fixture.h"

namespace {

// Starts from a blur record filled in by hand, with no tiles yet, and drives frames through the
// blurred end of scene followed by the screen capture. The state tells how far it has come: 1
// waits for tiles, 2 has them, 3 holds a captured screen to blend, and -1 is off. Tests swap
// gDDraw between the memory and the faulty back end to make single surface calls fail, and read
// the recording device's log for the drawing. SetUp saves the globals it replaces and TearDown
// puts them back after releasing the blur's objects.
class MotionBlur : public Engine3DTest {
protected:
    void SetUp() override
    {
        Engine3DTest::SetUp();
        previousBase = gSystemBase;
        base = {};
        base.d3dFlags = D3DF_MOTIONBLUR;
        gSystemBase = &base;
        previousDirectDraw = gDirectDraw;
        previousBack = gBackSurface;
        previousDDrawBackEnd = gDDraw;
        gDDraw = &kMemoryDDraw;
        gDirectDraw = display_;
        gBackSurface = primary_->attached;
        gD3DCaps = d3d_common::hardware_desc();
        gMotionBlur = {};
        gMotionBlur.state = 1;
        // A failed copy moves this mode to 0x201, which makes the next tiles in system memory.
        gMotionBlur.mode = 0x101;
        // Tiles are 256 pixels square, so 640 needs three columns and 480 needs two rows.
        gMotionBlur.columns = 3;
        gMotionBlur.rows = 2;
        gMotionBlur.width = 640;
        gMotionBlur.height = 480;
        gMotionBlur.averageTime = kStartBlurAverage;
        // Six tiles of four vertices each make the 24.
        ASSERT_EQ(gD3D->createVertexBuffer(gD3DDevice, 0x3C4, 24, 0, &gMotionBlur.buffer), DD_OK);
        ASSERT_EQ(gD3D->createViewport(gD3DDevice, &gMotionBlur.viewport), DD_OK);
        ASSERT_EQ(gD3D->addViewport(gD3DDevice, gMotionBlur.viewport), DD_OK);
        const D3DViewportDesc desc = {0, 0, 640, 480, 320.0f, 240.0f, 1.0f, 1.0f, 0.1f, 1e11f};
        ASSERT_EQ(gD3D->setViewport(gMotionBlur.viewport, &desc), DD_OK);
        // The logs are cleared last, so the calls made here do not count in a test.
        faulty_ddraw_reset();
        recording_d3d_reset();
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion can leave the faulty back end in place; the
        // tiles are released with the memory one.
        gDDraw = &kMemoryDDraw;
        R3D_ReleaseBlurTiles();
        gD3D->releaseVertexBuffer(gMotionBlur.buffer);
        gD3D->releaseViewport(gMotionBlur.viewport);
        gMotionBlur = {};
        gDDraw = previousDDrawBackEnd;
        gDirectDraw = previousDirectDraw;
        gBackSurface = previousBack;
        gSystemBase = previousBase;
        gD3DCaps = {};
        Engine3DTest::TearDown();
    }
    // Reads one 16-bit pixel. The pitch counts bytes while x counts pixels, hence the factor 2,
    // and the surface is unlocked again so that later copies can use it.
    static uint16_t pixel(DDSurface* s, int32_t x, int32_t y)
    {
        DDSurfaceDesc d = {};
        EXPECT_EQ(gDDraw->lock(s, nullptr, &d, 0), DD_OK);
        uint16_t v = 0;
        std::memcpy(&v, d.bits + y * d.pitch + x * 2, 2);
        gDDraw->unlock(s, nullptr);
        return v;
    }
    // One frame's end: the blurred end of scene and, when it did not fail, the capture.
    int32_t frame(uint32_t time)
    {
        base.gameTime = time;
        gD3D->beginScene(gD3DDevice);
        const int32_t answer = R3D_EndSceneBlurred();
        // A failed end of scene skips the capture, so the state it left can be checked as it is.
        if (answer == 0)
            R3D_CaptureScreenTiles();
        return answer;
    }

    SystemBase base = {};
    SystemBase* previousBase = nullptr;
    DDDisplay* previousDirectDraw = nullptr;
    DDSurface* previousBack = nullptr;
    const PlatformDDraw* previousDDrawBackEnd = nullptr;
};

} // namespace

// The table fits 1500 / average + 30 with the fraction dropped: 7 gives 244 and 33 gives 75, while
// 6 would give 280 and is held at 255. An average of 0 must answer 255 without a division.
TEST(BlurColour, FasterFramesBlendMoreOfTheLastOne)
{
    struct Case {
        uint32_t average, colour;
    };
    // Above 255,000 before the division the colour is 255: averages below 7 ms.
    const Case cases[] = {{0, 255}, {1, 255}, {6, 255}, {7, 244}, {8, 217}, {10, 180}, {20, 105}, {33, 75}};
    for (const Case& c : cases)
        EXPECT_EQ(R3D_BlurColour(c.average), c.colour) << c.average;
}

TEST_F(MotionBlur, TheFirstFrameMakesTheTilesAndTheCaptureCutsTheEdgeTiles)
{
    ASSERT_EQ(gDDraw->colorFill(gBackSurface, nullptr, 0xF800), DD_OK);
    // This is exactly the area of tile 5, column 2 of row 1: it starts at 2 * 256 and 1 * 256 and
    // ends at the screen's edge. The second colour shows whether the capture picks the right part.
    const DDRect corner = {512, 256, 640, 480};
    ASSERT_EQ(gDDraw->colorFill(gBackSurface, &corner, 0x07E0), DD_OK);
    EXPECT_EQ(frame(1000), 0);
    EXPECT_EQ(count(D3DCall::EndScene), 1u);
    ASSERT_EQ(gMotionBlur.tiles.size(), 6u);
    EXPECT_EQ(gMotionBlur.state, 3); // made (2), then captured
    DDSurfaceDesc d = {};
    ASSERT_EQ(gDDraw->getSurfaceDesc(gMotionBlur.tiles[0], &d), DD_OK);
    EXPECT_EQ(d.width, 256);
    EXPECT_EQ(d.height, 256);
    EXPECT_TRUE(d.caps & DDSCAPS_TEXTURE);
    DDSurfaceDesc target = {};
    ASSERT_EQ(gDDraw->getSurfaceDesc(gBackSurface, &target), DD_OK);
    // The tiles share the pixel format of the surface they are copied from.
    EXPECT_EQ(std::memcmp(&d.format, &target.format, sizeof d.format), 0);
    // Tile 5 is the corner: 128 by 224 of the screen, the rest untouched.
    DDSurface* cornerTile = gMotionBlur.tiles[5];
    EXPECT_EQ(pixel(cornerTile, 0, 0), 0x07E0);
    EXPECT_EQ(pixel(cornerTile, 127, 223), 0x07E0);
    EXPECT_EQ(pixel(cornerTile, 128, 0), 0);
    EXPECT_EQ(pixel(cornerTile, 0, 224), 0);
    EXPECT_EQ(pixel(gMotionBlur.tiles[0], 255, 255), 0xF800);
    // Tile 4 is the middle of the lower row: full width, but cut to 224 rows like the corner.
    EXPECT_EQ(pixel(gMotionBlur.tiles[4], 255, 223), 0xF800);
    EXPECT_EQ(pixel(gMotionBlur.tiles[4], 255, 224), 0);
}

TEST_F(MotionBlur, ACapturedFrameIsDrawnOverTheNextWithTheBlurColour)
{
    ASSERT_EQ(frame(1000), 0);
    // The first frame took the average to 516. Setting it back to 33 makes the next step (33 + 33)
    // / 2, which stays at 33.
    gMotionBlur.averageTime = 33;
    recording_d3d_reset();
    // 33 ms later: the average stays 33, the colour 75.
    ASSERT_EQ(frame(1033), 0);
    EXPECT_EQ(gMotionBlur.averageTime, 33u);
    const std::vector<D3DRecord> draws = calls(D3DCall::DrawPrimitiveVB);
    ASSERT_EQ(draws.size(), 6u);
    // Each tile is one strip of four vertices, so tile t starts at 4 * t and the six together use
    // the whole buffer.
    for (uint32_t t = 0; t < 6; ++t) {
        EXPECT_EQ(draws[t].a, D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(draws[t].start, 4 * t);
        EXPECT_EQ(draws[t].b, 4u);
    }
    const std::vector<D3DRecord> textures = calls(D3DCall::SetTexture);
    ASSERT_EQ(textures.size(), 6u);
    EXPECT_EQ(textures[5].other, gMotionBlur.tiles[5]);
    void* data = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(gD3D->lockVertexBuffer(gMotionBlur.buffer, &data, &bytes), DD_OK);
    // A vertex takes 48 bytes with its colour at byte 16. The blur colour 75 is 0x4B, repeated in
    // all four bytes.
    for (uint32_t v = 0; v < bytes / 48; ++v) {
        uint32_t colour = 0;
        std::memcpy(&colour, static_cast<uint8_t*>(data) + v * 48 + 16, 4);
        EXPECT_EQ(colour, 0x4B4B4B4Bu) << v;
    }
    gD3D->unlockVertexBuffer(gMotionBlur.buffer);
    // The blend with the inverse source colour and its restore, then the end of the scene.
    std::vector<std::pair<uint32_t, uint32_t>> states;
    for (const D3DRecord& r : calls(D3DCall::SetRenderState))
        states.push_back({r.a, r.b});
    // The order counts too: culling goes off before the blend is set up and returns last, and the
    // blend ends at one and zero, so the next frame's drawing does not inherit it.
    const std::vector<std::pair<uint32_t, uint32_t>> expected
        = {{D3DRENDERSTATE_CULLMODE, D3DCULL_NONE}, {D3DRENDERSTATE_ALPHABLENDENABLE, 1},
            {D3DRENDERSTATE_SRCBLEND, D3DBLEND_INVSRCCOLOR}, {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE},
            {D3DRENDERSTATE_ALPHABLENDENABLE, 0}, {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
            {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO}, {D3DRENDERSTATE_CULLMODE, D3DCULL_CCW}};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(count(D3DCall::EndScene), 1u);
    EXPECT_EQ(gMotionBlur.state, 3);
}

TEST_F(MotionBlur, TheAverageFrameTimeHalvesTowardsEachNewDelta)
{
    struct Step {
        uint32_t time, average;
    };
    // Starting at 33: the first frame (at 1000 from clock 0) averages in 1000 ms; a clock set back counts
    // as no time.
    const Step steps[] = {{1000, 516}, {1010, 263}, {1010, 131}, {900, 65}, {920, 42}};
    for (const Step& s : steps) {
        ASSERT_EQ(frame(s.time), 0);
        EXPECT_EQ(gMotionBlur.averageTime, s.average) << s.time;
    }
}

TEST_F(MotionBlur, AFailedCopyFallsBackToSystemMemoryTilesAndThenTurnsTheBlurOff)
{
    ASSERT_EQ(frame(1000), 0);
    gDDraw = &kFaultyDDraw;
    faulty_ddraw().blt.push_back(DDERR_GENERIC);
    // The capture is called on its own, so that the queued failure meets the copy and not an
    // earlier step.
    R3D_CaptureScreenTiles();
    // State 1 asks for new tiles at the next end of scene, now with the changed mode.
    EXPECT_EQ(gMotionBlur.state, 1);
    EXPECT_EQ(gMotionBlur.mode, 0x201u);
    gDDraw = &kMemoryDDraw;
    ASSERT_EQ(frame(1033), 0); // system-memory tiles, then a capture
    ASSERT_EQ(gMotionBlur.tiles.size(), 6u);
    DDSurfaceDesc d = {};
    ASSERT_EQ(gDDraw->getSurfaceDesc(gMotionBlur.tiles[0], &d), DD_OK);
    EXPECT_TRUE(d.caps & DDSCAPS_SYSTEMMEMORY);
    EXPECT_EQ(gMotionBlur.state, 3);
    gDDraw = &kFaultyDDraw;
    faulty_ddraw().blt.push_back(DDERR_GENERIC);
    R3D_CaptureScreenTiles();
    // With system memory already tried there is nothing left to fall back to.
    EXPECT_EQ(gMotionBlur.state, -1);
    gDDraw = &kMemoryDDraw;
    // Off: the scene only ends.
    recording_d3d_reset();
    // A blur that is off is no error: the end of scene still answers 0.
    EXPECT_EQ(frame(1066), 0);
    EXPECT_EQ(count(D3DCall::DrawPrimitiveVB), 0u);
    EXPECT_EQ(count(D3DCall::EndScene), 1u);
}

TEST_F(MotionBlur, TilesThatCannotBeMadeTurnTheBlurOffAndAFailedRedrawFailsOnlyItsFrame)
{
    gDDraw = &kFaultyDDraw;
    // Making the tiles needs a surface description; when that fails, no tiles may be left behind.
    faulty_ddraw().surfaceDesc.push_back(DDERR_GENERIC);
    gD3D->beginScene(gD3DDevice);
    EXPECT_NE(R3D_EndSceneBlurred(), 0);
    EXPECT_EQ(gMotionBlur.state, -1);
    EXPECT_TRUE(gMotionBlur.tiles.empty());
    gDDraw = &kMemoryDDraw;

    // The state is put back by hand, since a blur that is off would make no tiles.
    gMotionBlur.state = 1;
    ASSERT_EQ(frame(1000), 0);
    recording_d3d_reset();
    recording_d3d_fail(D3DCall::DrawPrimitiveVB);
    gD3D->beginScene(gD3DDevice);
    EXPECT_NE(R3D_EndSceneBlurred(), 0);
    // The scene is ended even though the drawing failed; otherwise the next frame could not begin
    // one.
    EXPECT_EQ(count(D3DCall::EndScene), 1u);
    // The captured tiles remain valid, so the following frame blends as usual.
    EXPECT_EQ(gMotionBlur.state, 3);
    EXPECT_EQ(frame(1033), 0);
}

TEST_F(MotionBlur, TheFrameEndGoesThroughTheBlurWhileItIsOn)
{
    // These two answer 1 for success and 0 for failure, unlike the blurred end of scene, where 0
    // is success.
    ASSERT_EQ(R3D_BeginScene(), 1);
    ASSERT_EQ(R3D_EndScene(), 1);
    EXPECT_EQ(gMotionBlur.state, 3);
    recording_d3d_reset();
    ASSERT_EQ(R3D_BeginScene(), 1);
    ASSERT_EQ(R3D_EndScene(), 1);
    EXPECT_EQ(count(D3DCall::DrawPrimitiveVB), 6u);
    // A refused end of scene fails the frame.
    recording_d3d_fail(D3DCall::EndScene);
    ASSERT_EQ(R3D_BeginScene(), 1);
    EXPECT_EQ(R3D_EndScene(), 0);
    // The refused call left the scene open on the device, so it is ended directly before the next
    // one begins.
    gD3D->endScene(gD3DDevice);
    // The tiles and the state are still there; clearing the settings bit alone must stop the
    // redraw.
    base.d3dFlags = 0;
    recording_d3d_reset();
    ASSERT_EQ(R3D_BeginScene(), 1);
    ASSERT_EQ(R3D_EndScene(), 1);
    EXPECT_EQ(count(D3DCall::DrawPrimitiveVB), 0u);
}

// The real display and 3-D back ends under SDL's offscreen driver (Mesa's software OpenGL through EGL):
// CPU drawing, a GPU clear of a viewport, the present, and the window's pixels read back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/sdl_ddraw.h"
#include "platform/os/sdl_window.h"

namespace {

// 5-6-5 widened to 8 bits a channel by bit replication.
uint32_t expand565(uint16_t p)
{
    uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Each channel within one step of the other (drivers may round instead of replicating bits).
bool near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
        if (d < -1 || d > 1)
            return false;
    }
    return true;
}

uint16_t narrow565(uint32_t rgb)
{
    uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    return static_cast<uint16_t>(
        ((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255));
}

class RealDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        previousOs = gOs;
        gOs = &kSdlOs;
        ASSERT_TRUE(gOs->init());
    }
    void TearDown() override
    {
        if (device)
            kGlD3D.releaseDevice(device);
        if (dd)
            kSdlDDraw.release(dd);
        if (window)
            gOs->destroyWindow(window);
        gOs->quit();
        gOs = previousOs;
    }
    // A window of w x h with the display bound to it, a primary surface and a 3-D back buffer.
    void open(int32_t w, int32_t h, bool fullscreen)
    {
        window = gOs->createWindow("display test", w, h, fullscreen);
        ASSERT_NE(window, 0u);
        ASSERT_EQ(kSdlDDraw.create(nullptr, &dd), DD_OK);
        uint32_t level = fullscreen ? DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT : DDSCL_NORMAL;
        ASSERT_EQ(kSdlDDraw.setCooperativeLevel(dd, window, level), DD_OK);
        ASSERT_EQ(kSdlDDraw.setDisplayMode(dd, w, h, 16), DD_OK);
        DDSurfaceDesc d = {};
        d.caps = DDSCAPS_PRIMARYSURFACE;
        ASSERT_EQ(kSdlDDraw.createSurface(dd, &d, &primary), DD_OK);
        d = {};
        d.width = w;
        d.height = h;
        d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        ASSERT_EQ(kSdlDDraw.createSurface(dd, &d, &back), DD_OK);
        DDSurfaceDesc zd = {};
        zd.width = w;
        zd.height = h;
        zd.caps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
        zd.format = {DDPF_ZBUFFER, 32, 0xFFFFFF, 0, 0, 0, 24};
        zd.hasFormat = true;
        DDSurface* z = nullptr;
        ASSERT_EQ(kSdlDDraw.createSurface(dd, &zd, &z), DD_OK);
        ASSERT_EQ(kSdlDDraw.addAttachedSurface(back, z), DD_OK);
        ASSERT_EQ(kGlD3D.createDevice(dd, &d3d_common::kDeviceGuid, back, &device), DD_OK);
    }
    // Every 5-6-5 value appears: pixel (x, y) holds (y * w + x) * 13 mod 65536.
    void draw_pattern(int32_t w, int32_t h)
    {
        DDSurfaceDesc d;
        ASSERT_EQ(kSdlDDraw.lock(back, nullptr, &d, 0), DD_OK);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                auto v = static_cast<uint16_t>((y * w + x) * 13u);
                std::memcpy(d.bits + y * d.pitch + x * 2, &v, 2);
            }
        kSdlDDraw.unlock(back, nullptr);
    }
    static uint16_t pattern(int32_t x, int32_t y, int32_t w)
    {
        return static_cast<uint16_t>((y * w + x) * 13u);
    }

    void clear_viewport(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        D3DViewport* vp = nullptr;
        ASSERT_EQ(kGlD3D.createViewport(device, &vp), DD_OK);
        ASSERT_EQ(kGlD3D.addViewport(device, vp), DD_OK);
        D3DViewportDesc desc = {x, y, w, h, w / 2.0f, h / 2.0f, 1, 1, 0.1f, 1e11f};
        ASSERT_EQ(kGlD3D.setViewport(vp, &desc), DD_OK);
        ASSERT_EQ(kGlD3D.beginScene(device), DD_OK);
        D3DRect all = {0, 0, 4096, 4096};
        ASSERT_EQ(kGlD3D.clear2(vp, 1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 1), DD_OK);
        ASSERT_EQ(kGlD3D.endScene(device), DD_OK);
        kGlD3D.deleteViewport(device, vp);
        kGlD3D.releaseViewport(vp);
    }

    const PlatformOs* previousOs = nullptr;
    PlatWindow window = 0;
    DDDisplay* dd = nullptr;
    DDSurface* primary = nullptr;
    DDSurface* back = nullptr;
    D3DDevice* device = nullptr;
};

} // namespace

TEST_F(RealDisplay, CpuDrawingAndAGpuClearReachTheWindowTopDown)
{
    const int32_t w = 96, h = 64;
    open(w, h, false);
    draw_pattern(w, h);
    // The viewport touches the top row, so a wrong row order would show it at the bottom.
    clear_viewport(8, 0, 24, 10);
    EXPECT_EQ(back->newer, DDNewer::Gpu);

    DDRect whole = {0, 0, w, h};
    ASSERT_EQ(kSdlDDraw.blt(primary, &whole, back, &whole), DD_OK);
    kSdlDDraw.show(dd);

    int32_t ww = 0, wh = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(PLAT_ReadWindowPixels(dd, &ww, &wh, &shown));
    ASSERT_EQ(ww, w);
    ASSERT_EQ(wh, h);
    int wrong = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            bool cleared = x >= 8 && x < 32 && y < 10;
            uint16_t expected = cleared ? 0xFFFF : pattern(x, y, w);
            uint32_t got = shown[y * w + x];
            // The exact 5-6-5 round trip: widened to 8 bits and back to the same value.
            if (!near(got, expand565(expected)) || narrow565(got) != expected) {
                if (wrong < 5)
                    ADD_FAILURE() << x << "," << y << " wrote " << std::hex << expected << " expected "
                                  << expand565(expected) << " shown " << got;
                ++wrong;
            }
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RealDisplay, ALockAfterTheGpuClearReadsTheBackBufferBack)
{
    const int32_t w = 48, h = 32;
    open(w, h, false);
    draw_pattern(w, h);
    clear_viewport(40, 24, 8, 8);
    DDSurfaceDesc d;
    ASSERT_EQ(kSdlDDraw.lock(back, nullptr, &d, DDLOCK_READONLY), DD_OK);
    int wrong = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint16_t v;
            std::memcpy(&v, d.bits + y * d.pitch + x * 2, 2);
            bool cleared = x >= 40 && y >= 24;
            if (v != (cleared ? 0xFFFF : pattern(x, y, w)))
                ++wrong;
        }
    kSdlDDraw.unlock(back, nullptr);
    EXPECT_EQ(wrong, 0);
    // A read-only lock leaves both copies in step: the next GPU use uploads nothing.
    EXPECT_EQ(back->newer, DDNewer::InStep);
}

TEST_F(RealDisplay, FullScreenModesAreLetterboxedIntoTheDesktop)
{
    open(64, 64, true);
    DDSurfaceDesc d;
    ASSERT_EQ(kSdlDDraw.lock(primary, nullptr, &d, 0), DD_OK);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            uint16_t v = 0xF800; // red
            std::memcpy(d.bits + y * d.pitch + x * 2, &v, 2);
        }
    kSdlDDraw.unlock(primary, nullptr);
    int32_t ww = 0, wh = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(PLAT_ReadWindowPixels(dd, &ww, &wh, &shown));
    ASSERT_GT(ww, wh) << "the desktop of the offscreen driver is wider than high";
    EXPECT_EQ(shown[(wh / 2) * ww + ww / 2], 0xFF0000u); // the picture, centred and scaled to the height
    EXPECT_EQ(shown[(wh / 2) * ww + 0], 0u); // a black bar at each side
    EXPECT_EQ(shown[(wh / 2) * ww + ww - 1], 0u);
}

TEST_F(RealDisplay, APresentUploadsTheBackBufferAndTheVisibleSurfaceKeepsThatFrame)
{
    const int32_t w = 40, h = 24;
    open(w, h, false);
    draw_pattern(w, h);
    DDRect whole = {0, 0, w, h};
    uint32_t primaryWrites = primary->writeCount;
    ASSERT_EQ(kSdlDDraw.blt(primary, &whole, back, &whole), DD_OK);
    kSdlDDraw.show(dd);
    // The frame went from the back buffer to the window without a copy into the visible surface's memory.
    EXPECT_EQ(primary->writeCount, primaryWrites);

    // The next frame starts in the back buffer; the visible surface still holds and shows the last one.
    ASSERT_EQ(kSdlDDraw.colorFill(back, nullptr, 0x001F), DD_OK);
    DDSurfaceDesc d;
    ASSERT_EQ(kSdlDDraw.lock(primary, nullptr, &d, DDLOCK_READONLY), DD_OK);
    int wrong = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint16_t v;
            std::memcpy(&v, d.bits + y * d.pitch + x * 2, 2);
            if (v != pattern(x, y, w))
                ++wrong;
        }
    kSdlDDraw.unlock(primary, nullptr);
    EXPECT_EQ(wrong, 0);
    int32_t ww = 0, wh = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(PLAT_ReadWindowPixels(dd, &ww, &wh, &shown));
    ASSERT_EQ(ww, w);
    EXPECT_EQ(narrow565(shown[5 * w + 7]), pattern(7, 5, w));
}

TEST_F(RealDisplay, TheWindowShowsTheFrameThroughTheGammaRamp)
{
    const int32_t w = 16, h = 8;
    open(w, h, false);
    DDRect left = {0, 0, w / 2, h}, right = {w / 2, 0, w, h};
    ASSERT_EQ(kSdlDDraw.colorFill(primary, &left, 0xF800), DD_OK); // red
    ASSERT_EQ(kSdlDDraw.colorFill(primary, &right, 0x0000), DD_OK); // black
    DDGammaRamp ramp;
    ASSERT_EQ(kSdlDDraw.getGammaRamp(dd, &ramp), DD_OK);
    const DDGammaRamp identity = ramp;
    for (int k = 0; k < 256; ++k)
        ramp.red[k] = static_cast<uint16_t>((255 - k) * 257);
    ASSERT_EQ(kSdlDDraw.setGammaRamp(dd, &ramp), DD_OK);
    int32_t ww = 0, wh = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(PLAT_ReadWindowPixels(dd, &ww, &wh, &shown));
    ASSERT_EQ(ww, w);
    EXPECT_EQ(shown[2 * w + 1], 0x000000u); // full red through an inverted red ramp
    EXPECT_EQ(shown[2 * w + w - 1], 0xFF0000u); // black
    ASSERT_EQ(kSdlDDraw.setGammaRamp(dd, &identity), DD_OK);
    ASSERT_TRUE(PLAT_ReadWindowPixels(dd, &ww, &wh, &shown));
    EXPECT_EQ(shown[2 * w + 1], 0xFF0000u);
    EXPECT_EQ(shown[2 * w + w - 1], 0x000000u);
}

/*
 * Tests the in-memory 3D device, reached through kMemoryD3D, on surfaces made by the in-memory
 * display, kMemoryDDraw. Each test builds a Rig: a 16 by 8 full-screen display at 16 bits with a
 * back buffer, an optional depth buffer and a device that draws to the back buffer. The tests then
 * call the device and read its results straight from surface memory or from its counters.
 */
#include "platform/d3d/d3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/ddraw_common.h"
#include "platform/os/scripted_os.h"

namespace {

struct Rig {
    DDDisplay* dd = nullptr;
    DDSurface* primary = nullptr;
    DDSurface* back = nullptr;
    DDSurface* z = nullptr;
    D3DDevice* device = nullptr;
    explicit Rig(bool withZ)
    {
        scripted_os_reset();
        kMemoryDDraw.create(nullptr, &dd);
        PlatWindow window = gOs->createWindow("t", 16, 8, true);
        // The display is given its window and full-screen mode before the display mode is set and
        // the surfaces are made.
        kMemoryDDraw.setCooperativeLevel(dd, window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
        kMemoryDDraw.setDisplayMode(dd, 16, 8, 16);
        DDSurfaceDesc d = {};
        d.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        d.backBufferCount = 1;
        kMemoryDDraw.createSurface(dd, &d, &primary);
        // The back buffer is not created separately; it comes attached to the primary surface
        // because backBufferCount is 1.
        back = primary->attached;
        if (withZ) {
            DDSurfaceDesc zd = {};
            zd.width = 16;
            zd.height = 8;
            zd.caps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
            zd.format = {DDPF_ZBUFFER, 16, 0xFFFF, 0, 0, 0, 16};
            zd.hasFormat = true;
            kMemoryDDraw.createSurface(dd, &zd, &z);
            // The depth buffer has to hang on the back buffer before the device is made for that
            // surface.
            kMemoryDDraw.addAttachedSurface(back, z);
        }
        // An ASSERT cannot be used in a constructor, since it returns from the function. A failure
        // here is recorded and the test goes on.
        EXPECT_EQ(kMemoryD3D.createDevice(dd, &d3d_common::kDeviceGuid, back, &device), DD_OK);
    }
    ~Rig()
    {
        // The device goes before the display it was made from.
        kMemoryD3D.releaseDevice(device);
        kMemoryDDraw.release(dd);
    }
};

uint16_t at16(const DDSurface* s, int x, int y)
{
    uint16_t v;
    // Rows are pitch bytes apart, which may be more than the width needs, and a pixel takes 2
    // bytes. With a pitch of 32, pixel (3, 2) starts at byte 2 * 32 + 3 * 2 = 70.
    std::memcpy(&v, s->memory + y * s->desc.pitch + x * 2, 2);
    return v;
}

} // namespace

TEST(Device3D, ReportsOneHardwareRgbDeviceWithItsFormats)
{
    Rig rig(false);
    // The callback captures nothing, so its results travel through the context pointer.
    struct Seen {
        int devices = 0;
        D3DDeviceDesc hardware;
    } seen;
    kMemoryD3D.enumDevices(
        rig.dd,
        [](const DDGuid*, const char*, const char*, const D3DDeviceDesc* hw, const D3DDeviceDesc* hel,
            void* c) {
            auto* s = static_cast<Seen*>(c);
            ++s->devices;
            s->hardware = *hw;
            // A colour model of 0 in the second description means that no software device is
            // offered beside the hardware one.
            EXPECT_EQ(hel->colorModel, 0u);
            return true;
        },
        &seen);
    ASSERT_EQ(seen.devices, 1);
    EXPECT_EQ(seen.hardware.colorModel, D3DCOLOR_RGB);
    EXPECT_EQ(seen.hardware.renderBitDepths, DDBD_16 | DDBD_24 | DDBD_32);
    EXPECT_TRUE(seen.hardware.triCaps.srcBlendCaps & D3DPBLENDCAPS_INVSRCCOLOR);
    EXPECT_TRUE(seen.hardware.triCaps.shadeCaps & D3DPSHADECAPS_ALPHAFLATSTIPPLED);
    EXPECT_GE(seen.hardware.maxSimultaneousTextures, 2);

    std::vector<DDPixelFormat> textures, zs;
    // One callback serves both lists; returning true asks for the next format.
    auto collect = [](const DDPixelFormat* f, void* c) {
        static_cast<std::vector<DDPixelFormat>*>(c)->push_back(*f);
        return true;
    };
    kMemoryD3D.enumTextureFormats(rig.dd, &d3d_common::kDeviceGuid, collect, &textures);
    kMemoryD3D.enumZBufferFormats(rig.dd, &d3d_common::kDeviceGuid, collect, &zs);
    ASSERT_EQ(textures.size(), 4u);
    // The order counts, as the formats are checked by index: five red bits at the top, then one
    // alpha bit, then four alpha bits, then a 32-bit format.
    EXPECT_EQ(textures[0].redMask, 0xF800u);
    EXPECT_EQ(textures[1].alphaMask, 0x8000u);
    EXPECT_EQ(textures[2].alphaMask, 0xF000u);
    EXPECT_EQ(textures[3].bitCount, 32u);
    for (const DDPixelFormat& f : textures)
        EXPECT_FALSE(f.flags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8));
    ASSERT_EQ(zs.size(), 2u);
    EXPECT_EQ(zs[0].zBitDepth, 16u);
    EXPECT_EQ(zs[1].zBitDepth, 24u);
}

TEST(Device3D, RefusesARenderTargetWithoutThe3DCapability)
{
    Rig rig(false);
    DDSurfaceDesc d = {};
    d.width = d.height = 8;
    // The same call succeeds in Rig, whose surface is created with DDSCAPS_3DDEVICE. This one
    // lacks it, and the refusal must leave the device pointer null.
    d.caps = DDSCAPS_OFFSCREENPLAIN;
    DDSurface* plain = nullptr;
    kMemoryDDraw.createSurface(rig.dd, &d, &plain);
    D3DDevice* device = nullptr;
    EXPECT_NE(kMemoryD3D.createDevice(rig.dd, &d3d_common::kDeviceGuid, plain, &device), DD_OK);
    EXPECT_EQ(device, nullptr);
}

TEST(Device3D, Clear2CutsEachRectangleToTheViewport)
{
    Rig rig(true);
    D3DViewport* vp = nullptr;
    ASSERT_EQ(kMemoryD3D.createViewport(rig.device, &vp), DD_OK);
    ASSERT_EQ(kMemoryD3D.addViewport(rig.device, vp), DD_OK);
    // The viewport starts at (2, 1) and is 8 wide and 4 high, so it covers x 2 to 9 and y 1 to 4.
    // The rectangle ends before x = 6 and y = 8, which leaves x 2 to 5 and y 1 to 4, or 16 pixels.
    D3DViewportDesc desc = {2, 1, 8, 4, 4, 2, 1, 1, 0, 1};
    ASSERT_EQ(kMemoryD3D.setViewport(vp, &desc), DD_OK);
    ASSERT_EQ(kMemoryD3D.setCurrentViewport(rig.device, vp), DD_OK);
    D3DRect rect = {0, 0, 6, 8};
    ASSERT_EQ(
        kMemoryD3D.clear2(vp, 1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 1), DD_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
            // White becomes 0xFFFF in 16 bits and the depth 1.0 becomes 0xFFFF too, so one
            // expected value serves both surfaces. The pixels outside must still be 0.
            EXPECT_EQ(at16(rig.back, x, y), inside ? 0xFFFF : 0) << x << "," << y;
            EXPECT_EQ(at16(rig.z, x, y), inside ? 0xFFFF : 0) << x << "," << y;
        }
    EXPECT_EQ(rig.device->clears, 1);
    // The viewport is taken off the device before it is released, so the device does not keep a
    // pointer to it.
    kMemoryD3D.deleteViewport(rig.device, vp);
    kMemoryD3D.releaseViewport(vp);
}

TEST(Device3D, ScenesAreBracketed)
{
    Rig rig(false);
    // Ending a scene that was never begun fails, and so does beginning a second one inside the
    // first. The count of 1 at the end shows that the refused calls are not counted.
    EXPECT_EQ(kMemoryD3D.endScene(rig.device), DDERR_GENERIC);
    EXPECT_EQ(kMemoryD3D.beginScene(rig.device), DD_OK);
    EXPECT_EQ(kMemoryD3D.beginScene(rig.device), DDERR_GENERIC);
    EXPECT_EQ(kMemoryD3D.endScene(rig.device), DD_OK);
    EXPECT_EQ(rig.device->scenes, 1);
}

TEST(Device3D, TextureLoadCopiesEveryMipLevel)
{
    Rig rig(false);
    DDSurfaceDesc d = {};
    d.width = 4;
    d.height = 4;
    d.caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY;
    d.format = {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0};
    d.hasFormat = true;
    DDSurface *src = nullptr, *dst = nullptr;
    kMemoryDDraw.createSurface(rig.dd, &d, &src);
    // Size and format stay as they were for the source, so both chains have the levels 4 x 4, 2 x
    // 2 and 1 x 1.
    d.caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
    kMemoryDDraw.createSurface(rig.dd, &d, &dst);
    // Marking only the smallest level shows that the load goes through the whole chain and does
    // not stop at the first surface.
    src->attached->attached->memory[0] = 0x5A; // the 1 x 1 level
    ASSERT_EQ(kMemoryD3D.textureLoad(dst, src), DD_OK);
    EXPECT_EQ(dst->attached->attached->memory[0], 0x5A);
    // The load copies the pixels but not the source's capabilities: the destination stays in video
    // memory.
    EXPECT_TRUE(dst->desc.caps & DDSCAPS_VIDEOMEMORY);
}

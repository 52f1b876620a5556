// The OpenGL 3-D device under SDL's offscreen driver (Mesa's software OpenGL): what it draws into a small
// 32-bit back buffer, read back through a lock. Pictures are compared with golden PNGs in golden/ with a
// tolerance of 1 a channel (CORVANE_UPDATE_GOLDEN=1 writes them anew); on a mismatch the picture drawn
// and a difference picture are written next to the test's working folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/sdl_ddraw.h"
#include "platform/os/sdl_window.h"
#include "tests/integration/golden_picture.h"

namespace {

// Edge of the square window, display mode and back buffer in pixels. Many tests hold sample points
// and rectangles as plain numbers chosen for 64, and the golden pictures are drawn at this size,
// so another value needs those redone as well.
constexpr int32_t kSize = 64;
// The flags must list what TlVertex holds, in Direct3D's fixed order: 16 bytes of position with
// 1/w, 4 of diffuse, 4 of specular and 8 for one pair of texture coordinates, 32 in all. buffer()
// copies the structs as raw bytes, so a field added to one side only would shift what the device
// reads.
constexpr uint32_t kTlFormat
    = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (1 << D3DFVF_TEXCOUNT_SHIFT);
// Matches MeshVertex: 12 bytes of position, 12 of normal, 8 of texture coordinates. With a normal
// and no colour, the vertex gets its colour from the material and the lights.
constexpr uint32_t kMeshFormat = D3DFVF_XYZ | D3DFVF_NORMAL | (1 << D3DFVF_TEXCOUNT_SHIFT);
// Matches ColouredVertex, 12 bytes of position and 4 of colour. It has no normal, so the corners
// show the colour they carry.
constexpr uint32_t kColouredFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// An untransformed corner with its own colour: it goes through the world, view and projection
// matrices but needs no light or material.
struct ColouredVertex {
    float x, y, z;
    uint32_t diffuse;
};

// A pre-transformed vertex: screen position, depth, 1/w, colours 0xAARRGGBB, texture coordinates.
struct TlVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};

// An untransformed corner for the lighting tests; the normal must have length 1 for the N.L values
// worked out there to hold.
struct MeshVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// One 8-bit channel of a packed colour: shift 16 gives red, 8 green and 0 blue.
int channel(uint32_t rgb, int shift)
{
    return static_cast<int>((rgb >> shift) & 255);
}

// Compares red, green and blue one by one, so a carry between channels can't hide or fake a
// difference: 0x800000 and 0x7F0000 are near at tolerance 1. The top byte is not looked at.
bool near(uint32_t a, uint32_t b, int tolerance = 1)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(channel(a, shift) - channel(b, shift)) > tolerance)
            return false;
    return true;
}

class GlDevice3D : public ::testing::Test {
protected:
    // Builds window, display and back buffer, but no 3-D device: a test makes that with open(), so
    // it can choose a z-buffer or viewport first. A failed ASSERT here skips the test body, yet
    // TearDown still runs, which is why the handles start out null.
    void SetUp() override
    {
        // Must come before init(), since SDL picks its video driver when video starts. The last
        // argument replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        previousOs = gOs;
        gOs = &kSdlOs;
        ASSERT_TRUE(gOs->init());
        window = gOs->createWindow("3-D device test", kSize, kSize, false);
        ASSERT_NE(window, 0u);
        ASSERT_EQ(kSdlDDraw.create(nullptr, &dd), DD_OK);
        ASSERT_EQ(kSdlDDraw.setCooperativeLevel(dd, window, DDSCL_NORMAL), DD_OK);
        // The display is 16-bit even for the 32-bit tests; the back buffer differs from it through
        // its own format below.
        ASSERT_EQ(kSdlDDraw.setDisplayMode(dd, kSize, kSize, 16), DD_OK);
        DDSurfaceDesc d = {};
        d.width = kSize;
        d.height = kSize;
        d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        d.format = {DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0};
        // Without a format of its own the surface takes the display's, which is how the 16-bit
        // fixture gets its back buffer.
        d.hasFormat = !sixteenBits;
        ASSERT_EQ(kSdlDDraw.createSurface(dd, &d, &back), DD_OK);
    }
    // Releases in the reverse order of dependence: what the device made, then the device, then the
    // surfaces, the display and the window, and last SDL itself. The checks for null cover a SetUp
    // that stopped half way and a test that never called open().
    void TearDown() override
    {
        for (D3DVertexBuffer* b : buffers)
            kGlD3D.releaseVertexBuffer(b);
        for (D3DLight* l : lights)
            kGlD3D.releaseLight(l);
        for (D3DMaterial* m : materials)
            kGlD3D.releaseMaterial(m);
        if (viewport)
            kGlD3D.releaseViewport(viewport);
        if (device)
            kGlD3D.releaseDevice(device);
        for (DDSurface* t : textures)
            kSdlDDraw.releaseSurface(t);
        if (back)
            kSdlDDraw.releaseSurface(back);
        if (dd)
            kSdlDDraw.release(dd);
        if (window)
            gOs->destroyWindow(window);
        gOs->quit();
        gOs = previousOs;
    }

    // The device on the back buffer (with a z-buffer when asked) and one viewport made current, cleared
    // to the background colour.
    void open(bool withZ = false,
        D3DViewportDesc desc = {0, 0, kSize, kSize, kSize / 2.0f, kSize / 2.0f, 1, 1, 0.1f, 1e11f})
    {
        // The z-buffer has to hang on the back buffer before createDevice, because Direct3D takes
        // the depth buffer it finds attached to the target when the device is made.
        if (withZ) {
            DDSurfaceDesc zd = {};
            zd.width = kSize;
            zd.height = kSize;
            zd.caps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
            zd.format = {DDPF_ZBUFFER, 32, 0xFFFFFF, 0, 0, 0, 24};
            zd.hasFormat = true;
            DDSurface* z = nullptr;
            ASSERT_EQ(kSdlDDraw.createSurface(dd, &zd, &z), DD_OK);
            ASSERT_EQ(kSdlDDraw.addAttachedSurface(back, z), DD_OK);
        }
        ASSERT_EQ(kGlD3D.createDevice(dd, &d3d_common::kDeviceGuid, back, &device), DD_OK);
        ASSERT_EQ(kGlD3D.createViewport(device, &viewport), DD_OK);
        ASSERT_EQ(kGlD3D.addViewport(device, viewport), DD_OK);
        // The default scale of kSize / 2 maps x from -1 to 1 after the division by w onto the full
        // 64 pixels: x = 0 lands on 32, x = 0.5 on 48. y runs the other way, up being positive.
        ASSERT_EQ(kGlD3D.setViewport(viewport, &desc), DD_OK);
        ASSERT_EQ(kGlD3D.setCurrentViewport(device, viewport), DD_OK);
        // The scene stays open when open() returns, so a test can draw at once; pixels() closes
        // it.
        ASSERT_EQ(kGlD3D.beginScene(device), DD_OK);
        // The colour is kBackground with an opaque alpha; the two must be changed together.
        clear(0xFF203040, 1.0f);
    }
    // Clears colour and depth by default, also on a back buffer without a z-buffer, where the call
    // must still succeed. The rectangle's right and bottom edges are exclusive. As in the other
    // helpers, a failed ASSERT leaves only this helper and the test goes on after it.
    void clear(uint32_t colour, float z, uint32_t flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
        D3DRect rect = {0, 0, kSize, kSize})
    {
        ASSERT_EQ(kGlD3D.clear2(viewport, 1, &rect, flags, colour, z, 0), DD_OK);
    }
    void state(uint32_t s, uint32_t v) { ASSERT_EQ(kGlD3D.setRenderState(device, s, v), DD_OK); }
    void stage(uint32_t st, uint32_t type, uint32_t v)
    {
        ASSERT_EQ(kGlD3D.setTextureStageState(device, st, type, v), DD_OK);
    }

    // Makes a buffer just large enough, fills it through a lock and keeps it for TearDown to
    // release, so callers must not release it. It uses EXPECT because ASSERT can't be used in a
    // function that returns a value. V must have the byte layout that fvf describes.
    template<typename V> D3DVertexBuffer* buffer(uint32_t fvf, const std::vector<V>& vertices)
    {
        D3DVertexBuffer* b = nullptr;
        EXPECT_EQ(
            kGlD3D.createVertexBuffer(device, fvf, static_cast<uint32_t>(vertices.size()), 0, &b), DD_OK);
        void* data = nullptr;
        EXPECT_EQ(kGlD3D.lockVertexBuffer(b, &data, nullptr), DD_OK);
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(V));
        kGlD3D.unlockVertexBuffer(b);
        buffers.push_back(b);
        return b;
    }
    // Draws a triangle list. Without indices the vertices are taken in order, three to a triangle,
    // so their number should be a multiple of three.
    void draw_tl(const std::vector<TlVertex>& v, std::vector<uint16_t> indices = {})
    {
        D3DVertexBuffer* b = buffer(kTlFormat, v);
        if (indices.empty())
            for (size_t i = 0; i < v.size(); ++i)
                indices.push_back(static_cast<uint16_t>(i));
        ASSERT_EQ(kGlD3D.drawIndexedPrimitiveVB(device, D3DPT_TRIANGLELIST, b, indices.data(),
                      static_cast<uint32_t>(indices.size()), 0),
            DD_OK);
    }
    // A screen-aligned rectangle of two clockwise triangles.
    void rect(float x1, float y1, float x2, float y2, uint32_t colour, float z = 0.5f, float u1 = 0,
        float v1 = 0, float u2 = 1, float v2 = 1)
    {
        // Corners run top left, top right, bottom right, bottom left; the triangles 0-1-2 and
        // 0-2-3 both go clockwise on the screen, so the default culling keeps them. 1/w is 1,
        // which makes the texture coordinates run evenly, and specular is 0.
        draw_tl({{x1, y1, z, 1, colour, 0, u1, v1}, {x2, y1, z, 1, colour, 0, u2, v1},
                    {x2, y2, z, 1, colour, 0, u2, v2}, {x1, y2, z, 1, colour, 0, u1, v2}},
            {0, 1, 2, 0, 2, 3});
    }
    // A texture of w x h 32-bit texels (0xAARRGGBB, alpha ignored), optionally keyed.
    DDSurface* texture(
        int32_t w, int32_t h, const std::vector<uint32_t>& texels, const uint32_t* key = nullptr)
    {
        DDSurfaceDesc d = {};
        d.width = w;
        d.height = h;
        d.caps = DDSCAPS_TEXTURE;
        d.format = {DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0};
        d.hasFormat = true;
        DDSurface* t = nullptr;
        EXPECT_EQ(kSdlDDraw.createSurface(dd, &d, &t), DD_OK);
        DDSurfaceDesc locked;
        EXPECT_EQ(kSdlDDraw.lock(t, nullptr, &locked, 0), DD_OK);
        // Copied row by row because the surface's pitch may be wider than w * 4 bytes. texels must
        // hold w * h values, rows from the top.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(locked.bits + y * locked.pitch, &texels[static_cast<size_t>(y) * w], w * 4);
        kSdlDDraw.unlock(t, nullptr);
        if (key) {
            // Low and high end of the key range are the same, so exactly one colour is keyed.
            DDColorKey k = {*key, *key};
            EXPECT_EQ(kSdlDDraw.setColorKey(t, DDCKEY_SRCBLT, &k), DD_OK);
        }
        // Only the display is needed up to here, so a texture can be made before open().
        textures.push_back(t);
        return t;
    }
    // Returns the handle by which the light state names a material, not the object; the object
    // stays in the list until TearDown so the handle remains good while the test draws. The empty
    // colour in the description leaves the material without emission.
    uint32_t material(
        D3DColorValue diffuse, D3DColorValue ambient = {}, D3DColorValue specular = {}, float power = 0)
    {
        D3DMaterial* m = nullptr;
        EXPECT_EQ(kGlD3D.createMaterial(device, &m), DD_OK);
        D3DMaterialDesc d = {kD3DMaterialSize, diffuse, ambient, specular, {}, power, 0, 0};
        EXPECT_EQ(kGlD3D.setMaterial(m, &d), DD_OK);
        uint32_t handle = 0;
        EXPECT_EQ(kGlD3D.getMaterialHandle(m, device, &handle), DD_OK);
        materials.push_back(m);
        return handle;
    }
    // Needs the viewport, so open() comes first. Lights add up on the viewport: a test that wants
    // one light at a time has to take the earlier ones off it.
    void light(const D3DLightDesc& desc)
    {
        D3DLight* l = nullptr;
        ASSERT_EQ(kGlD3D.createLight(device, &l), DD_OK);
        ASSERT_EQ(kGlD3D.setLight(l, &desc), DD_OK);
        ASSERT_EQ(kGlD3D.addLight(viewport, l), DD_OK);
        lights.push_back(l);
    }

    // Ends the scene and reads the back buffer: 0xRRGGBB, rows top-down.
    std::vector<uint32_t> pixels()
    {
        // A scene can't be drawn to after this, so a test that loops over cases begins a new one
        // after each reading. The check lets pixels() be called again with no scene open.
        if (device->inScene) {
            EXPECT_EQ(kGlD3D.endScene(device), DD_OK);
        }
        DDSurfaceDesc d;
        EXPECT_EQ(kSdlDDraw.lock(back, nullptr, &d, DDLOCK_READONLY), DD_OK);
        std::vector<uint32_t> out(static_cast<size_t>(kSize) * kSize);
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                uint32_t v;
                // Reads four bytes a pixel, so it fits the 32-bit back buffer only; the 16-bit
                // test does its own lock.
                std::memcpy(&v, d.bits + y * d.pitch + x * 4, 4);
                // The unused top byte is dropped so that pixels compare equal to plain 0xRRGGBB
                // constants.
                out[static_cast<size_t>(y) * kSize + x] = v & 0xFFFFFF;
            }
        kSdlDDraw.unlock(back, nullptr);
        return out;
    }
    // No range check: x and y must lie in 0 to kSize - 1, and p must come from pixels(). Row 0 is
    // the top.
    static uint32_t at(const std::vector<uint32_t>& p, int32_t x, int32_t y) { return p[y * kSize + x]; }

    // The spot checks of a test name what matters; this compares the whole picture as well, which
    // also catches wrong edges and stray pixels.
    void expect_golden(const std::string& name, const std::vector<uint32_t>& drawn)
    {
        expect_golden_picture(
            picture_of(drawn, kSize, kSize, true), name, 1, std::filesystem::current_path());
    }

    bool sixteenBits = false; // the back buffer in the display's 5-6-5 format instead of 32 bits
    // The global gOs as it was before the test, put back at the end so that later tests in the
    // same program don't run on SDL by accident.
    const PlatformOs* previousOs = nullptr;
    PlatWindow window = 0;
    DDDisplay* dd = nullptr;
    DDSurface* back = nullptr;
    D3DDevice* device = nullptr;
    D3DViewport* viewport = nullptr;
    // These lists own what the helpers make. They grow through a test and are emptied in TearDown,
    // except the lights, which the attenuation test replaces between cases.
    std::vector<D3DVertexBuffer*> buffers;
    std::vector<D3DLight*> lights;
    std::vector<D3DMaterial*> materials;
    std::vector<DDSurface*> textures;
};

// What an untouched pixel reads as after open(): its clear colour without the alpha byte.
constexpr uint32_t kBackground = 0x203040;

} // namespace

// Sets no cull mode, so it also pins down the device's default, which in Direct3D is
// counter-clockwise.
TEST_F(GlDevice3D, CullCcwRemovesTheTriangleThatLooksCounterClockwise)
{
    open();
    // Left: clockwise on the screen (y down), kept. Right: the same corners in the other order, culled.
    draw_tl({{4, 8, 0.5f, 1, 0xFFFF0000, 0, 0, 0}, {28, 8, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
        {4, 56, 0.5f, 1, 0xFFFF0000, 0, 0, 0}});
    draw_tl({{36, 8, 0.5f, 1, 0xFF00FF00, 0, 0, 0}, {36, 56, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
        {60, 8, 0.5f, 1, 0xFF00FF00, 0, 0, 0}});
    std::vector<uint32_t> p = pixels();
    EXPECT_EQ(at(p, 8, 12), 0xFF0000u);
    // (40, 12) lies well inside the right triangle, so background here means it was culled and not
    // merely missed.
    EXPECT_EQ(at(p, 40, 12), kBackground);
    expect_golden("cull_ccw", p);
}

TEST_F(GlDevice3D, CullModesNoneAndClockwise)
{
    struct Case {
        uint32_t mode;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    for (const Case c :
        {Case {D3DCULL_NONE, true, true}, Case {D3DCULL_CW, false, true}, Case {D3DCULL_CCW, true, false}}) {
        SCOPED_TRACE(c.mode);
        // Only the first case makes the device; the later ones reuse it, so the cull mode is seen
        // to change on a live device.
        if (!device)
            open();
        clear(0xFF000000, 1.0f);
        state(D3DRENDERSTATE_CULLMODE, c.mode);
        draw_tl({{4, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {28, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
            {4, 56, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}});
        draw_tl({{36, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {36, 56, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
            {60, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}});
        std::vector<uint32_t> p = pixels();
        EXPECT_EQ(at(p, 8, 12) == 0xFFFFFFu, c.clockwiseDrawn);
        EXPECT_EQ(at(p, 40, 12) == 0xFFFFFFu, c.counterClockwiseDrawn);
        // pixels() ended the scene; the next case needs an open one for its draws.
        ASSERT_EQ(kGlD3D.beginScene(device), DD_OK);
    }
}

// OpenGL by default takes the colour of a flat triangle from its last vertex, Direct3D from its
// first. A device that left GL's rule in place would show blue here instead of red.
TEST_F(GlDevice3D, FlatShadingTakesTheFirstVertexAndGouraudBlends)
{
    open();
    state(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    draw_tl({{2, 2, 0.5f, 1, 0xFFFF0000, 0, 0, 0}, {30, 2, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
        {2, 62, 0.5f, 1, 0xFF0000FF, 0, 0, 0}});
    state(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    draw_tl({{34, 2, 0.5f, 1, 0xFFFF0000, 0, 0, 0}, {62, 2, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
        {34, 62, 0.5f, 1, 0xFF0000FF, 0, 0, 0}});
    std::vector<uint32_t> p = pixels();
    // Every covered pixel of the flat triangle is the first vertex's red, near its other corners too.
    EXPECT_EQ(at(p, 26, 4), 0xFF0000u);
    EXPECT_EQ(at(p, 4, 56), 0xFF0000u);
    EXPECT_NE(at(p, 58, 4), 0xFF0000u);
    // Seven eighths of the way from the red to the green corner: (58.5 - 34) / 28 = 0.875, so
    // green is about 223. The bound of 200 leaves room for rounding.
    EXPECT_GT(channel(at(p, 58, 4), 8), 200);
    expect_golden("flat_gouraud", p);
}

// Draws the same half-transparent rectangle with each pair of factors and compares it with the
// formula worked out on the CPU for each channel.
TEST_F(GlDevice3D, BlendPairsCombineSourceAndDestination)
{
    // Destination 0x806040 (cleared); source 0x40C0FF with alpha 0x80.
    const uint32_t dst = 0x806040, src = 0x40C0FF;
    const double alpha = 128.0 / 255.0;
    struct Case {
        uint32_t source, destination;
        double (*combine)(double s, double d, double a);
    };
    // The last pair names ZERO as the destination factor and still expects the usual alpha blend:
    // BOTHSRCALPHA as the source sets both factors and overrides the destination's.
    const Case cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, [](double s, double, double) { return s; }},
        {D3DBLEND_ONE, D3DBLEND_ONE, [](double s, double d, double) { return s + d; }},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
            [](double s, double d, double a) { return s * a + d * (1 - a); }},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, [](double s, double d, double) { return s * d; }},
        {D3DBLEND_INVSRCCOLOR, D3DBLEND_ONE, [](double s, double d, double) { return s * (1 - s) + d; }},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, [](double s, double d, double) { return s * (1 - d) + d; }},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA, [](double, double d, double a) { return d * (1 - a); }},
        {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO,
            [](double s, double d, double a) { return s * a + d * (1 - a); }},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << "/" << c.destination);
        // Puts the destination back for each case, or the blend would work on the previous case's
        // result.
        clear(0xFF000000 | dst, 1.0f);
        state(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        state(D3DRENDERSTATE_SRCBLEND, c.source);
        state(D3DRENDERSTATE_DESTBLEND, c.destination);
        // The texture stage passes the vertex colour and alpha (no texture: white).
        stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        stage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        rect(0, 0, kSize, kSize, 0x80000000 | src);
        std::vector<uint32_t> p = pixels();
        uint32_t expected = 0;
        for (int shift = 16; shift >= 0; shift -= 8) {
            // ONE/ONE gives red 0x40 + 0x80 = 0xC0, while green 0xC0 + 0x60 and blue 0xFF + 0x40
            // pass 1.0 and clamp: 0xC0FFFF. SRCALPHA/INVSRCALPHA gives red 64 * 0.502 + 128 *
            // 0.498 = 96, and 0x6090A0 as a whole.
            double v = c.combine(channel(src, shift) / 255.0, channel(dst, shift) / 255.0, alpha);
            expected = expected << 8 | static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        }
        // One step of tolerance, since the driver may round a product differently from lround.
        EXPECT_TRUE(near(at(p, 32, 32), expected)) << std::hex << at(p, 32, 32) << " expected " << expected;
        ASSERT_EQ(kGlD3D.beginScene(device), DD_OK);
    }
}

// The LESS case at equal depth is the counter-check: it shows that the second rectangle wins
// through the "equal" part of the comparison and not just by being drawn later.
TEST_F(GlDevice3D, LessEqualPassesAtEqualDepth)
{
    struct Case {
        uint32_t func;
        float secondZ;
        bool secondWins;
    };
    // The second rectangle at, just before and just behind the first one's depth.
    const Case cases[] = {
        {D3DCMP_LESSEQUAL, 0.5f, true},
        {D3DCMP_LESSEQUAL, 0.49f, true},
        {D3DCMP_LESSEQUAL, 0.51f, false},
        {D3DCMP_LESS, 0.5f, false},
    };
    open(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.func << " " << c.secondZ);
        // The depth must go back to 1 for each case. The second case leaves 0.49 behind, and the
        // red rectangle at 0.5 would then fail in the third.
        clear(0xFF000000, 1.0f);
        state(D3DRENDERSTATE_ZENABLE, 1);
        state(D3DRENDERSTATE_ZWRITEENABLE, 1);
        state(D3DRENDERSTATE_ZFUNC, c.func);
        rect(0, 0, kSize, kSize, 0xFFFF0000, 0.5f);
        rect(0, 0, kSize, kSize, 0xFF00FF00, c.secondZ);
        std::vector<uint32_t> p = pixels();
        EXPECT_EQ(at(p, 20, 20), c.secondWins ? 0x00FF00u : 0xFF0000u);
        ASSERT_EQ(kGlD3D.beginScene(device), DD_OK);
    }
}

// In OpenGL a depth clear obeys the depth write mask, in Direct3D it does not, so the device has
// to lift the mask for the clear.
TEST_F(GlDevice3D, ClearsAWhiteRectangleAndTheDepthEvenWithZWritesOff)
{
    open(true);
    state(D3DRENDERSTATE_ZENABLE, 1);
    state(D3DRENDERSTATE_ZWRITEENABLE, 1);
    // Fills the whole depth buffer with 0.2; the green rectangle at 0.8 could not pass against
    // that.
    rect(0, 0, kSize, kSize, 0xFF0000FF, 0.2f);
    // With z-writes off the depth clear still reaches the z-buffer: the far rectangle then passes.
    state(D3DRENDERSTATE_ZWRITEENABLE, 0);
    // The flag names the depth alone, so the colour 0 must not reach the picture: the lower half
    // has to stay blue.
    clear(0, 1.0f, D3DCLEAR_ZBUFFER);
    rect(0, 0, kSize, 32, 0xFF00FF00, 0.8f);
    clear(0xFFFFFFFF, 1.0f, D3DCLEAR_TARGET, {40, 40, 56, 60});
    std::vector<uint32_t> p = pixels();
    EXPECT_EQ(at(p, 10, 10), 0x00FF00u);
    EXPECT_EQ(at(p, 10, 50), 0x0000FFu);
    EXPECT_EQ(at(p, 40, 40), 0xFFFFFFu);
    EXPECT_EQ(at(p, 55, 59), 0xFFFFFFu);
    // x = 56 is the first column past the rectangle: it covers 40 to 55 across and 40 to 59 down.
    EXPECT_EQ(at(p, 56, 59), 0x0000FFu);
    EXPECT_EQ(at(p, 39, 45), 0x0000FFu);
    expect_golden("clears", p);
}

// Modulating by white leaves the vertex colour as it is. A missing texture read as black, as an
// incomplete GL texture gives, would turn the rectangle black.
TEST_F(GlDevice3D, ANullTextureReadsWhite)
{
    open();
    stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ASSERT_EQ(kGlD3D.setTexture(device, 0, nullptr), DD_OK);
    rect(0, 0, kSize, kSize, 0xFF336699);
    EXPECT_EQ(at(pixels(), 30, 30), 0x336699u);
}

TEST_F(GlDevice3D, KeyedTexelsAreDiscardedOnlyWithTheColourKeyOn)
{
    // 2 x 2 texels: the top-left one holds the key (black).
    const uint32_t key = 0;
    // Spread over 64 pixels each texel covers a 32 x 32 block, so the four sample points below
    // each fall into a different one.
    DDSurface* t = texture(2, 2, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, &key);
    for (uint32_t keyOn : {1u, 0u}) {
        SCOPED_TRACE(keyOn);
        if (!device)
            open();
        else
            clear(0xFF000000 | kBackground, 1.0f);
        ASSERT_EQ(kGlD3D.setTexture(device, 0, t), DD_OK);
        stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        state(D3DRENDERSTATE_COLORKEYENABLE, keyOn);
        rect(0, 0, kSize, kSize, 0xFFFFFFFF);
        std::vector<uint32_t> p = pixels();
        // A discarded texel leaves the background, a drawn one is black. That is why the
        // background must not be black itself.
        EXPECT_EQ(at(p, 10, 10), keyOn ? kBackground : 0u);
        EXPECT_EQ(at(p, 50, 10), 0xFF0000u);
        EXPECT_EQ(at(p, 10, 50), 0x00FF00u);
        EXPECT_EQ(at(p, 50, 50), 0x0000FFu);
        // Only the keyed pass has a golden picture; the other pass would be compared under the
        // same name and differ.
        if (keyOn)
            expect_golden("colour_key", p);
        ASSERT_EQ(kGlD3D.beginScene(device), DD_OK);
    }
}

TEST_F(GlDevice3D, StageOneAddsItsTextureToTheFirstStage)
{
    DDSurface* green = texture(1, 1, {0x004000});
    open();
    stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(kGlD3D.setTexture(device, 1, green), DD_OK);
    stage(1, D3DTSS_COLOROP, D3DTOP_ADD);
    stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    stage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // The vertices carry one pair of coordinates, while stage 1 by default asks for the second
    // pair; this points it to the first.
    stage(1, D3DTSS_TEXCOORDINDEX, 0);
    rect(0, 0, kSize, kSize, 0xFF20D020);
    // Green saturates: 0xD0 + 0x40 is above 0xFF.
    EXPECT_TRUE(near(at(pixels(), 30, 30), 0x20FF20));
}

// At 23.0 the fraction is 0, so wrapping reads the top left texel, red. Clamping would read the
// bottom right one, white.
TEST_F(GlDevice3D, TextureCoordinatesWrapSoWholeNumbersReadTheCorner)
{
    DDSurface* t = texture(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    open();
    ASSERT_EQ(kGlD3D.setTexture(device, 0, t), DD_OK);
    stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Every corner at (23, 23), as parts without their own coordinates have them.
    rect(0, 0, kSize, kSize, 0xFFFFFFFF, 0.5f, 23, 23, 23, 23);
    EXPECT_EQ(at(pixels(), 40, 40), 0xFF0000u);
}

// OpenGL counts rows from the bottom and Direct3D from the top, so viewport, scissor and read-back
// must all be turned over. Shapes that differ from top to bottom show a flip left out in one of
// them.
TEST_F(GlDevice3D, RowsReadBackTopDownAndTheViewportScissors)
{
    // A viewport on the lower right quarter; the rectangle drawn past it is cut at its edges.
    open(false, {32, 32, 32, 32, 16, 16, 1, 1, 0.1f, 1e11f});
    // Starts at (0, 0), outside the viewport; only columns 32 to 47 and rows 32 to 39 may appear.
    rect(0, 0, 48, 40, 0xFFFFFF00);
    draw_tl({{34, 34, 0.5f, 1, 0xFFFF0000, 0, 0, 0}, {44, 34, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
        {34, 44, 0.5f, 1, 0xFFFF0000, 0, 0, 0}});
    std::vector<uint32_t> p = pixels();
    EXPECT_EQ(at(p, 35, 35), 0xFF0000u);
    EXPECT_EQ(at(p, 47, 39), 0xFFFF00u);
    EXPECT_EQ(at(p, 48, 39), kBackground);
    EXPECT_EQ(at(p, 47, 40), kBackground);
    // Outside the viewport neither the clear nor the draw reached the (zeroed) back buffer.
    EXPECT_EQ(at(p, 31, 33), 0u);
    // open() asked to clear the full 64 x 64, so the 0 here shows that the clear too is cut to the
    // viewport.
    EXPECT_EQ(at(p, 33, 31), 0u);
    expect_golden("viewport_rows", p);
}

// A square in the plane z = 2 facing the eye at the origin, under an orthographic-like projection that
// keeps w = 1 (so the transform is simple to follow); a point light in front of it.
TEST_F(GlDevice3D, PointLightAttenuationAtHalfTheRangeMatchesTheCpuReference)
{
    open();
    // Halves x and y, so the square from -2 to 2 fills the whole back buffer, and puts z = 2 at
    // depth 0.2. World and view are left as the device starts them.
    const float projection[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1};
    ASSERT_EQ(kGlD3D.setTransform(device, D3DTRANSFORMSTATE_PROJECTION, projection), DD_OK);
    uint32_t m = material({1, 1, 1, 1}, {0, 0, 0, 1});
    ASSERT_EQ(kGlD3D.setLightState(device, D3DLIGHTSTATE_MATERIAL, m), DD_OK);
    // With no ambient light, and black ambient in the material, the point light is the sole source
    // of the grey that is measured.
    ASSERT_EQ(kGlD3D.setLightState(device, D3DLIGHTSTATE_AMBIENT, 0), DD_OK);
    // The light 4 in front of the square's centre; lighting is per vertex, and every corner lies at
    // d = sqrt(24) from it, which the range puts at Dn = 0.5, with N.L = 4 / d.
    const double d = std::sqrt(24.0), nl = 4.0 / d;
    struct Case {
        D3DVector attenuation;
        double att;
    };
    const Case cases[] = {{{0, 1, 0}, 0.5}, {{0, 0, 1}, 0.25}, {{1, 0, 0}, 1.0}, {{0.25f, 0.5f, 0}, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.att);
        for (D3DLight* l : lights) {
            // The light must leave the viewport before it is released, or its share would be added
            // to the next case's.
            kGlD3D.deleteLight(viewport, l);
            kGlD3D.releaseLight(l);
        }
        lights.clear();
        D3DLightDesc desc = {};
        desc.size = kD3DLight2Size;
        desc.type = D3DLIGHT_POINT;
        desc.color = {1, 1, 1, 1};
        desc.position = {0, 0, -2};
        // Twice the distance to a corner: (2d - d) / 2d = 0.5, the Dn that the table of cases
        // assumes.
        desc.range = static_cast<float>(2.0 * d);
        desc.attenuation0 = c.attenuation.x;
        desc.attenuation1 = c.attenuation.y;
        desc.attenuation2 = c.attenuation.z;
        desc.flags = D3DLIGHT_ACTIVE;
        light(desc);
        clear(0xFF000000, 1.0f);
        std::vector<MeshVertex> v = {{-2, 2, 2, 0, 0, -1, 0, 0}, {2, 2, 2, 0, 0, -1, 0, 0},
            {2, -2, 2, 0, 0, -1, 0, 0}, {-2, -2, 2, 0, 0, -1, 0, 0}};
        D3DVertexBuffer* b = buffer(kMeshFormat, v);
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(kGlD3D.drawIndexedPrimitiveVB(device, D3DPT_TRIANGLELIST, b, indices, 6, 0), DD_OK);
        std::vector<uint32_t> p = pixels();
        // The CPU reference: a0 + a1 Dn + a2 Dn^2 at Dn = (R - d) / R, times N.L.
        const double dn = (2.0 * d - d) / (2.0 * d);
        // With N.L = 4 / 4.899 = 0.816, the factors 0.5, 0.25 and 1 give greys of 104, 52 and 208.
        const double att = c.attenuation.x + c.attenuation.y * dn + c.attenuation.z * dn * dn;
        // Checks the table against the formula, so that a slip in either doesn't pass as a device
        // error.
        EXPECT_NEAR(att, c.att, 1e-6);
        const auto grey
            = static_cast<uint32_t>(std::lround(std::clamp(att * nl, 0.0, 1.0) * 255)) * 0x010101u;
        EXPECT_TRUE(near(at(p, 32, 32), grey)) << std::hex << at(p, 32, 32) << " expected " << grey;
        // Centre and corner must be equally bright, as all four corners are lit alike and the
        // colour is interpolated. Lighting each pixel would make the centre brighter, being only 4
        // from the light.
        EXPECT_TRUE(near(at(p, 2, 61), grey)) << std::hex << at(p, 2, 61) << " expected " << grey;
        ASSERT_EQ(kGlD3D.beginScene(device), DD_OK);
    }
}

TEST_F(GlDevice3D, SpecularIsAddedAfterTheStagesOnlyWhenEnabled)
{
    open();
    for (uint32_t on : {0u, 1u}) {
        SCOPED_TRACE(on);
        clear(0xFF000000, 1.0f);
        state(D3DRENDERSTATE_SPECULARENABLE, on);
        // The stage passes the diffuse colour alone, so green can only come from the specular
        // colour being added behind the stages: 0x400000 + 0x004000.
        stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        draw_tl({{0, 0, 0.5f, 1, 0xFF400000, 0xFF004000, 0, 0},
            {64, 0, 0.5f, 1, 0xFF400000, 0xFF004000, 0, 0}, {0, 64, 0.5f, 1, 0xFF400000, 0xFF004000, 0, 0}});
        EXPECT_TRUE(near(at(pixels(), 8, 8), on ? 0x404000u : 0x400000u));
        ASSERT_EQ(kGlD3D.beginScene(device), DD_OK);
    }
}

TEST_F(GlDevice3D, MipLevelsAreUploadedAndAMipFilterPicksTheSmallOne)
{
    open();
    // A 4 x 4 red top level with a green 2 x 2 and a blue 1 x 1 below it.
    DDSurfaceDesc d = {};
    d.width = 4;
    d.height = 4;
    d.caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    // Three levels: 4 x 4, 2 x 2 and 1 x 1.
    d.mipCount = 3;
    d.format = {DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0};
    d.hasFormat = true;
    DDSurface* t = nullptr;
    ASSERT_EQ(kSdlDDraw.createSurface(dd, &d, &t), DD_OK);
    // Listed for release before the checks that follow, since any of them may end the test early.
    textures.push_back(t);
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
    int k = 0;
    for (DDSurface* level = t; level; level = level->attached, ++k) {
        // Stops a chain longer than three levels before it reads past the end of colours; the
        // check after the loop catches a shorter one.
        ASSERT_LT(k, 3);
        ASSERT_EQ(kSdlDDraw.colorFill(level, nullptr, colours[k]), DD_OK);
    }
    ASSERT_EQ(k, 3);
    ASSERT_EQ(kGlD3D.setTexture(device, 0, t), DD_OK);
    stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Without a mip filter Direct3D reads the top level at any size, and the second rectangle
    // would be red.
    stage(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    // 4 x 4 texels over 64 x 64 pixels magnify: the top level. Over 1 x 1 pixel: the smallest.
    rect(0, 0, 32, 32, 0xFFFFFFFF, 0.5f, 0, 0, 1, 1);
    // Coordinates up to 8 lay 32 texels across 2 pixels, 16 to a pixel. That asks for level 4, and
    // the chain ends at level 2, the blue one.
    rect(40, 40, 42, 42, 0xFFFFFFFF, 0.5f, 0, 0, 8, 8);
    std::vector<uint32_t> p = pixels();
    EXPECT_EQ(at(p, 10, 10), 0xFF0000u);
    EXPECT_EQ(at(p, 40, 40), 0x0000FFu);
}

namespace {
// The same fixture on a back buffer in the display's format. Tests on it must not use pixels() or
// expect_golden, which take four bytes a pixel.
class GlDevice3D16 : public GlDevice3D {
protected:
    void SetUp() override
    {
        // Must be set before the base SetUp, which creates the back buffer.
        sixteenBits = true;
        GlDevice3D::SetUp();
    }
};
} // namespace

TEST_F(GlDevice3D16, ASixteenBitBackBufferReadsBackItsFiveSixFiveValues)
{
    open();
    rect(0, 0, kSize, kSize, 0xFFFF8000);
    // Ended by hand because this test reads the surface without pixels().
    ASSERT_EQ(kGlD3D.endScene(device), DD_OK);
    DDSurfaceDesc d;
    ASSERT_EQ(kSdlDDraw.lock(back, nullptr, &d, DDLOCK_READONLY), DD_OK);
    ASSERT_EQ(d.format.bitCount, 16);
    uint16_t v;
    std::memcpy(&v, d.bits + 10 * d.pitch + 10 * 2, 2);
    kSdlDDraw.unlock(back, nullptr);
    // Red 31, green 0x80 of 255 is 32 of 63 (either neighbour when the driver rounds), blue 0.
    EXPECT_EQ(v >> 11, 31);
    EXPECT_NEAR((v >> 5) & 63, 32, 1);
    EXPECT_EQ(v & 31, 0);
}

// World, view and projection through the device: the pixels GL covers match TransformVertices' screen
// positions of the same corners.
TEST_F(GlDevice3D, TransformVerticesAndTheDrawAgreeOnTheScreenPositions)
{
    open();
    // Matrices are row by row with the translation in the last row, for row vectors. This one
    // doubles the corner and moves it by (1, -1, 0); the view then pushes it 5 away from the eye.
    const float world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, -1, 0, 1};
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    // A perspective projection: w is the view depth, z runs 0..1 from 1 to 100.
    const float q = 100.0f / 99.0f;
    // Depth is (q * z - q) / z: 0 at z = 1 and 1 at z = 100.
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0};
    ASSERT_EQ(kGlD3D.setTransform(device, D3DTRANSFORMSTATE_WORLD, world), DD_OK);
    ASSERT_EQ(kGlD3D.setTransform(device, D3DTRANSFORMSTATE_VIEW, view), DD_OK);
    ASSERT_EQ(kGlD3D.setTransform(device, D3DTRANSFORMSTATE_PROJECTION, projection), DD_OK);
    std::vector<D3DVector> corners = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}};
    std::vector<D3DTLPoint> screen(3);
    std::vector<uint32_t> clip(3);
    D3DTransformData data = {corners.data(), screen.data(), clip.data(), 0, 0};
    // Starts at 1, so the 0 expected below must have been written by the call.
    uint32_t offscreen = 1;
    ASSERT_EQ(kGlD3D.transformVertices(viewport, 3, &data, D3DTRANSFORM_CLIPPED, &offscreen), DD_OK);
    EXPECT_EQ(offscreen, 0u);
    EXPECT_EQ(data.clipUnion, 0u);
    // The same three corners as handed to transformVertices, or the comparison would mean nothing.
    std::vector<ColouredVertex> v = {{-1, 1, 0, 0xFFFFFFFF}, {1, 1, 0, 0xFFFFFFFF}, {-1, -1, 0, 0xFFFFFFFF}};
    D3DVertexBuffer* b = buffer(kColouredFormat, v);
    ASSERT_EQ(kGlD3D.drawPrimitiveVB(device, D3DPT_TRIANGLELIST, b, 0, 3, 0), DD_OK);
    std::vector<uint32_t> p = pixels();
    // The right-angle corner is the first: its pixel inward is covered, the pixels beyond it are not.
    const int32_t x0 = static_cast<int32_t>(screen[0].sx), y0 = static_cast<int32_t>(screen[0].sy);
    const int32_t x1 = static_cast<int32_t>(screen[1].sx), y2 = static_cast<int32_t>(screen[2].sy);
    ASSERT_GT(x1 - x0, 8);
    ASSERT_GT(y2 - y0, 8);
    EXPECT_EQ(at(p, x0 + 1, y0 + 1), 0xFFFFFFu);
    // Three pixels back from the far corner, because the slanted edge narrows the triangle there;
    // nearer to the tip the pixel may not be covered.
    EXPECT_EQ(at(p, x1 - 3, y0 + 1), 0xFFFFFFu);
    EXPECT_EQ(at(p, x0 + 1, y2 - 3), 0xFFFFFFu);
    EXPECT_EQ(at(p, x0 - 2, y0 + 1), kBackground);
    EXPECT_EQ(at(p, x0 + 1, y0 - 2), kBackground);
    EXPECT_EQ(at(p, x1 + 2, y0 + 1), kBackground);
}

TEST_F(GlDevice3D, DirectionalAndSpotLightsFollowTheirDirectionsAndCones)
{
    open();
    const float projection[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1};
    ASSERT_EQ(kGlD3D.setTransform(device, D3DTRANSFORMSTATE_PROJECTION, projection), DD_OK);
    uint32_t m = material({1, 1, 1, 1}, {0, 0, 0, 1});
    ASSERT_EQ(kGlD3D.setLightState(device, D3DLIGHTSTATE_MATERIAL, m), DD_OK);
    // Directional: shining along +z onto a square facing -z at 60 degrees off its normal: N.L = 0.5.
    D3DLightDesc d = {};
    d.size = kD3DLight2Size;
    d.type = D3DLIGHT_DIRECTIONAL;
    d.color = {1, 0, 0, 1};
    // 1.0471976 is 60 degrees in radians: the z part is 0.5, which against the normal -z gives N.L
    // = 0.5.
    d.direction = {0, std::sin(1.0471976f), std::cos(1.0471976f)};
    d.flags = D3DLIGHT_ACTIVE;
    light(d);
    // Spot at (0, 0, 1) pointing +z, 1 in front of the square, cones theta 0.5233 and phi 1.57: full
    // inside 15 degrees off its axis, nothing beyond 45, the linear falloff between.
    D3DLightDesc s = {};
    s.size = kD3DLight2Size;
    s.type = D3DLIGHT_SPOT;
    s.color = {0, 1, 0, 1};
    s.position = {0, 0, 1};
    s.direction = {0, 0, 1};
    // With this long range and a constant attenuation of 1 the distance plays no part; only the
    // angle dims the spot.
    s.range = 100;
    s.attenuation0 = 1;
    s.falloff = 1;
    s.theta = 0.5233f;
    s.phi = 1.57f;
    s.flags = D3DLIGHT_ACTIVE;
    light(s);
    // A light without the active flag adds nothing.
    D3DLightDesc off = d;
    // A copy of the directional light in blue: if it counted, blue would read about 127, and the
    // comparison at the end expects 0.
    off.color = {0, 0, 1, 1};
    off.flags = 0;
    light(off);
    // Lets each triangle show exactly the light at its first corner, with no blending towards
    // corners at other angles.
    state(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    // Flat triangles, each coloured by its first vertex: on the axis, 64.8 degrees off it, 23 degrees off.
    struct Case {
        // The first corner sets the expected green; x and y name a pixel inside the triangle. A
        // corner lands on 32 + 16 * x across and 32 - 16 * y down, so (0, 0) is pixel (32, 32).
        std::vector<MeshVertex> corners;
        int32_t x, y;
        double green;
    };
    // Cosine of the angle between the spot's axis and the corner (-0.3, -0.3, 2), seen from the
    // light at z = 1: 1 / sqrt(0.09 + 0.09 + 1) = 0.92. As the normal lies along the axis it is
    // also N.L, so the third case uses it twice: 0.92 * (0.92 - 0.707) / (0.966 - 0.707), about
    // 0.76. The angles there are half of theta and phi.
    const double rho = 1.0 / std::sqrt(1.18);
    const Case cases[] = {
        {{{0, 0, 2, 0, 0, -1, 0, 0}, {-0.8f, 0.8f, 2, 0, 0, -1, 0, 0}, {0.8f, 0.8f, 2, 0, 0, -1, 0, 0}}, 32,
            24, 1.0},
        {{{1.5f, -1.5f, 2, 0, 0, -1, 0, 0}, {0.9f, -1.5f, 2, 0, 0, -1, 0, 0},
             {1.5f, -0.9f, 2, 0, 0, -1, 0, 0}},
            53, 53, 0.0},
        {{{-0.3f, -0.3f, 2, 0, 0, -1, 0, 0}, {-0.3f, -1.3f, 2, 0, 0, -1, 0, 0},
             {-1.3f, -0.3f, 2, 0, 0, -1, 0, 0}},
            22, 42, rho * (rho - std::cos(0.785)) / (std::cos(0.26165) - std::cos(0.785))},
    };
    const uint16_t indices[] = {0, 1, 2};
    for (const Case& c : cases) {
        D3DVertexBuffer* b = buffer(kMeshFormat, c.corners);
        ASSERT_EQ(kGlD3D.drawIndexedPrimitiveVB(device, D3DPT_TRIANGLELIST, b, indices, 3, 0), DD_OK);
    }
    // One reading serves all three cases, since the triangles don't overlap.
    std::vector<uint32_t> p = pixels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.green);
        // Red from the directional light at N.L = 0.5 (127.5 rounds either way); green from the spot.
        const auto g = static_cast<uint32_t>(std::lround(c.green * 255));
        const uint32_t got = at(p, c.x, c.y);
        EXPECT_TRUE(near(got, 0x800000 | g << 8) || near(got, 0x7F0000 | g << 8)) << std::hex << got;
    }
}

/*
 * Exercises the kMemoryDDraw function table, whose surfaces keep their pixels in memory, so each
 * result can be compared pixel by pixel. Most tests build a Display, which resets the shared os
 * and back end state, makes a window, and sets a mode, then draw on surfaces obtained from it.
 * Pixels go in and out through set16 and pixel16, which tell the back end about the access,
 * because a flip may leave its copy to be made later. What a user would see is read from
 * memory_ddraw_shown(), and that is filled by a show call.
 */
#include "platform/ddraw/ddraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ddraw/ddraw_common.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/os/scripted_os.h"

namespace {

// A display on the memory back end with a window of the scripted os device.
struct Display {
    DDDisplay* dd = nullptr;
    // The resets come first because gOs and the back end are shared by the tests of one process;
    // counters such as shown.shows would otherwise carry over. Failures use EXPECT because gtest's
    // ASSERT macros return from the function and cannot be used in a constructor.
    explicit Display(bool fullscreen = true, int32_t w = 64, int32_t h = 32, int32_t bits = 16)
    {
        scripted_os_reset();
        memory_ddraw_reset();
        EXPECT_EQ(kMemoryDDraw.create(nullptr, &dd), DD_OK);
        PlatWindow window = gOs->createWindow("test", w, h, fullscreen);
        if (fullscreen) {
            EXPECT_EQ(
                kMemoryDDraw.setCooperativeLevel(dd, window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        } else {
            EXPECT_EQ(kMemoryDDraw.setCooperativeLevel(dd, window, DDSCL_NORMAL), DD_OK);
        }
        EXPECT_EQ(kMemoryDDraw.setDisplayMode(dd, w, h, bits), DD_OK);
    }
    ~Display() { kMemoryDDraw.release(dd); }
    // The description leaves hasFormat false, so the surface takes the format of the current mode,
    // 5-6-5 at the default 16 bits. The display keeps track of the surface, and most tests never
    // release it themselves.
    DDSurface* surface(int32_t w, int32_t h, uint32_t caps = DDSCAPS_OFFSCREENPLAIN)
    {
        DDSurfaceDesc d = {};
        d.width = w;
        d.height = h;
        d.caps = caps;
        DDSurface* s = nullptr;
        EXPECT_EQ(kMemoryDDraw.createSurface(dd, &d, &s), DD_OK);
        return s;
    }
    // No width or height is given: the back end works out the size of a primary surface. One back
    // buffer is asked for and ends up in the attached field of the result.
    DDSurface* primary()
    {
        DDSurfaceDesc d = {};
        d.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        d.backBufferCount = 1;
        DDSurface* s = nullptr;
        EXPECT_EQ(kMemoryDDraw.createSurface(dd, &d, &s), DD_OK);
        return s;
    }
};

// Pixels read and written in the CPU copy, as a lock reaches them.
uint16_t pixel16(DDSurface* s, int32_t x, int32_t y)
{
    // Must come before the read. After a flip the bytes in s->memory can still be old, since the
    // copy may be pending.
    PLAT_SurfaceCpuCurrent(s);
    uint16_t v;
    // Rows are pitch bytes apart, which can be more than width * 2: a 20 pixel row holds 40 bytes
    // but has a pitch of 64. The memcpy avoids an aliased pointer cast.
    std::memcpy(&v, s->memory + y * s->desc.pitch + x * 2, 2);
    return v;
}

void set16(DDSurface* s, int32_t x, int32_t y, uint16_t v)
{
    // The two calls bracket the change, the way a lock and unlock would. Changing the bytes
    // without them would bypass the handling of copies that are still pending.
    PLAT_SurfaceCpuWriting(s);
    std::memcpy(s->memory + y * s->desc.pitch + x * 2, &v, 2);
    PLAT_SurfaceCpuWrote(s);
}

// A shown 0xRRGGBB pixel back in 5-6-5 (the top bits of each channel).
uint16_t narrow_shown(uint32_t rgb)
{
    // Keeps the upper 5, 6 and 5 bits of the three bytes, so a shown pixel can be compared with a
    // value written to a 16-bit surface. Full red 0xFF0000 gives 31 << 11, which is 0xF800.
    return static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

} // namespace

TEST(DisplayDevice, ListsOneDeviceWithZeroGuidAndEveryModeAtThreeDepths)
{
    struct Seen {
        int devices = 0;
        bool primaryHasNoGuid = false;
    } seen;
    // The lambda captures nothing so that it converts to a plain function pointer; its results
    // travel through the context argument. Both flags ask for additional devices, so a count of
    // one means that there are none besides the primary.
    kMemoryDDraw.enumerate(
        [](const DDGuid* guid, const char*, const char*, void* context) {
            auto* s = static_cast<Seen*>(context);
            ++s->devices;
            s->primaryHasNoGuid = guid == nullptr;
            return true;
        },
        &seen, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES);
    EXPECT_EQ(seen.devices, 1);
    EXPECT_TRUE(seen.primaryHasNoGuid);

    // Enumeration above needs no display, but capabilities and modes belong to one, so it is
    // created only here.
    Display display;
    DDCaps caps;
    ASSERT_EQ(kMemoryDDraw.getCaps(display.dd, &caps, nullptr), DD_OK);
    EXPECT_TRUE(caps.caps & DDCAPS_3D);
    EXPECT_TRUE(caps.caps2 & DDCAPS2_CANRENDERWINDOWED);
    EXPECT_TRUE(caps.caps2 & DDCAPS2_PRIMARYGAMMA);
    EXPECT_FALSE(caps.caps & DDCAPS_OVERLAY);
    EXPECT_GE(caps.vidMemTotal, 12u << 20);

    std::vector<DDSurfaceDesc> modes;
    kMemoryDDraw.enumDisplayModes(
        display.dd,
        [](const DDSurfaceDesc* mode, void* context) {
            // Copies the description into the vector, so the checks below do not depend on how
            // long the pointer passed to the callback stays valid.
            static_cast<std::vector<DDSurfaceDesc>*>(context)->push_back(*mode);
            return true;
        },
        &modes);
    // Seven sizes plus the scripted desktop (1920 x 1080), each at 16, 24 and 32 bits; all can be set.
    ASSERT_EQ(modes.size(), 24u);
    EXPECT_EQ(modes[0].width, 640);
    EXPECT_EQ(modes[0].format.bitCount, 16u);
    EXPECT_EQ(modes.back().width, 1920);
    for (const DDSurfaceDesc& m : modes)
        EXPECT_EQ(kMemoryDDraw.setDisplayMode(display.dd, m.width, m.height, m.format.bitCount), DD_OK);
    // The depth alone causes this refusal. A bad side length has a different answer,
    // DDERR_INVALIDPARAMS, as the next test shows.
    EXPECT_EQ(kMemoryDDraw.setDisplayMode(display.dd, 640, 480, 8), DDERR_UNSUPPORTED);
}

// The two kinds of refusal are kept apart: a side outside 1 to kMaxDisplayModeSize is an invalid
// parameter, a depth other than 16, 24 or 32 is unsupported. Each limit is tried on both sides. No
// case has a bad side and a bad depth together, so the order of the two checks is left open.
TEST(DisplayDevice, SetsModesUpToTheLargestSideAtItsOwnDepths)
{
    Display display;
    struct Case {
        int32_t width, height, bits;
        DDResult result;
    };
    const Case cases[] = {
        {0, 480, 16, DDERR_INVALIDPARAMS},
        {1, 480, 16, DD_OK},
        {kMaxDisplayModeSize, 480, 16, DD_OK},
        {kMaxDisplayModeSize + 1, 480, 16, DDERR_INVALIDPARAMS},
        {640, 0, 16, DDERR_INVALIDPARAMS},
        {640, 1, 16, DD_OK},
        {640, kMaxDisplayModeSize, 16, DD_OK},
        {640, kMaxDisplayModeSize + 1, 16, DDERR_INVALIDPARAMS},
        {640, 480, 15, DDERR_UNSUPPORTED},
        {640, 480, 17, DDERR_UNSUPPORTED},
        {640, 480, 24, DD_OK},
        {640, 480, 32, DD_OK},
        {640, 480, 33, DDERR_UNSUPPORTED},
    };
    // Pins the limit itself. The table is written in terms of the constant and would follow it to
    // another value unnoticed.
    EXPECT_EQ(kMaxDisplayModeSize, 8192);
    for (const Case& c : cases) {
        EXPECT_EQ(kMemoryDDraw.setDisplayMode(display.dd, c.width, c.height, c.bits), c.result)
            << c.width << " x " << c.height << " x " << c.bits;
        // The separate depth test has to agree with setDisplayMode whatever the size is: 15 and 33
        // answer false, and 16 answers true even in the rows with a refused size.
        EXPECT_EQ(PLAT_IsDisplayModeDepth(c.bits), c.bits == 16 || c.bits == 24 || c.bits == 32) << c.bits;
    }
}

TEST(DisplayDevice, DisplayFormatsAre565BgrAndX8R8G8B8)
{
    struct Case {
        int32_t bits;
        uint32_t r, g, b;
    };
    const Case cases[]
        = {{16, 0xF800, 0x07E0, 0x001F}, {24, 0xFF0000, 0xFF00, 0xFF}, {32, 0xFF0000, 0xFF00, 0xFF}};
    for (const Case& c : cases) {
        // A new display for each depth, because the surface below gets its format from the mode
        // that is set when it is created.
        Display display(true, 40, 8, c.bits);
        DDSurface* s = display.surface(40, 8);
        EXPECT_EQ(s->desc.format.bitCount, static_cast<uint32_t>(c.bits));
        EXPECT_EQ(s->desc.format.redMask, c.r);
        EXPECT_EQ(s->desc.format.greenMask, c.g);
        EXPECT_EQ(s->desc.format.blueMask, c.b);
        EXPECT_EQ(s->desc.format.alphaMask, 0u);
        // The width rounded up to 16 pixels, times the bytes per pixel.
        EXPECT_EQ(s->desc.pitch, 48 * c.bits / 8);
    }
}

TEST(DisplayDevice, PrimaryTakesTheModeInFullScreenAndTheClientAreaInAWindow)
{
    {
        // Each display has its own block, so the first is released before the constructor of the
        // second resets the back end they share.
        Display display(true, 320, 200);
        DDSurface* primary = display.primary();
        EXPECT_EQ(primary->desc.width, 320);
        EXPECT_EQ(primary->desc.height, 200);
        DDSurface* back = nullptr;
        ASSERT_EQ(kMemoryDDraw.getAttachedSurface(primary, DDSCAPS_BACKBUFFER, &back), DD_OK);
        EXPECT_EQ(back->desc.width, 320);
        EXPECT_TRUE(back->desc.caps & DDSCAPS_3DDEVICE);
    }
    {
        Display display(false, 100, 50);
        DDSurfaceDesc d = {};
        d.caps = DDSCAPS_PRIMARYSURFACE;
        DDSurface* primary = nullptr;
        ASSERT_EQ(kMemoryDDraw.createSurface(display.dd, &d, &primary), DD_OK);
        EXPECT_EQ(primary->desc.width, 100);
        EXPECT_EQ(primary->desc.height, 50);
        DDSurface* none = nullptr;
        // This primary was described without a back buffer, so the search finds nothing to answer,
        // unlike the full-screen one above.
        EXPECT_EQ(kMemoryDDraw.getAttachedSurface(primary, DDSCAPS_BACKBUFFER, &none), DDERR_NOTFOUND);
    }
}

TEST(DisplayDevice, LockAnswersTheRectangleOriginAndPitchAndRefusesBadRectangles)
{
    Display display;
    DDSurface* s = display.surface(20, 10);
    DDSurfaceDesc d;
    // Right and bottom are exclusive, so this rectangle touches the far edges of the 20 by 10
    // surface and is still valid.
    DDRect r = {3, 2, 20, 10};
    ASSERT_EQ(kMemoryDDraw.lock(s, &r, &d, 0), DD_OK);
    // The answered pointer is that of the rectangle's first pixel: 2 rows of 64 bytes plus 3
    // pixels of 2 bytes, 134 bytes into the surface. The pitch remains that of the whole surface,
    // 20 pixels rounded up to 32.
    EXPECT_EQ(d.bits, s->memory + 2 * s->desc.pitch + 3 * 2);
    EXPECT_EQ(d.pitch, 64);
    EXPECT_EQ(kMemoryDDraw.unlock(s, &r), DD_OK);
    // One unlock ends the lock, so a second one with the same rectangle is an error.
    EXPECT_EQ(kMemoryDDraw.unlock(s, &r), DDERR_NOTLOCKED);

    // In order: one column too wide, a negative left edge, an empty width because left equals
    // right, and one row too tall.
    const DDRect bad[] = {{0, 0, 21, 10}, {-1, 0, 5, 5}, {4, 4, 4, 6}, {0, 0, 20, 11}};
    for (const DDRect& b : bad)
        EXPECT_EQ(kMemoryDDraw.lock(s, &b, &d, 0), DDERR_INVALIDRECT) << b.left << "," << b.top;
}

TEST(DisplayDevice, ColourFillWritesTheRawValueWithExclusiveEdges)
{
    Display display;
    DDSurface* s = display.surface(8, 4);
    DDRect r = {1, 1, 4, 3};
    // The value is stored as it is, with no colour conversion. The rectangle covers columns 1 to 3
    // and rows 1 to 2, six pixels in all; the others must still hold the zero of a new surface.
    ASSERT_EQ(kMemoryDDraw.colorFill(s, &r, 0xABCD), DD_OK);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(pixel16(s, x, y), (x >= 1 && x < 4 && y >= 1 && y < 3) ? 0xABCD : 0) << x << "," << y;
    // Right is 9 on a surface 8 wide. The fill is refused as a whole instead of being clipped to
    // the part that fits.
    DDRect outside = {6, 0, 9, 1};
    EXPECT_EQ(kMemoryDDraw.colorFill(s, &outside, 1), DDERR_INVALIDRECT);
}

TEST(DisplayDevice, FastCopyNeedsOneFormatAndHandlesOverlap)
{
    Display display;
    DDSurface* a = display.surface(8, 8);
    // Every pixel gets its own index as its value, so a pixel copied from the wrong place is
    // noticed.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            set16(a, x, y, static_cast<uint16_t>(y * 8 + x));
    DDRect r = {0, 0, 4, 4};
    // Source rows 0 to 3 go to rows 3 to 6, so row 3 is both read and written. Copying from the
    // top down would replace pixel (2, 3) by 0 before it is read, and (4, 6) would get 0 instead
    // of 26.
    ASSERT_EQ(kMemoryDDraw.bltFast(a, 2, 3, a, &r), DD_OK); // overlapping, downwards
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixel16(a, x + 2, y + 3), y * 8 + x);

    DDSurfaceDesc d = {};
    d.width = d.height = 8;
    d.caps = DDSCAPS_OFFSCREENPLAIN;
    d.format = ddraw_common::display_format(32);
    // Without this flag the format field would not count and the surface would take the 16-bit
    // display format, leaving no mismatch to test.
    d.hasFormat = true;
    DDSurface* other = nullptr;
    ASSERT_EQ(kMemoryDDraw.createSurface(display.dd, &d, &other), DD_OK);
    EXPECT_EQ(kMemoryDDraw.bltFast(other, 0, 0, a, &r), DDERR_UNSUPPORTED);
    // The 4 pixel square placed at 6 would end at 10, beyond the side of 8. Destination overruns
    // are refused, not cut.
    EXPECT_EQ(kMemoryDDraw.bltFast(a, 6, 6, a, &r), DDERR_INVALIDRECT);
}

// A destination column x reads source column x * source width / destination width, rounded down.
// From 4 to 8 columns, column 5 reads 20 / 8 = 2 and gets 12; both rows repeat the single source
// row.
TEST(DisplayDevice, StretchTakesTheNearestPixel)
{
    Display display;
    DDSurface* src = display.surface(4, 1);
    for (int32_t x = 0; x < 4; ++x)
        set16(src, x, 0, static_cast<uint16_t>(10 + x));
    DDSurface* dst = display.surface(8, 2);
    DDRect sr = {0, 0, 4, 1}, dr = {0, 0, 8, 2};
    ASSERT_EQ(kMemoryDDraw.blt(dst, &dr, src, &sr), DD_OK);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(pixel16(dst, x, y), 10 + x / 2);
    // 4 -> 3 takes columns 0, 1 and 2.
    DDSurface* small = display.surface(3, 1);
    DDRect dr3 = {0, 0, 3, 1};
    ASSERT_EQ(kMemoryDDraw.blt(small, &dr3, src, &sr), DD_OK);
    EXPECT_EQ(pixel16(small, 0, 0), 10);
    EXPECT_EQ(pixel16(small, 1, 0), 11);
    EXPECT_EQ(pixel16(small, 2, 0), 12);
}

TEST(DisplayDevice, FlipCopiesTheBackBufferWhichKeepsItsContent)
{
    Display display(true, 16, 4);
    DDSurface* primary = display.primary();
    DDSurface* back = primary->attached;
    set16(back, 5, 2, 0x1234);
    ASSERT_EQ(kMemoryDDraw.flip(primary), DD_OK);
    EXPECT_EQ(pixel16(primary, 5, 2), 0x1234);
    // A flip that swapped the two buffers would leave the old visible content here. Callers can
    // therefore go on drawing over the last frame.
    EXPECT_EQ(pixel16(back, 5, 2), 0x1234);
}

// The copy of a flip or a window copy is made only when it is needed; whatever is written afterwards, the
// visible surface shows and reads what the back buffer held at the copy.
TEST(DisplayDevice, AWholeCopyKeepsTheContentOfItsMomentWhateverIsWrittenLater)
{
    // What happens between the copy and the check. Each step could disturb a copy that has not
    // been carried out yet, either by changing its source or by touching its target.
    enum class Then {
        Nothing,
        WriteBack,
        FillBack,
        LockPrimary,
        FillPrimaryCorner,
        CopyAgain,
        ReleaseSource
    };
    struct Case {
        const char* what;
        Then then;
        // Expected pixels, named by position: At52 is x 5, y 2, the pixel written before the copy,
        // and At00 is the top left corner, which only the corner fill changes.
        uint16_t primaryAt52, primaryAt00, backAt52;
    };
    const Case cases[] = {
        {"nothing", Then::Nothing, 0x1234, 0, 0x1234},
        {"a write into the back buffer", Then::WriteBack, 0x1234, 0, 0x7777},
        {"a fill of the back buffer", Then::FillBack, 0x1234, 0, 0x5555},
        {"a lock of the visible surface", Then::LockPrimary, 0x1234, 0, 0x1234},
        {"a fill of the visible corner", Then::FillPrimaryCorner, 0x1234, 0x0F0F, 0x1234},
        {"a second copy of a changed back buffer", Then::CopyAgain, 0x7777, 0, 0x7777},
        {"the source of a window copy released", Then::ReleaseSource, 0x1234, 0, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so no pending copy or changed pixel reaches the next one.
        Display display(true, 16, 4);
        DDSurface* primary = display.primary();
        DDSurface* back = primary->attached;
        DDSurface* windowSource = display.surface(16, 4);
        set16(back, 5, 2, 0x1234);
        set16(windowSource, 5, 2, 0x1234);
        // A flip copies from the attached back buffer, so releasing a source needs a blt from a
        // separate surface. Its rectangle covers the entire primary, as a window copy does.
        if (c.then == Then::ReleaseSource) {
            DDRect whole = {0, 0, 16, 4};
            ASSERT_EQ(kMemoryDDraw.blt(primary, &whole, windowSource, &whole), DD_OK);
        } else {
            ASSERT_EQ(kMemoryDDraw.flip(primary), DD_OK);
        }
        DDRect corner = {0, 0, 1, 1};
        DDSurfaceDesc locked;
        switch (c.then) {
        case Then::Nothing:
            break;
        case Then::WriteBack:
            ASSERT_EQ(kMemoryDDraw.lock(back, nullptr, &locked, 0), DD_OK);
            // Both bytes are the same, so the pixel is 0x7777 in either byte order.
            std::memcpy(locked.bits + 2 * locked.pitch + 5 * 2, "\x77\x77", 2);
            kMemoryDDraw.unlock(back, nullptr);
            break;
        case Then::FillBack:
            ASSERT_EQ(kMemoryDDraw.colorFill(back, nullptr, 0x5555), DD_OK);
            break;
        case Then::LockPrimary:
            // Even a lock that only reads needs the copied content in place, and it must not
            // disturb what is shown later.
            ASSERT_EQ(kMemoryDDraw.lock(primary, nullptr, &locked, DDLOCK_READONLY), DD_OK);
            kMemoryDDraw.unlock(primary, nullptr);
            break;
        case Then::FillPrimaryCorner:
            // Filling only part of the target means that the rest still has to come from the copy:
            // the corner becomes 0x0F0F while (5, 2) stays 0x1234.
            ASSERT_EQ(kMemoryDDraw.colorFill(primary, &corner, 0x0F0F), DD_OK);
            break;
        case Then::CopyAgain:
            set16(back, 5, 2, 0x7777);
            ASSERT_EQ(kMemoryDDraw.flip(primary), DD_OK);
            break;
        case Then::ReleaseSource:
            // The source goes away before anything has been shown, so its content must be kept for
            // the primary by then.
            kMemoryDDraw.releaseSurface(windowSource);
            break;
        }
        // Showing comes before the pixel16 calls, since those bring the CPU copy up to date and
        // could complete a pending copy that show is meant to deal with.
        kMemoryDDraw.show(display.dd);
        const MemoryShownFrame& shown = memory_ddraw_shown();
        ASSERT_EQ(shown.pixels.size(), 16u * 4u);
        // Shown pixels lie row after row without padding, so (5, 2) in a frame 16 wide is element
        // 37.
        EXPECT_EQ(narrow_shown(shown.pixels[2 * 16 + 5]), c.primaryAt52);
        EXPECT_EQ(narrow_shown(shown.pixels[0]), c.primaryAt00);
        EXPECT_EQ(pixel16(primary, 5, 2), c.primaryAt52);
        EXPECT_EQ(pixel16(primary, 0, 0), c.primaryAt00);
        EXPECT_EQ(pixel16(back, 5, 2), c.backAt52);
    }
}

// Each side is halved until both are 1, and a side that is already 1 stays there. The height of 2
// gets there first: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
TEST(DisplayDevice, MipChainHalvesDownToOneByOne)
{
    Display display;
    DDSurfaceDesc d = {};
    d.width = 8;
    d.height = 2;
    d.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    d.format = {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0};
    d.hasFormat = true;
    DDSurface* top = nullptr;
    ASSERT_EQ(kMemoryDDraw.createSurface(display.dd, &d, &top), DD_OK);
    std::vector<std::pair<int, int>> sizes;
    // Every level has only the next smaller one attached, so the chain is walked link by link
    // until the search fails on the last level.
    for (DDSurface* level = top; level;) {
        sizes.push_back({level->desc.width, level->desc.height});
        DDSurface* next = nullptr;
        if (kMemoryDDraw.getAttachedSurface(level, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, &next) != DD_OK)
            break;
        level = next;
    }
    const std::vector<std::pair<int, int>> expected = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
    EXPECT_EQ(sizes, expected);
    EXPECT_TRUE(top->desc.caps & DDSCAPS_SYSTEMMEMORY);
    kMemoryDDraw.releaseSurface(top);
    // Releasing the top level also removes the smaller ones from the display's list; none of them
    // is released separately.
    EXPECT_TRUE(display.dd->surfaces.empty());
}

TEST(DisplayDevice, ColourKeyIsKeptForTheTexturing)
{
    Display display;
    DDSurface* s = display.surface(4, 4);
    DDColorKey key;
    EXPECT_EQ(kMemoryDDraw.getColorKey(s, DDCKEY_SRCBLT, &key), DDERR_NOTFOUND);
    // Black is a key like any other. A surface without a key answers DDERR_NOTFOUND, so a key of 0
    // cannot be mistaken for no key.
    DDColorKey black = {0, 0};
    ASSERT_EQ(kMemoryDDraw.setColorKey(s, DDCKEY_SRCBLT, &black), DD_OK);
    ASSERT_EQ(kMemoryDDraw.getColorKey(s, DDCKEY_SRCBLT, &key), DD_OK);
    EXPECT_EQ(key.low, 0u);
}

TEST(DisplayDevice, ShowAppliesTheGammaRamp)
{
    Display display(true, 16, 2);
    DDSurface* primary = display.primary();
    set16(primary, 0, 0, 0xF800); // red 31
    set16(primary, 1, 0, 0x0400); // green 32 of 63
    kMemoryDDraw.show(display.dd);
    // The reference is kept across the second show, whose results are read through it further
    // down.
    const MemoryShownFrame& shown = memory_ddraw_shown();
    ASSERT_EQ(shown.width, 16);
    EXPECT_EQ(shown.pixels[0], 0xFF0000u);
    // Green widens from 6 to 8 bits with rounding, 31 being half of 63: (8160 + 31) / 63 = 130,
    // which makes the pixel 0x008200.
    EXPECT_EQ(shown.pixels[1], static_cast<uint32_t>(((32 * 255 + 31) / 63) << 8));

    DDGammaRamp ramp;
    ASSERT_EQ(kMemoryDDraw.getGammaRamp(display.dd, &ramp), DD_OK);
    EXPECT_EQ(ramp.red[1], 257); // the identity ramp starts k * 257
    // Inverts red only: entry 255 becomes 0 and entry 0 becomes 65535. The factor 257 stretches
    // 0..255 exactly over 0..65535.
    for (int k = 0; k < 256; ++k)
        ramp.red[k] = static_cast<uint16_t>((255 - k) * 257);
    ASSERT_EQ(kMemoryDDraw.setGammaRamp(display.dd, &ramp), DD_OK);
    kMemoryDDraw.show(display.dd);
    EXPECT_EQ(shown.pixels[0], 0x000000u); // full red through an inverted red ramp
    // Pixel 2 was never written. Its red of 0 is looked up as full red, so the ramp also acts on
    // black.
    EXPECT_EQ(shown.pixels[2], 0xFF0000u); // black
    EXPECT_EQ(shown.shows, 2u);
}

TEST(DisplayDevice, PackColorPlacesTheTopBitsOfEachChannel)
{
    EXPECT_EQ(PLAT_PackColor(ddraw_common::display_format(16), 0xFFFFFFFF), 0xFFFFu);
    // Red 0xFF gives 31, green 0x80 gives 32 and blue 0x40 gives 8: 0xF800 + 0x0400 + 0x0008 =
    // 0xFC08.
    EXPECT_EQ(PLAT_PackColor(ddraw_common::display_format(16), 0x00FF8040), 0xFC08u);
    EXPECT_EQ(PLAT_PackColor(ddraw_common::display_format(32), 0x00123456), 0x123456u);
    DDPixelFormat argb1555 = {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0};
    // Alpha is packed only where the format has a mask for it. The top bit of 0x80 sets 0x8000 and
    // full red adds 0x7C00.
    EXPECT_EQ(PLAT_PackColor(argb1555, 0x80FF0000), 0xFC00u);
}

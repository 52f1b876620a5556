/*
 * Puts real bitmaps into the global texture slots, lets the code under test draw into them and
 * reads the pens back. Setup runs from the cockpit fixture through the texture device and the slot
 * bitmaps to a reopened cockpit scene; teardown goes the other way. One check compares pens with
 * the coordinate code of a source sheet, the other turns pens into colours and compares them with
 * a stored picture. The derived fixture adds a script that counts events and a fixed game time.
 * Drawing stays in a slot until a test installs a new bitmap there.
 */
#pragma once
// The cockpit with its instrument textures: 8-bit bitmaps in the texture slots of the scanner, nav map,
// panel, monitor and their sheets, all sharing one palette whose first entries are the instruments' own
// colours (so each pen is the index of its colour). The radar background is plain; the other sheets are
// coordinate-coded: pixel (x, y) of a
// sheet holds 32 + (7x + 13y) mod 224, so every copied rectangle shows where it came from.

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "graphics2d/services.h"
#include "tests/flight/cockpit_fixture.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/texture_device.h"
#include "tools/images/png.h"

// Palette entries.
constexpr uint8_t kColours[][3]
    = {{68, 68, 255}, {255, 68, 68}, {68, 255, 153}, {255, 255, 255}, {255, 255, 0}, {255, 153, 153},
        {0, 17, 0}, {255, 68, 255}, {51, 170, 85}, {170, 51, 51}, {255, 136, 136}, {187, 187, 187},
        {153, 153, 153}, {119, 119, 119}, {85, 85, 85}, {51, 51, 51}, {51, 51, 170}, // radar 0..16
        {0, 255, 0}, {255, 0, 0}, // status 17, 18
        {143, 0, 0}, {52, 98, 143}, {207, 0, 0}, {88, 132, 207}, {0, 0, 17}, // monitor 19..23
        {18, 27, 32}}; // ticker 24
// The table has 25 rows, pens 0 to 24. Coded sheets start at 32, so a coded pixel cannot pass for
// an own colour as long as the table has at most 32 rows.
constexpr int kOwnColours = sizeof kColours / sizeof kColours[0];
constexpr int kPaletteSize = 256;
constexpr uint8_t kRadarBackground = 23; // the radar background sheet is plain dark blue

// Pixel (10, 4) gives 32 + (70 + 52) % 224 = 154. The results span 32 to 255 and repeat after 32
// columns, since 7 * 32 = 224, so source positions 32 columns apart look alike.
inline uint8_t sheet_pixel(int32_t x, int32_t y)
{
    return static_cast<uint8_t>(32 + (7 * x + 13 * y) % 224);
}

class InstrumentsTest : public CockpitTest {
protected:
    void SetUp() override
    {
        CockpitTest::SetUp();
        // A failed ASSERT in the base setup returns from that function alone, so the failure has
        // to be asked for here before going on.
        if (HasFatalFailure())
            return;
        R3D_ClearTextureSlots();
        textures_.emplace(screen_.record());
        ASSERT_TRUE(textures_->chosen());
        install(46, 128, 128, true);
        install(158, 128, 128, false, kRadarBackground);
        install(47, 128, 64, true);
        install(219, 256, 256, true);
        // These targets start filled with pen 255, which is no own colour, so drawn pens below 25
        // stand out.
        for (int32_t slot : {56})
            install(slot, 128, 64, false);
        for (int32_t slot : {57, 65, 66})
            install(slot, 128, 128, false);
        install(61, 256, 256, false);
        // Closed and opened again after the slots are filled, so that the opening runs with these
        // bitmaps in place.
        HUD_CloseCockpitScene();
        HUD_OpenCockpitScene(1);
    }
    void TearDown() override
    {
        // The textures go while the device still exists; the device follows, and the cockpit goes
        // last.
        R3D_FreeTextures();
        textures_.reset();
        CockpitTest::TearDown();
    }
    // Replaces the bitmap of a slot, so a test can call it again to wipe a sheet between cases.
    void install(int32_t slot, int16_t w, int16_t h, bool coded, uint8_t blank = 255)
    {
        if (gTextureSlots[slot].bitmap)
            RBM_FreeBitmap(gTextureSlots[slot].bitmap);
        // The slot stays null until the new bitmap is complete: an ASSERT below may leave early,
        // and the slot must not keep the freed pointer.
        gTextureSlots[slot].bitmap = nullptr;
        RBM* bitmap = RBM_AllocBitmap(w, h, 8, RBMF_CHUNKY | RBMF_NOMASK | RBMF_ROWTABLES);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(RBM_AllocPalette(bitmap, kPaletteSize, 0), 1);
        for (uint32_t pen = 0; pen < kPaletteSize; ++pen) {
            uint32_t* entry = RBM_PaletteEntry(bitmap->palette, pen);
            for (int c = 0; c < 3; ++c) {
                // Pens from 25 up get a computed filler colour: pen 100 becomes (92, 208, 68), the
                // low bytes of 11100, 14800 and 18500.
                const uint32_t v = pen < kOwnColours ? kColours[pen][c] : (pen * (c + 3) * 37) & 0xff;
                // Repeats the byte through the 32-bit channel, 68 becoming 0x44444444;
                // expectGolden takes it back from the top byte.
                entry[c] = v * 0x01010101u;
            }
        }
        RBM_TouchPalette(bitmap);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                RBM_Row(bitmap, y)[x] = coded ? sheet_pixel(x, y) : blank;
        gTextureSlots[slot].bitmap = bitmap;
    }
    static RBM* bitmap(int32_t slot) { return gTextureSlots[slot].bitmap; }
    static uint8_t at(int32_t slot, int32_t x, int32_t y) { return RBM_Row(bitmap(slot), y)[x]; }
    // The rectangle of the slot's bitmap at (dx, dy) holds the sheet's rectangle at (sx, sy).
    static void expectCopy(int32_t slot, int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t w, int32_t h)
    {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(at(slot, dx + x, dy + y), sheet_pixel(sx + x, sy + y))
                    << "slot " << slot << " at " << dx + x << "," << dy + y;
    }
    // Compares the slot's bitmap with the golden picture (CORVANE_UPDATE_GOLDEN=1 writes it anew).
    static void expectGolden(int32_t slot, const char* name)
    {
        const RBM* b = bitmap(slot);
        images::Picture drawn;
        drawn.width = b->width;
        drawn.height = b->height;
        drawn.trueColour = true;
        for (int32_t y = 0; y < b->height; ++y)
            for (int32_t x = 0; x < b->width; ++x) {
                // Compares colours and not pens, so two pens of equal colour count as the same
                // picture.
                const uint32_t* e = RBM_PaletteEntry(b->palette, RBM_Row(b, y)[x]);
                drawn.pixels.push_back({static_cast<uint8_t>(e[0] >> 24), static_cast<uint8_t>(e[1] >> 24),
                    static_cast<uint8_t>(e[2] >> 24)});
            }
        const std::string path = std::string(CORVANE_SOURCE_DIR) + "/tests/flight/golden/" + name;
        const char* update = std::getenv("CORVANE_UPDATE_GOLDEN");
        // Writing needs exactly the value 1, and the test then reports itself as skipped, since
        // nothing was compared.
        if (update && std::string(update) == "1") {
            std::ofstream(path, std::ios::binary) << images::WritePng(drawn);
            GTEST_SKIP() << "wrote " << path;
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ASSERT_FALSE(bytes.str().empty()) << path << " is missing; run with CORVANE_UPDATE_GOLDEN=1";
        const images::Picture expected = images::ReadPng(bytes.str());
        // The sizes must agree first, because the loop below uses one index for both pixel arrays.
        ASSERT_EQ(expected.width, drawn.width);
        ASSERT_EQ(expected.height, drawn.height);
        size_t differing = 0;
        for (size_t i = 0; i < drawn.pixels.size(); ++i) {
            const images::Rgb p = drawn.pixels[i], q = expected.pixels[i];
            // A pixel counts once if a channel is off by 9 or more; a difference of 8 still
            // passes.
            differing += std::abs(p.r - q.r) > 8 || std::abs(p.g - q.g) > 8 || std::abs(p.b - q.b) > 8;
        }
        EXPECT_EQ(differing, 0u) << "pixels differ from " << path;
    }

    // Declared before the texture device, which is built from this screen's record, so the screen
    // is destroyed after it.
    TestScreen screen_ = TestScreen::Rgb565();
    std::optional<TextureDevice> textures_;
};

// Counts the instruments' script events in globals 0..7.
inline const char* kInstrumentEvents = R"(
.global laserLow = 0
.global shieldLow = 0
.global noTurbo = 0
.global die = 0
.global into = 0
.global outof = 0
.object 2100
    .func NotifyLaserLow()
        load @laserLow
        push 1
        add
        store @laserLow
        return 0
    .endf
    .func NotifyShieldLow()
        load @shieldLow
        push 1
        add
        store @shieldLow
        return 0
    .endf
    .func NotifyNoTurboShield()
        load @noTurbo
        push 1
        add
        store @noTurbo
        return 0
    .endf
    .func DieNoTurboShield()
        load @die
        push 1
        add
        store @die
        return 0
    .endf
    .func NotifyIntoLaserRange()
        load @into
        push 1
        add
        store @into
        return 0
    .endf
    .func NotifyOutofLaserRange()
        load @outof
        push 1
        add
        store @outof
        return 0
    .endf
.endobj
)";

class Instruments : public InstrumentsTest {
protected:
    void SetUp() override
    {
        InstrumentsTest::SetUp();
        if (HasFatalFailure())
            return;
        loadEvents(kInstrumentEvents);
        // The blink cases of the scanner test count from this same 10000.
        setGameTime(10000);
    }
    static int32_t global(int i) { return gStoryBase->globals[i]; }
    SAObject* seen(int16_t cls, Fixed ex, Fixed ey, Fixed ez)
    {
        SAObject* o = place(cls, 0, ex, ey, ez);
        // The view position is written by hand with the same coordinates, so a test states
        // directly where the viewer sees the object.
        o->inst->viewPosition[0] = ex;
        o->inst->viewPosition[1] = ey;
        o->inst->viewPosition[2] = ez;
        return o;
    }
};

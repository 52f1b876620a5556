/*
 * Builds small bitmaps of known bytes, saves them as TGA files and compares what lands in a
 * temporary folder with headers, colour maps and rows put together by hand. D_SaveTGAScreenshot is
 * called with a plain file name; SYS_SaveScreenshot takes its name from the capture pattern and a
 * number. That number comes from the counter in the system base or from the global
 * gScreenshotNumber, so the fixture resets the global around each test. A second fixture opens a
 * screen on an in-memory display device, to check locking and the frame that was presented.
 */
#include "graphics2d/screenshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/present.h"
#include "graphics2d/screen.h"
#include "platform/ddraw/faulty_ddraw.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/os/scripted_os.h"
#include "system/device_settings.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/raw_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"

namespace {

// Where the default pattern's files turn up: the drive of "c:\kcaps" is gone and the rest lies
// inside the per-user folder.
constexpr const char* kShots = ".user-data/talvane/corvane/kcaps/";

// A data root with its per-user folders, a settings record whose description is the test's own and
// the default capture pattern.
class Screenshot : public ::testing::Test {
protected:
    // The description is a copy, so a test can change the pattern without touching the global one.
    // The system base holds a pointer to the copy, which makes a later setPattern count for the
    // next screenshot.
    void SetUp() override
    {
        description_ = gSystemDescription;
        description_.patterns[PAT_CAPTURE] = "c:\\kcaps\\%06d.tga";
        system_.base().description = &description_;
        gScreenshotNumber = 0;
    }
    // The number is a global and some tests leave it set, such as the 5 that waits when no pattern
    // is usable; it must not reach the next test.
    void TearDown() override { gScreenshotNumber = 0; }

    void setPattern(const char* pattern) { description_.patterns[PAT_CAPTURE] = pattern; }
    uint32_t counter() { return system_.base().screenshotCounter; }

    // Declared first, so the folder is made before the system base and outlives it.
    TempFolder folder_ {true};
    TestSystemBase system_;
    SystemDescription description_ {};
};

// A memory bitmap of the given depth: 8 bits with an own palette of 256 pens, else true colour.
BitmapPtr make_bitmap(int16_t width, int16_t height, int16_t depth)
{
    uint32_t flags = RBMF_CHUNKY;
    if (depth == 8)
        flags |= RBMF_OWNPALETTE;
    else
        flags |= depth == 16 ? RBMF_16BIT : depth == 24 ? RBMF_24BIT : RBMF_32BIT;
    return BitmapPtr(RBM_AllocBitmap(width, height, depth, flags));
}

// Writes the bytes of row y from its first pixel on.
void put_row(RBM* bitmap, int32_t y, const std::string& bytes)
{
    // The length is not checked against the row, so callers must pass no more than rowBytes bytes.
    // For 16 bits the bytes are words with the low byte first.
    std::memcpy(RBM_Row(bitmap, y), bytes.data(), bytes.size());
}

// The 18 bytes of a TGA header, words low byte first. Width lies at offset 12, height at 14, depth
// at 16. The last byte, 0x20, says that the top row comes first, which is why the tests expect the
// rows in bitmap order. The map entry size of 24 is expected even when the map length is 0.
std::string tga_header(
    uint8_t mapType, uint8_t imageType, uint16_t mapLength, uint16_t width, uint16_t height, uint8_t depth)
{
    return RawBytes()
        .u8(0)
        .u8(mapType)
        .u8(imageType)
        .le16(0)
        .le16(mapLength)
        .u8(24)
        .le16(0)
        .le16(0)
        .le16(width)
        .le16(height)
        .u8(depth)
        .u8(0x20)
        .str();
}

// Pen p: red p, green 255 - p, blue p ^ 0x5a in the top byte of each channel, noise below it.
void fill_palette(RBM* bitmap)
{
    // The noise shows that the writer takes the top byte of a channel and nothing below it. Pen 1
    // has red 0x01abcdef, green 0xfe123456 and blue 0x5bffffff, and must come out as 5b fe 01.
    for (uint32_t pen = 0; pen < 256; ++pen) {
        uint32_t* entry = RBM_PaletteEntry(bitmap->palette, pen);
        entry[0] = pen << 24 | 0xabcdef;
        entry[1] = (255 - pen) << 24 | 0x123456;
        entry[2] = (pen ^ 0x5a) << 24 | 0xffffff;
    }
}

// The 768 map bytes that belong to fill_palette, blue first as TGA stores them. The formulas
// mirror those of fill_palette, so change both together.
std::string colour_map()
{
    std::string map;
    for (uint32_t pen = 0; pen < 256; ++pen) {
        map += static_cast<char>(pen ^ 0x5a);
        map += static_cast<char>(255 - pen);
        map += static_cast<char>(pen);
    }
    return map;
}

} // namespace

TEST_F(Screenshot, WritesTheHeaderAndTheRowsOfEveryDepth)
{
    struct Case {
        int16_t depth;
        std::string rows[2]; // the first 2 pixels of each row as they lie in memory
        std::string header;
        std::string body; // after the header: the colour map, then the rows
    };
    // The 16-bit strings carry explicit lengths because they hold zero bytes; a bare literal would
    // end at the first one. Red, for example, lies in memory as 00 f8 (0xf800) and is written as
    // 00 7c (0x7c00).
    const Case cases[] = {
        {8, {"\x01\x02", "\x03\xff"}, tga_header(1, 1, 256, 2, 2, 8), colour_map() + "\x01\x02\x03\xff"},
        // 5-6-5 words (white, red; green, blue) become 5-5-5 words.
        {16, {std::string("\xff\xff\x00\xf8", 4), std::string("\xe0\x07\x1f\x00", 4)},
            tga_header(0, 2, 0, 2, 2, 16), std::string("\xff\x7f\x00\x7c\xe0\x03\x1f\x00", 8)},
        {24, {"\x01\x02\x03\x04\x05\x06", "\x07\x08\x09\x0a\x0b\x0c"}, tga_header(0, 2, 0, 2, 2, 24),
            "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"},
        {32, {"\x01\x02\x03\x04\x05\x06\x07\x08", "\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"},
            tga_header(0, 2, 0, 2, 2, 32),
            "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"},
    };
    // The cases share one file name. The 8-bit file has 790 bytes and the 16-bit one after it 26,
    // so the exact comparison also shows that no tail of the longer file remains.
    for (const Case& c : cases) {
        BitmapPtr bitmap = make_bitmap(2, 2, c.depth);
        ASSERT_NE(bitmap, nullptr) << c.depth;
        if (c.depth == 8)
            fill_palette(bitmap.get());
        put_row(bitmap.get(), 0, c.rows[0]);
        put_row(bitmap.get(), 1, c.rows[1]);
        EXPECT_EQ(D_SaveTGAScreenshot(bitmap.get(), "shot.tga"), 1) << c.depth;
        EXPECT_EQ(folder_.read("shot.tga"), c.header + c.body) << c.depth;
    }
}

TEST_F(Screenshot, EveryRowHoldsTheWidthOfPixelsWhateverTheRowBytes)
{
    // Rows are kept in steps of 16 pixels; the padding after the last pixel never reaches the file.
    const int16_t widths[] = {15, 16, 17, 1365, 1366, 1367};
    const int16_t depths[] = {8, 16, 24, 32};
    TestScreen screen(16, {10, 5}, {5, 5}, {0, 5}); // 5-5-5: the 16-bit words go out unchanged
    for (int16_t depth : depths) {
        for (int16_t width : widths) {
            BitmapPtr bitmap = make_bitmap(width, 3, depth);
            ASSERT_NE(bitmap, nullptr);
            const size_t bpp = static_cast<size_t>(depth / 8);
            const size_t row = static_cast<size_t>(width) * bpp;
            // At 24 bits a width of 17 gives rowBytes of 96, of which 51 are picture and 45
            // padding.
            ASSERT_EQ(static_cast<size_t>(bitmap->rowBytes), ((width + 15) / 16) * 16 * bpp);
            // 0xee is 238, while the picture bytes below run from 1 to 200, so a padding byte in
            // the file cannot pass for a pixel.
            std::memset(bitmap->pixels, 0xee, static_cast<size_t>(bitmap->rowBytes) * 3);
            std::string rows;
            for (int32_t y = 0; y < 3; ++y) {
                std::string bytes;
                // The 7 * y shifts the pattern from row to row: row 0 starts with 1, row 1 with 8,
                // row 2 with 15. Rows swapped or repeated would therefore show.
                for (size_t i = 0; i < row; ++i)
                    bytes += static_cast<char>((i + 7 * y) % 200 + 1);
                put_row(bitmap.get(), y, bytes);
                rows += bytes;
            }
            const size_t map = depth == 8 ? 3 * 256 : 0;
            ASSERT_EQ(D_SaveTGAScreenshot(bitmap.get(), "wide.tga"), 1);
            const std::string file = folder_.read("wide.tga");
            ASSERT_EQ(file.size(), 18 + map + 3 * row) << "depth " << depth << ", width " << width;
            // The width is read back low byte first: 1367 is 0x0557, stored as 57 05.
            EXPECT_EQ(static_cast<uint8_t>(file[12]) | static_cast<uint8_t>(file[13]) << 8, width);
            // The map is skipped, not compared, because this test leaves the palette as allocation
            // made it.
            EXPECT_EQ(file.substr(18 + map), rows) << "depth " << depth << ", width " << width;
        }
    }
}

TEST_F(Screenshot, SixteenBitPixelsAreWrittenAsFiveFiveFiveAndTheBitmapKeepsItsOwn)
{
    struct Case {
        uint16_t pixel; // in the display's 5-6-5 layout
        uint16_t written;
    };
    // Red and green move down one bit and blue stays. Green has six bits and keeps five, so 0x0040
    // and 0x0060 both become 0x0020.
    const Case cases[] = {
        {0xffff, 0x7fff}, // white
        {0xf800, 0x7c00}, // red
        {0x0800, 0x0400}, // the lowest red bit
        {0x07e0, 0x03e0}, // green
        {0x0020, 0x0000}, // the lowest green bit is the one that goes
        {0x0040, 0x0020},
        {0x0060, 0x0020},
        {0x001f, 0x001f}, // blue
        {0x0001, 0x0001},
        {0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        BitmapPtr bitmap = make_bitmap(1, 1, 16);
        ASSERT_NE(bitmap, nullptr);
        std::memcpy(bitmap->pixels, &c.pixel, 2);
        ASSERT_EQ(D_SaveTGAScreenshot(bitmap.get(), "565.tga"), 1);
        const std::string file = folder_.read("565.tga");
        ASSERT_EQ(file.size(), 20u);
        EXPECT_EQ(static_cast<uint8_t>(file[18]) | static_cast<uint8_t>(file[19]) << 8, c.written)
            << std::hex << c.pixel;
        // The conversion must work on a copy; done in place it would alter the bitmap being
        // captured, which may be the screen itself.
        uint16_t kept;
        std::memcpy(&kept, bitmap->pixels, 2);
        EXPECT_EQ(kept, c.pixel) << std::hex << c.pixel;
    }
    // On a 5-5-5 display the words are written as they are, the unused top bit too.
    TestScreen screen(16, {10, 5}, {5, 5}, {0, 5});
    BitmapPtr bitmap = make_bitmap(1, 1, 16);
    // The top bit and the lowest green bit are both set, so a needless conversion would show: it
    // would turn 0xfc21 into 0x7e01.
    const uint16_t pixel = 0xfc21;
    std::memcpy(bitmap->pixels, &pixel, 2);
    ASSERT_EQ(D_SaveTGAScreenshot(bitmap.get(), "555.tga"), 1);
    EXPECT_EQ(folder_.read("555.tga").substr(18), "\x21\xfc");
}

TEST_F(Screenshot, TheColourMapHasAnEntryPerPenAndPensPastThePaletteAreBlack)
{
    // A bitmap of 16 pens whose palette holds 16 entries.
    BitmapPtr bitmap = make_bitmap(1, 1, 8);
    ASSERT_NE(bitmap, nullptr);
    bitmap->penCount = 16;
    // The upper half of the palette's first word is its entry count. It is lowered by hand along
    // with penCount, as make_bitmap gives 256 pens.
    bitmap->palette[0] = 16u << 16;
    // Each channel repeats one byte, pen * 16 plus the channel's index. Pen 1 is red 16, green 17,
    // blue 18 and is expected in the file as 18, 17, 16.
    for (uint32_t pen = 0; pen < 16; ++pen)
        for (int c = 0; c < 3; ++c)
            RBM_PaletteEntry(bitmap->palette, pen)[c] = (pen * 16 + static_cast<uint32_t>(c)) * 0x01010101u;
    bitmap->pixels[0] = 15;
    std::string map;
    for (uint32_t pen = 0; pen < 16; ++pen)
        map += std::string {
            static_cast<char>(pen * 16 + 2), static_cast<char>(pen * 16 + 1), static_cast<char>(pen * 16)};
    ASSERT_EQ(D_SaveTGAScreenshot(bitmap.get(), "pens.tga"), 1);
    EXPECT_EQ(folder_.read("pens.tga"), tga_header(1, 1, 16, 1, 1, 8) + map + "\x0f");

    // More pens than the palette holds: the pens after it are black.
    bitmap->penCount = 18;
    // The header now announces 18 entries, so the map must grow by two black ones, 6 zero bytes,
    // or the pixel would be read from the wrong place.
    ASSERT_EQ(D_SaveTGAScreenshot(bitmap.get(), "pens.tga"), 1);
    EXPECT_EQ(folder_.read("pens.tga"), tga_header(1, 1, 18, 1, 1, 8) + map + std::string(6, '\0') + "\x0f");
}

TEST_F(Screenshot, ScreenshotsAreNumberedByTheCounterOrOnceByTheOneShotNumber)
{
    struct Step {
        int32_t oneShot; // set before the screenshot; 0 leaves it unset
        const char* file;
        uint32_t counterAfter;
    };
    // A one-shot number n leaves the counter at n + 1: after 57 it is 58, and the next screenshot
    // raises it to 59 before use. So 58 names no file.
    const Step steps[] = {
        {0, "000001.tga", 1},
        {0, "000002.tga", 2},
        {57, "000057.tga", 58},
        {0, "000059.tga", 59}, // the counter goes up before it names the file
        {0, "000060.tga", 60},
    };
    BitmapPtr bitmap = make_bitmap(2, 2, 24);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(counter(), 0u);
    for (const Step& s : steps) {
        // Set only when the step asks for it, so a number that an earlier screenshot failed to
        // clear would carry over and be noticed.
        if (s.oneShot)
            gScreenshotNumber = s.oneShot;
        EXPECT_EQ(SYS_SaveScreenshot(bitmap.get()), 1) << s.file;
        // 12 bytes are 2 by 2 pixels of 3 bytes. The pixels are never filled in, so the size alone
        // is checked.
        EXPECT_EQ(folder_.read(std::string(kShots) + s.file).size(), 18u + 12u) << s.file;
        EXPECT_EQ(counter(), s.counterAfter) << s.file;
        EXPECT_EQ(gScreenshotNumber, 0) << s.file;
    }
    EXPECT_FALSE(folder_.exists(std::string(kShots) + "000058.tga"));
}

TEST_F(Screenshot, TheCounterPassesThePicturesThatAreThereAndOnlyAOneShotNumberReplacesOne)
{
    // Pictures of an earlier run, or named by a script; an empty file holds no picture.
    for (const char* file : {"000001.tga", "000002.tga", "000004.tga"})
        folder_.write(std::string(kShots) + file, std::string("old ") + file);
    folder_.write(std::string(kShots) + "000006.tga", "");
    struct Step {
        int32_t oneShot;
        const char* file;
        uint32_t counterAfter;
    };
    // From 0 the counter passes 1 and 2 and stops at 3, then passes 4 and stops at 5; the empty 6
    // counts as free. The one-shot 1 sets the counter back to 2, so the last step has to pass the
    // files just written as well.
    const Step steps[] = {
        {0, "000003.tga", 3}, {0, "000005.tga", 5}, {0, "000006.tga", 6},
        {1, "000001.tga", 2}, // named by its number: replaced
        {0, "000007.tga", 7}, // past 3, 4, 5 and 6
    };
    BitmapPtr bitmap = make_bitmap(2, 2, 24);
    ASSERT_NE(bitmap, nullptr);
    for (const Step& s : steps) {
        gScreenshotNumber = s.oneShot;
        EXPECT_EQ(SYS_SaveScreenshot(bitmap.get()), 1) << s.file;
        // The old files hold 14 bytes of text, so a size of 30 shows that a new picture was
        // written.
        EXPECT_EQ(folder_.read(std::string(kShots) + s.file).size(), 18u + 12u) << s.file;
        EXPECT_EQ(counter(), s.counterAfter) << s.file;
    }
    for (const char* file : {"000002.tga", "000004.tga"})
        EXPECT_EQ(folder_.read(std::string(kShots) + file), std::string("old ") + file);
    EXPECT_FALSE(folder_.exists(std::string(kShots) + "000008.tga"));
}

TEST_F(Screenshot, WithoutAUsablePatternNothingIsWrittenAndTheAnswerIsOne)
{
    // The number is the one argument a pattern gets. "%s" would take it for a pointer, a second
    // "%d" would have nothing to read, "%n" would write through it, and a pattern without a
    // conversion would give each picture the same name.
    const char* patterns[] = {nullptr, "", "%s.tga", "%d%d.tga", "%n", "shot.tga"};
    BitmapPtr bitmap = make_bitmap(2, 2, 24);
    for (const char* pattern : patterns) {
        setPattern(pattern);
        gScreenshotNumber = 5;
        // A screenshot skipped for lack of a pattern answers 1, as one that was written does; the
        // answer alone does not tell them apart.
        EXPECT_EQ(SYS_SaveScreenshot(bitmap.get()), 1) << (pattern ? pattern : "null");
        EXPECT_EQ(counter(), 0u);
        EXPECT_EQ(gScreenshotNumber, 5) << "the one-shot number waits for a screenshot that is taken";
        char name[kScreenshotNameSize];
        EXPECT_EQ(SYS_FormatScreenshotName(name, sizeof name, 1), 0);
    }
    EXPECT_FALSE(folder_.exists(".user-data"));
    EXPECT_FALSE(folder_.exists("shot.tga"));
    // No settings record: nothing either.
    SystemBase* saved = gSystemBase;
    // The checks up to the restore are EXPECTs, which do not leave the test, so the global cannot
    // stay null for the teardown.
    gSystemBase = nullptr;
    EXPECT_EQ(SYS_CapturePattern(), nullptr);
    EXPECT_EQ(SYS_SaveScreenshot(bitmap.get()), 1);
    gSystemBase = saved;
    EXPECT_FALSE(folder_.exists(".user-data"));
}

TEST_F(Screenshot, AFailedWriteAnswersZeroAndTheCounterStillMovesOn)
{
    // A plain file holds the name that the pattern needs as a folder, so the picture cannot be
    // created below it.
    folder_.write("blocker", "a file where the folder would go");
    setPattern("blocker/%d.tga");
    BitmapPtr bitmap = make_bitmap(2, 2, 24);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(SYS_SaveScreenshot(bitmap.get()), 0);
    // Both captures end before the checks, so that a failure message is printed and not swallowed.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The number is spent although no file came of it; the next screenshot would start from 2.
    EXPECT_EQ(counter(), 1u);
    EXPECT_EQ(folder_.read("blocker"), "a file where the folder would go");
    EXPECT_EQ(out, "File (maybe intentionally) not found\n");
    EXPECT_NE(err.find("cannot save"), std::string::npos) << err;
}

TEST_F(Screenshot, BitmapsATgaFileCannotHoldAreRefused)
{
    // Four planes without RBMF_CHUNKY: the pixels are not stored as whole values side by side.
    BitmapPtr planar(RBM_AllocBitmap(16, 2, 4, RBMF_OWNPALETTE));
    ASSERT_NE(planar, nullptr);
    EXPECT_EQ(D_SaveTGAScreenshot(planar.get(), "planar.tga"), 0);
    // The flags are those of a valid 24-bit bitmap, so the missing pixels are the one reason left
    // to refuse it.
    BitmapPtr empty(RBM_AllocBitmap(16, 2, 24, RBMF_CHUNKY | RBMF_24BIT | RBMF_NOPIXELS));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(D_SaveTGAScreenshot(empty.get(), "empty.tga"), 0);
    EXPECT_EQ(D_SaveTGAScreenshot(nullptr, "none.tga"), 0);
    // Refusal comes before the file is opened for writing: not even an empty one is left behind.
    EXPECT_FALSE(folder_.exists("planar.tga"));
    EXPECT_FALSE(folder_.exists("empty.tga"));
    EXPECT_FALSE(folder_.exists("none.tga"));
}

namespace {
// The screen on the memory (or fault-injecting) display device beside the screenshot fixture.
class ScreenScreenshot : public Screenshot {
protected:
    void SetUp() override
    {
        // The base comes first, for the settings; then the state that the display devices and
        // globals share between tests is cleared.
        Screenshot::SetUp();
        scripted_os_reset();
        memory_ddraw_reset();
        faulty_ddraw_reset();
        gMainWindow = 0;
        gDisplayDeviceIndex = -1;
        gD3DDriverIndex = -1;
    }
    void TearDown() override
    {
        // Close while gDDraw is still the device the screen was opened on, then put the memory
        // device back for the next test. A test that has closed its screen already gets here too.
        GUI_CloseScreen(1);
        gDDraw = &kMemoryDDraw;
        Screenshot::TearDown();
    }
    DisplayRecord* open(int16_t w, int16_t h, uint32_t flags)
    {
        // The depth is fixed at 16 bits. The result may be null, so tests assert it before use.
        gDisplay = GUI_OpenScreen(w, h, 16, flags | VIDEO_DOUBLE | VIDEO_ASKED40 | VIDEO_DIRECT3D);
        return gDisplay;
    }
};

uint16_t frame_pixel(int32_t x, int32_t y)
{
    // One step in x changes all three channels and one step in y changes red and blue, so a
    // shifted or swapped pixel shows. Pixel (1, 1) is 0x0841 + 0x1003 = 0x1844.
    return static_cast<uint16_t>((x * 0x0841 + y * 0x1003) & 0xffff);
}

// The 5-5-5 word of a 5-6-5 one.
uint16_t as_555(uint16_t p)
{
    // 0x1844 has red 3, green 2, blue 4. Shifted right once it is 0x0c22, whose masked red and
    // green with the old blue give 0x0c24.
    return static_cast<uint16_t>((p >> 1 & 0x7c00) | (p >> 1 & 0x03e0) | (p & 0x001f));
}
} // namespace

TEST_F(ScreenScreenshot, TheVisibleBitmapGivesTheFrameThatWasShown)
{
    const uint32_t modes[] = {0, VIDEO_WINDOWED};
    for (uint32_t mode : modes) {
        DisplayRecord* d = open(20, 6, mode);
        ASSERT_NE(d, nullptr);
        RBM* back = d->back;
        // An answer of 2 means the lock failed. Screen pixels can be reached only between lock and
        // unlock.
        ASSERT_NE(RBM_LockBitmaps(nullptr, back), 2);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const uint16_t p = frame_pixel(x, y);
                std::memcpy(RBM_Row(back, y) + 2 * x, &p, 2);
            }
        RBM_UnlockBitmaps(nullptr, back);
        // Before the present the screen still shows the black frame of the opening.
        ASSERT_EQ(D_SaveTGAScreenshot(d->visible, "before.tga"), 1);
        EXPECT_EQ(folder_.read("before.tga"), tga_header(0, 2, 0, 20, 6, 16) + std::string(20 * 6 * 2, '\0'));
        // Carries the back bitmap to the visible one; until then the drawing above is not on the
        // screen.
        GUI_RefreshScreen();
        ASSERT_EQ(SYS_SaveScreenshot(d->visible), 1);
        EXPECT_EQ(d->visible->pixels, nullptr) << "the screenshot unlocks what it locked";

        std::string rows;
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const uint16_t p = as_555(frame_pixel(x, y));
                rows += static_cast<char>(p & 0xff);
                rows += static_cast<char>(p >> 8);
            }
        // Both modes run in one test and share the counter, so the windowed picture is number 2.
        const std::string name = std::string(kShots) + (mode ? "000002.tga" : "000001.tga");
        EXPECT_EQ(folder_.read(name), tga_header(0, 2, 0, 20, 6, 16) + rows) << "mode " << mode;
        // The screen keeps its own pixels.
        ASSERT_NE(RBM_LockBitmaps(nullptr, d->visible), 2);
        uint16_t first;
        // Row 1, byte 2 is pixel (1, 1). It must still be 0x1844; a conversion done on the screen
        // itself would leave 0x0c24.
        std::memcpy(&first, RBM_Row(d->visible, 1) + 2, 2);
        RBM_UnlockBitmaps(nullptr, d->visible);
        EXPECT_EQ(first, frame_pixel(1, 1));
        GUI_CloseScreen(1);
    }
}

TEST_F(ScreenScreenshot, ABitmapThatDoesNotLockWritesNothing)
{
    // Must be set before the screen is opened, so that its bitmaps belong to the device that can
    // fail.
    gDDraw = &kFaultyDDraw;
    DisplayRecord* d = open(16, 4, 0);
    ASSERT_NE(d, nullptr);
    // One failure is lined up: it meets the screenshot's own lock, and the test's lock further
    // down succeeds.
    faulty_ddraw().lock = {DDERR_GENERIC};
    EXPECT_EQ(SYS_SaveScreenshot(d->visible), 0);
    // The failed attempt has used number 1, which is why the next picture is 000002.
    EXPECT_EQ(counter(), 1u);
    EXPECT_FALSE(folder_.exists(std::string(kShots) + "000001.tga"));
    // Locked by the caller, it stays locked.
    ASSERT_NE(RBM_LockBitmaps(nullptr, d->visible), 2);
    EXPECT_EQ(SYS_SaveScreenshot(d->visible), 1);
    // The screenshot undoes only a lock it took itself; releasing the caller's would leave the
    // caller with a null pixel pointer.
    EXPECT_NE(d->visible->pixels, nullptr);
    RBM_UnlockBitmaps(nullptr, d->visible);
    EXPECT_EQ(folder_.read(std::string(kShots) + "000002.tga").size(), 18u + 16 * 4 * 2);
}

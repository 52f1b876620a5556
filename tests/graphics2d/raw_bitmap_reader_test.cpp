/*
 * Builds small raw bitmap files byte by byte, writes them to a temporary folder and checks what
 * RBM_ReadBitmapFile makes of them. RecordSpec supplies the record, palette_block the palette and
 * pattern the pixels; read() stores the bytes and loads them with the given request flags, and
 * pixels_of() copies the loaded pixels into a string for comparison. The tests cover accepted
 * layouts, chained records, the match between request and stored flags, malformed input and
 * remapping to a screen's pens. A loaded bitmap is held by a BitmapPtr, which frees it at the end
 * of its scope.
 */
#include "graphics2d/raw_bitmap_reader.h"

#include <gtest/gtest.h>

#include "graphics2d/ilbm_reader.h"
#include "graphics2d/image_loader.h"
#include "graphics2d/stored_bitmap.h"
#include "system/memory.h"
#include "tests/graphics2d/stored_record_bytes.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/temp_folder.h"
#include "tools/images/picture.h"
#include "tools/images/stored_writer.h"

namespace {

// The step of 31 is odd, so 256 bytes in a row hold each byte value once and misplaced pixels show
// up. Seed 1 starts 1, 32, 63; different seeds tell two pixel blocks apart.
std::string pattern(uint64_t size, uint8_t seed)
{
    std::string out;
    for (uint64_t i = 0; i < size; ++i)
        out += static_cast<char>((i * 31 + seed) & 0xFF);
    return out;
}

// Overwrites the same pic.rbm on each call, so a loop can load case after case in one folder. The
// pointer is empty when the reader refuses the file.
BitmapPtr read(const TempFolder& folder, const std::string& bytes, uint32_t flags)
{
    folder.write("pic.rbm", bytes);
    return BitmapPtr(RBM_ReadBitmapFile("pic.rbm", flags));
}

// The explicit length matters: pixel data may hold zero bytes, which would end a C string early.
std::string pixels_of(const RBM* b)
{
    return std::string(reinterpret_cast<const char*>(b->pixels), RBM_PixelBytes(b));
}

} // namespace

TEST(RawBitmapReader, PaletteAndPixelsFollowTheRecord)
{
    TempFolder folder(true);
    // An 8-bit record with 256 colours: the palette at 108, 3088 bytes, the pixels at 108 + 3088.
    RecordSpec record = RecordSpec::Chunky(20, 3, 1);
    record.penCount = 256;
    const std::string pixels = pattern(record.pixelBytes(), 1);
    const std::string file = record.bytes() + palette_block(256) + pixels;
    // A palette block takes 12 bytes a pen plus 16: 256 * 12 + 16 = 3088.
    ASSERT_EQ(file.size(), 108u + 3088u + record.pixelBytes());
    BitmapPtr b = read(folder, file, RBMF_CHUNKY | RBMF_OWNPALETTE);
    ASSERT_TRUE(b);
    EXPECT_EQ(pixels_of(b.get()), pixels);
    EXPECT_EQ(b->penCount, 256);
    EXPECT_EQ(b->paletteSize, 3088);
    // Pen n of the test palette is (n, 2n, 3n), each byte repeated over 32 bits, so the green of
    // pen 7 is 14, stored as 0x0E0E0E0E.
    EXPECT_EQ(RBM_PaletteEntry(b->palette, 7)[1], 14u * 0x01010101u);
    EXPECT_TRUE(b->flags & RBMF_FILEBLOCK);
    EXPECT_EQ(b->blockSize, static_cast<int32_t>(file.size()));
    EXPECT_STREQ(b->name, "pic.rbm");
}

TEST(RawBitmapReader, RoundTripsThroughTheWriter)
{
    TempFolder folder(true);
    // Width 21 is no multiple of 8 or 16, so planar rows need padding and a wrong row step would
    // shift the pixels. The three colours fit the four pens of two planes.
    images::Picture picture
        = images::ParsePicture("size 21 5\ncolour a 102030\ncolour b ffeedd\ncolour c 00ff00\n"
                               "checker 0 0 21 5 2 a b\nrect 3 1 4 2 c\n");
    struct Case {
        const char* what;
        // A plain function pointer; the lambdas below capture nothing and even out the differing
        // argument lists of the two makers.
        RBM* (*make)(const images::Picture&);
        uint32_t flags;
    };
    const Case cases[] = {
        {"8-bit", [](const images::Picture& p) { return images::MakePenBitmap(p, false, 8); },
            RBMF_CHUNKY | RBMF_OWNPALETTE},
        {"planar 2", [](const images::Picture& p) { return images::MakePenBitmap(p, true, 2); },
            RBMF_OWNPALETTE},
        {"interleaved 2",
            [](const images::Picture& p) { return images::MakePenBitmap(p, true, 2, RBMF_INTERLEAVED); },
            RBMF_OWNPALETTE | RBMF_INTERLEAVED},
        {"16-bit", [](const images::Picture& p) { return images::MakeTrueColourBitmap(p, 16); },
            RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_16BIT},
        {"24-bit", [](const images::Picture& p) { return images::MakeTrueColourBitmap(p, 24); },
            RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_24BIT},
        {"32-bit", [](const images::Picture& p) { return images::MakeTrueColourBitmap(p, 32); },
            RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_32BIT},
        {"view", [](const images::Picture& p) { return images::MakeTrueColourBitmap(p, 16, RBMF_VIEW); },
            RBMF_CHUNKY | RBMF_VIEW | RBMF_16BIT},
    };
    for (const Case& c : cases) {
        BitmapPtr source(c.make(picture));
        ASSERT_TRUE(source) << c.what;
        BitmapPtr b = read(folder, images::WriteRawBitmap(source.get()), c.flags);
        ASSERT_TRUE(b) << c.what;
        EXPECT_EQ(b->width, source->width) << c.what;
        EXPECT_EQ(b->depth, source->depth) << c.what;
        EXPECT_EQ(b->rowStep, source->rowStep) << c.what;
        EXPECT_EQ(b->planeOffset, source->planeOffset) << c.what;
        EXPECT_EQ(pixels_of(b.get()), pixels_of(source.get())) << c.what;
        // Views are left out, and so are depths above 8, whose pixels hold colours instead of
        // pens.
        if (!RBM_IsView(b.get()) && source->depth <= 8) {
            EXPECT_EQ(RBM_PaletteCount(b->palette), 3u) << c.what;
            // Pens follow the order of the colour lines: b is pen 1, and its red ff becomes
            // 0xFFFFFFFF.
            EXPECT_EQ(RBM_PaletteEntry(b->palette, 1)[0], 0xFFFFFFFFu) << c.what;
        }
    }
}

TEST(RawBitmapReader, ViewPixelsFollowItsShortRecord)
{
    TempFolder folder(true);
    RecordSpec record = RecordSpec::Chunky(16, 2, 2);
    record.flags = RBMF_CHUNKY | RBMF_VIEW | RBMF_16BIT;
    // A view's record ends at 52 instead of 108, and the pixels follow it with no palette between.
    record.pixels = 52;
    // 16-bit pixels are stored low byte first.
    std::string pixels(record.pixelBytes(), '\0');
    pixels[0] = 0x34;
    pixels[1] = 0x12;
    BitmapPtr b = read(folder, record.bytes() + pixels, RBMF_CHUNKY | RBMF_VIEW | RBMF_16BIT);
    ASSERT_TRUE(b);
    EXPECT_TRUE(RBM_IsView(b.get()));
    uint16_t first;
    std::memcpy(&first, b->pixels, 2);
    EXPECT_EQ(first, 0x1234);
}

TEST(RawBitmapReader, TwoRecordsShareOneBlockFreedOnce)
{
    TempFolder folder(true);
    RecordSpec a = RecordSpec::Chunky(16, 2, 1);
    // A non-zero next announces another record straight after this one's pixels.
    a.next = 1;
    RecordSpec b = RecordSpec::Chunky(32, 3, 1);
    const std::string pa = pattern(a.pixelBytes(), 3), pb = pattern(b.pixelBytes(), 9);
    const std::string file = a.bytes() + palette_block(4) + pa + b.bytes() + palette_block(2) + pb;
    SYS_FlushMemCaches(); // cached blocks still count as held
    const uint64_t before = gAllocatedBytes;
    {
        // The inner scope frees the chain before the held bytes are compared.
        BitmapPtr first = read(folder, file, RBMF_CHUNKY | RBMF_OWNPALETTE);
        ASSERT_TRUE(first);
        ASSERT_NE(first->next, nullptr);
        EXPECT_TRUE(first->flags & RBMF_CHAIN);
        EXPECT_TRUE(first->next->flags & RBMF_SUBIMAGE);
        EXPECT_TRUE(first->next->flags & RBMF_FILEBLOCK);
        // The first bitmap carries the size of the shared block and the second reports 0, so the
        // block is given back once.
        EXPECT_EQ(first->next->blockSize, 0);
        EXPECT_EQ(first->next->width, 32);
        EXPECT_EQ(pixels_of(first.get()), pa);
        // In the file 148 bytes separate the two pixel blocks, a record of 108 and a two-pen
        // palette of 40. Once loaded, the second block starts right after the 32 bytes of the
        // first.
        EXPECT_EQ(pixels_of(first->next), pb);
        EXPECT_EQ(RBM_PaletteCount(first->next->palette), 2u);
        // The pixels of both records lie one after another in the block the first owns.
        EXPECT_EQ(first->next->pixels, first->pixels + pa.size());
    }
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, before);
}

TEST(RawBitmapReader, FontSheetIsOnePlaneWithTwoPens)
{
    TempFolder folder(true);
    RecordSpec sheet;
    sheet.width = 24;
    sheet.height = 3;
    sheet.depth = 1;
    sheet.penCount = 2;
    sheet.flags = RBMF_OWNPALETTE;
    // 24 pixels at one bit take 3 bytes, rounded up to 4 for whole 16-bit words; three rows make
    // the plane's 12 bytes.
    sheet.rowBytes = sheet.rowStep = 4;
    sheet.planeSize = 12;
    sheet.planeOffset = 12;
    const std::string pixels = pattern(12, 5);
    const std::string file = sheet.bytes() + palette_block(2) + pixels;
    ASSERT_EQ(file.size(), 148u + 12u);
    BitmapPtr b = read(folder, file, RBMF_OWNPALETTE);
    ASSERT_TRUE(b);
    EXPECT_EQ(pixels_of(b.get()), pixels);
    // With a single plane the mask is that plane itself, not memory of its own.
    EXPECT_EQ(b->mask, b->pixels);
}

TEST(RawBitmapReader, RequestMustAgreeWithTheStoredFlags)
{
    TempFolder folder(true);
    RecordSpec record = RecordSpec::Chunky(16, 2, 2);
    const std::string file = record.bytes() + pattern(record.pixelBytes(), 0);
    struct Case {
        uint32_t flags;
        bool loads;
    };
    const Case cases[] = {
        {RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_16BIT, true},
        // 16-bit pixels asked for as 8-bit.
        {RBMF_CHUNKY | RBMF_OWNPALETTE, false},
        {RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_24BIT, false},
        // Keeping the file's layout takes its depth.
        {RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_24BIT | RBMF_KEEPLAYOUT, true},
        {RBMF_OWNPALETTE | RBMF_16BIT, false},
        {RBMF_CHUNKY | RBMF_16BIT, false},
        {RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_16BIT | RBMF_VIEW, false},
        {RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_16BIT | RBMF_INTERLEAVED, false},
        {RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_16BIT | RBMF_SUBIMAGE, false},
    };
    for (const Case& c : cases) {
        // Set to a value the file does not hold, so the check below proves that the reader stored
        // the record's flags.
        gLoadedBitmapFlags = -1;
        BitmapPtr b = read(folder, file, c.flags);
        EXPECT_EQ(b != nullptr, c.loads) << std::hex << c.flags;
        if (b && (c.flags & RBMF_KEEPLAYOUT)) {
            EXPECT_EQ(gLoadedBitmapFlags, static_cast<int32_t>(record.flags));
            // The 24-bit request is overruled and the bitmap keeps the file's 16-bit flag.
            EXPECT_EQ(b->flags & RBMF_DEPTHFLAGS, RBMF_16BIT);
        }
    }
}

TEST(RawBitmapReader, MalformedRecordsAnswerNull)
{
    TempFolder folder(true);
    const RecordSpec good = RecordSpec::Chunky(16, 2, 1);
    const std::string pixels = pattern(good.pixelBytes(), 0);
    auto file = [&](const RecordSpec& r, const std::string& palette, const std::string& rest) {
        return r.bytes() + palette + rest;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    // Applies one change to a fresh copy of the good record, so the cases do not build on each
    // other. Where a change would upset a dependent field, the case adjusts that too.
    auto with = [&](const char* what, void (*change)(RecordSpec&)) {
        RecordSpec r = good;
        change(r);
        cases.push_back({what, file(r, palette_block(4), pixels)});
    };
    with("plane size", [](RecordSpec& r) { r.planeSize = 5; });
    with("width 0", [](RecordSpec& r) {
        r.width = 0;
        r.planeSize = 0;
    });
    with("width 5000", [](RecordSpec& r) {
        r.width = 5000;
        // 5000 pixels round up to 313 groups of 16, giving 5008 bytes a row and a plane size of
        // 313 words of 2 bytes over 2 rows. These fields agree with the width.
        r.rowBytes = r.rowStep = r.planeOffset = 313 * 16;
        r.planeSize = 313 * 2 * 2;
    });
    with("negative height", [](RecordSpec& r) {
        r.height = -2;
        // Two bytes a row times -2 rows, so the plane size still matches the height.
        r.planeSize = -4;
    });
    with("bytes per pixel 5", [](RecordSpec& r) { r.bytesPerPixel = 5; });
    with("depth not 8 x bytes", [](RecordSpec& r) { r.depth = 12; });
    with("row bytes", [](RecordSpec& r) { r.rowBytes = 8; });
    with("row step", [](RecordSpec& r) { r.rowStep = 32767; });
    with("plane offset", [](RecordSpec& r) { r.planeOffset = 0; });
    with("depth flag of another format", [](RecordSpec& r) { r.flags |= RBMF_24BIT; });
    with("offset inside the record", [](RecordSpec& r) { r.pixels = 20; });
    // Just below the largest int32_t: adding the 32 pixel bytes in signed 32-bit arithmetic would
    // overflow, so the bounds check has to hold for such offsets.
    with("offset past the file", [](RecordSpec& r) { r.pixels = 0x7FFFFFF0; });
    with("planar depth 9", [](RecordSpec& r) {
        r.flags = RBMF_OWNPALETTE;
        r.depth = 9;
        // A valid planar row for 16 pixels, with the planes one after another, which leaves the
        // depth of 9 as the odd value.
        r.rowBytes = r.rowStep = 2;
        r.planeOffset = r.planeSize;
    });
    cases.push_back({"palette count above 256", file(good, palette_block(300), pixels)});
    // Only 30 of the 64 bytes of a four-pen palette are there.
    cases.push_back({"palette past the file", file(good, palette_block(4).substr(0, 30), "")});
    cases.push_back(
        {"pixels past the file", file(good, palette_block(4), pixels.substr(0, pixels.size() - 1))});
    // 60 bytes are more than a view's record but fewer than the 108 this one needs.
    cases.push_back({"record cut short", good.bytes().substr(0, 60)});
    cases.push_back({"empty", ""});
    for (const Case& c : cases)
        EXPECT_FALSE(read(folder, c.bytes, RBMF_CHUNKY | RBMF_OWNPALETTE)) << c.what;
}

TEST(RawBitmapReaderDeathTest, ChainPastTheEndEndsTheProgram)
{
    TempFolder folder(true);
    RecordSpec record = RecordSpec::Chunky(16, 2, 1);
    // Promises a second record although the file ends after the first one's pixels. This ends the
    // program instead of answering null, so EXPECT_EXIT runs the call in a child process.
    record.next = 1;
    folder.write("chain.rbm", record.bytes() + palette_block(2) + pattern(record.pixelBytes(), 0));
    EXPECT_EXIT(
        RBM_ReadBitmapFile("chain.rbm", RBMF_CHUNKY | RBMF_OWNPALETTE), testing::ExitedWithCode(18), "");
}

TEST(RawBitmapReader, RemapRewritesPensForTheScreen)
{
    TempFolder folder(true);
    TestScreen screen = TestScreen::Rgb565();
    RBM* visible = screen.visible();
    // The upper half of the first word is the pen count, lowered to 3 so that the search sees just
    // black, green and red; the kind bits in the lower half are kept.
    visible->palette[0] = (3u << 16) | (visible->palette[0] & 0xFFFF);
    RBM_PaletteEntry(visible->palette, 1)[1] = 0xFFFFFFFF; // green
    RBM_PaletteEntry(visible->palette, 2)[0] = 0xFFFFFFFF; // red
    RecordSpec record = RecordSpec::Chunky(16, 1, 1);
    // Picture pens 1 (1, 2, 3) and 2 (2, 4, 6) are nearest to green; black, pen 0, is never a candidate.
    std::string pixels(record.pixelBytes(), '\0');
    pixels[0] = 1;
    pixels[1] = 2;
    BitmapPtr b = read(
        folder, record.bytes() + palette_block(3) + pixels, RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_REMAP);
    ASSERT_TRUE(b);
    // By squared distance (1, 2, 3) is 64019 from green and 64529 from red; (2, 4, 6) is 63041 and
    // 64061. Both therefore become screen pen 1.
    EXPECT_EQ(b->pixels[0], 1);
    EXPECT_EQ(b->pixels[1], 1);
    EXPECT_EQ(b->pixels[2], 0);
    // The screen's kind bits are back.
    EXPECT_EQ(visible->palette[0] & 0xFFFF, 3u);
}

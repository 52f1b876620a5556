/*
 * Checks the ILBM reader by writing small IFF files into a temporary folder, reading them back by
 * name and comparing the bitmap's layout, palette and pens with values known beforehand. Ordinary
 * pictures go through the ILBM writer, while headers and bodies that must be odd or broken are
 * laid out chunk by chunk by hand. Reads share the global gIffImageNumber, so their order matters
 * where a list is read. The last two tests call the chunk search and the plane conversion directly
 * on literal bytes.
 */
#include "graphics2d/ilbm_reader.h"

#include <gtest/gtest.h>

#include "graphics2d/bitmap.h"
#include "system/file.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/raw_bytes.h"
#include "tests/support/temp_folder.h"
#include "tools/images/ilbm_writer.h"
#include "tools/images/picture.h"

namespace {

using images::Picture;

// A picture whose pen at (x, y) is (x + 3y) mod colours, with a palette of distinct colours.
Picture pen_picture(int32_t width, int32_t height, int32_t colours)
{
    Picture p;
    p.width = width;
    p.height = height;
    // Green is 255 - i, which alone keeps up to 256 colours apart once red wraps: at i = 37 red
    // would be 259 and is stored as 3.
    for (int32_t i = 0; i < colours; ++i)
        p.palette.push_back(
            {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Moving on by 3 pens a row makes neighbouring rows differ for the colour counts used
            // here, so mixed-up rows are noticed: with 32 colours (2, 0) has pen 2 and (2, 1) has
            // pen 5.
            const uint8_t pen = static_cast<uint8_t>((x + 3 * y) % colours);
            p.pens.push_back(pen);
            p.pixels.push_back(p.palette[pen]);
        }
    return p;
}

// A true-colour picture whose pens are all 0, so that only the pixels carry the image. Each
// channel follows its own formula, which makes swapped channels show: the pixel at (1, 0) is red
// 14, green 2, blue 0x5A.
Picture colour_picture(int32_t width, int32_t height)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.palette.push_back({0, 0, 0});
    p.trueColour = true;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            p.pens.push_back(0);
            p.pixels.push_back({static_cast<uint8_t>(x * 13 + 1), static_cast<uint8_t>(y * 29 + 2),
                static_cast<uint8_t>((x * y) ^ 0x5A)});
        }
    return p;
}

// Collects the pen of one pixel from a planar bitmap, plane k giving bit k. The leftmost pixel is
// the top bit of its byte, so x = 10 is read from byte 1 with the mask 0x20. The result is one
// byte, which limits this to 8 planes.
uint8_t planar_pen(const RBM* b, int32_t x, int32_t y)
{
    uint8_t pen = 0;
    for (int32_t k = 0; k < b->depth; ++k)
        if (RBM_Row(b, y)[k * b->planeOffset + x / 8] & (0x80 >> (x % 8)))
            pen |= static_cast<uint8_t>(1 << k);
    return pen;
}

// A FORM with a BMHD of the given fields, a CMAP of `colours` colours and the BODY bytes as given.
std::string form(uint16_t w, uint16_t h, uint8_t planes, uint8_t compression, const std::string& body,
    int colours = 2, uint8_t masking = 0)
{
    // These fields add up to 20 bytes, the length written in front of them below; a field added or
    // widened here needs that number changed too.
    RawBytes bmhd;
    bmhd.be16(w)
        .be16(h)
        .be16(0)
        .be16(0)
        .u8(planes)
        .u8(masking)
        .u8(compression)
        .u8(0)
        .be16(0)
        .u8(1)
        .u8(1)
        .be16(w)
        .be16(h);
    RawBytes inner;
    inner.text("ILBM").text("BMHD").be32(20).text(bmhd.str());
    // With 0 colours the CMAP chunk is left out altogether rather than written with length 0.
    if (colours > 0) {
        inner.text("CMAP").be32(static_cast<uint32_t>(colours * 3));
        for (int i = 0; i < colours; ++i)
            inner.u8(static_cast<uint8_t>(i * 40))
                .u8(static_cast<uint8_t>(i * 40))
                .u8(static_cast<uint8_t>(i * 40));
        // IFF chunks start at even offsets, so an odd colour map gets a pad byte that its length
        // does not count: 3 colours give length 9 and 10 bytes.
        if ((colours * 3) % 2)
            inner.u8(0);
    }
    inner.text("BODY").be32(static_cast<uint32_t>(body.size())).text(body);
    RawBytes file;
    // The FORM length covers everything after itself, from the ILBM tag on, pad byte included.
    file.text("FORM").be32(static_cast<uint32_t>(inner.size())).text(inner.str());
    return file.str();
}

BitmapPtr read(
    const TempFolder& folder, const std::string& bytes, uint32_t flags, const char* name = "pic.iff")
{
    // Writing under the same name again replaces the previous file, which lets a loop of cases use
    // one folder. The reader gets the bare name, and the bitmap's own name is later compared with
    // it.
    folder.write(name, bytes);
    return BitmapPtr(RBM_ReadBitmapFile(name, flags));
}

} // namespace

// Reads one 20-pixel-wide picture in chunky, planar and interleaved form. The width is rounded up
// to 32 pixels, which makes 32 bytes a chunky row and 4 bytes a plane row. Interleaved rows hold
// all 5 planes, so the step from row to row is 20 while the planes lie only 4 bytes apart.
TEST(IlbmReader, PlanesBecomePensInEveryLayout)
{
    TempFolder folder(true);
    const Picture picture = pen_picture(20, 3, 32);
    struct Case {
        uint32_t flags;
        bool compress;
        int16_t rowBytes, rowStep;
        int32_t planeOffset;
    };
    const Case cases[] = {
        // 8-bit chunky: rows of the width rounded to 16, one byte a pixel.
        {RBMF_CHUNKY, true, 32, 32, 32},
        {RBMF_CHUNKY, false, 32, 32, 32},
        // Planar: 5 planes of 4 bytes a row, one plane after the other.
        {0, true, 4, 4, 4 * 3},
        {RBMF_INTERLEAVED, false, 4, 20, 4},
    };
    for (const Case& c : cases) {
        images::IlbmOptions options;
        options.compress = c.compress;
        BitmapPtr b = read(folder, images::WriteIlbm(picture, 5, options), c.flags);
        ASSERT_TRUE(b) << std::hex << c.flags;
        EXPECT_EQ(b->width, 20);
        EXPECT_EQ(b->height, 3);
        EXPECT_EQ(b->penCount, 32);
        EXPECT_EQ(b->rowBytes, c.rowBytes);
        EXPECT_EQ(b->rowStep, c.rowStep);
        EXPECT_EQ(b->planeOffset, c.planeOffset);
        EXPECT_TRUE(b->flags & RBMF_OWNPALETTE);
        EXPECT_STREQ(b->name, "pic.iff");
        EXPECT_EQ(RBM_PaletteCount(b->palette), 32u);
        // Palette entries hold each channel as 32 bits with the file's byte repeated four times:
        // red of pen 5 is 5 * 7 = 35, or 0x23232323.
        EXPECT_EQ(RBM_PaletteEntry(b->palette, 5)[0], 35u * 0x01010101u);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const uint8_t want = picture.pens[static_cast<size_t>(y) * 20 + x];
                const uint8_t got
                    = (c.flags & RBMF_CHUNKY) ? RBM_Row(b.get(), y)[x] : planar_pen(b.get(), x, y);
                ASSERT_EQ(got, want) << x << "," << y << " flags " << c.flags;
            }
    }
}

// Reads the same 24-plane file at three depths. The 18 pixels of a row are rounded up to 32, so a
// row takes 128, 96 or 64 bytes.
TEST(IlbmReader, TwentyFourPlanesBecomeTrueColour)
{
    TempFolder folder(true);
    const Picture picture = colour_picture(18, 4);
    const std::string file = images::WriteIlbm(picture, 24);
    struct Case {
        uint32_t flags;
        int16_t depth, bytesPerPixel, rowBytes;
    };
    const Case cases[] = {
        {RBMF_CHUNKY | RBMF_32BIT, 32, 4, 2 * 16 * 4},
        {RBMF_CHUNKY | RBMF_24BIT, 24, 3, 2 * 16 * 3},
        {RBMF_CHUNKY | RBMF_16BIT, 16, 2, 2 * 16 * 2},
    };
    for (const Case& c : cases) {
        BitmapPtr b = read(folder, file, c.flags | RBMF_KEEPLAYOUT);
        ASSERT_TRUE(b) << std::hex << c.flags;
        EXPECT_EQ(b->depth, c.depth);
        EXPECT_EQ(b->bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(b->rowBytes, c.rowBytes);
        EXPECT_EQ(b->rowStep, c.rowBytes);
        EXPECT_EQ(b->penCount, 0);
        // Room for 256 pens of 12 bytes plus 16 more, although the bitmap has no pens of its own.
        EXPECT_EQ(b->paletteSize, 3088);
        EXPECT_EQ(b->palette[0], (c.depth == 16) ? 3u : 5u);
        // Comparing the masked value with both flags demands that both are set; a plain truth test
        // would pass with one of them.
        EXPECT_EQ(b->flags & (RBMF_OWNPALETTE | RBMF_CHUNKY), RBMF_OWNPALETTE | RBMF_CHUNKY);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 18; ++x) {
                const images::Rgb want = picture.pixels[static_cast<size_t>(y) * 18 + x];
                const uint8_t* p = RBM_Row(b.get(), y) + x * b->bytesPerPixel;
                if (c.depth == 16) {
                    const uint16_t value = static_cast<uint16_t>(p[0] | p[1] << 8);
                    // Red takes 5 bits, green 6 and blue 5, stored low byte first. The pixel at
                    // (1, 0), red 14, green 2, blue 90, becomes 1 << 11 | 0 << 5 | 11 = 0x080B.
                    ASSERT_EQ(value, (want.r >> 3) << 11 | (want.g >> 2) << 5 | (want.b >> 3))
                        << x << "," << y;
                } else {
                    // In memory the order is blue, green, red. The fourth byte of a 32-bit pixel
                    // is not compared.
                    ASSERT_EQ(p[0], want.b) << x << "," << y;
                    ASSERT_EQ(p[1], want.g);
                    ASSERT_EQ(p[2], want.r);
                }
            }
    }
}

TEST(IlbmReader, ListChainsItsImages)
{
    TempFolder folder(true);
    const std::string file = images::WriteIlbmList({images::WriteIlbm(pen_picture(8, 2, 4), 2),
        images::WriteIlbm(pen_picture(16, 3, 8), 3), images::WriteIlbm(pen_picture(5, 5, 2), 1)});
    BitmapPtr b = read(folder, file, RBMF_CHUNKY | RBMF_OWNPALETTE);
    ASSERT_TRUE(b);
    // The head of the list carries only the chain flag; the images behind it carry the subimage
    // flag as well.
    EXPECT_TRUE(b->flags & RBMF_CHAIN);
    EXPECT_FALSE(b->flags & RBMF_SUBIMAGE);
    ASSERT_NE(b->next, nullptr);
    ASSERT_NE(b->next->next, nullptr);
    EXPECT_EQ(b->next->next->next, nullptr);
    const int16_t widths[3] = {8, 16, 5};
    int i = 0;
    for (const RBM* image = b.get(); image; image = image->next, ++i) {
        EXPECT_EQ(image->width, widths[i]);
        if (i > 0) {
            EXPECT_TRUE(image->flags & RBMF_SUBIMAGE);
            EXPECT_TRUE(image->flags & RBMF_CHAIN);
        }
    }
    // Row 2 of the second picture, which has 8 colours: (1 + 6) % 8 is pen 7.
    EXPECT_EQ(RBM_Row(b->next, 2)[1], (1 + 3 * 2) % 8);
    // After the whole list has been read, the global holds the number of images read.
    EXPECT_EQ(gIffImageNumber, 3);
    // Each image alone, by its number.
    gIffImageNumber = 1;
    // Numbers count from 0, so 1 picks the picture 16 pixels wide, and it comes back without a
    // chain.
    BitmapPtr second(RBM_ReadBitmapFile("pic.iff", RBMF_CHUNKY | RBMF_SUBIMAGE));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width, 16);
    EXPECT_EQ(second->next, nullptr);
}

// Covers the packing rules where runs and rows do not line up. A control byte n up to 127 copies n
// + 1 bytes, one above 128 repeats the next byte 257 - n times: 0xFD, 0xC3 gives four bytes of
// 0xC3, filling both rows.
TEST(IlbmReader, ByteRun1EdgeCases)
{
    TempFolder folder(true);
    struct Case {
        const char* what;
        uint8_t compression;
        // Bodies get an explicit length because some contain zero bytes, at which a string built
        // from a plain literal would end.
        std::string body;
        std::string row0, row1; // 2 bytes each: a 16 x 2 picture with one plane
    };
    const Case cases[] = {
        {"128 does nothing", 1, std::string("\x80\x01\xAA\x55\x80\xFF\x0F", 7), "\xAA\x55", "\x0F\x0F"},
        // A run that crosses the end of its row carries into the next row.
        {"run across rows", 1, std::string("\xFD\xC3", 2), "\xC3\xC3", "\xC3\xC3"},
        {"literal across rows", 1, std::string("\x02\x01\x02\x03\x00\x04", 6), "\x01\x02", "\x03\x04"},
        // Packed data that end leave zeros; plain data past the end read as 0xFF.
        {"short packed body", 1, std::string("\x00\x11", 2), std::string("\x11\x00", 2),
            std::string(2, '\0')},
        {"short plain body", 0, std::string("\x22", 1), "\x22\xFF", "\xFF\xFF"},
    };
    for (const Case& c : cases) {
        // Without the chunky flag a single plane stays as it is, so the two bytes of a row are the
        // unpacked data itself.
        BitmapPtr b = read(folder, form(16, 2, 1, c.compression, c.body), RBMF_OWNPALETTE);
        ASSERT_TRUE(b) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(RBM_Row(b.get(), 0)), 2), c.row0) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(RBM_Row(b.get(), 1)), 2), c.row1) << c.what;
    }
}

TEST(IlbmReader, MaskPlaneRowsAreSkipped)
{
    TempFolder folder(true);
    const Picture picture = pen_picture(16, 4, 4);
    images::IlbmOptions options;
    // The file then has a mask row after the two plane rows of each line. If it were not skipped,
    // it would be taken for plane 0 of the next line and the pens would be wrong from row 1 on.
    options.masking = 1;
    BitmapPtr b = read(folder, images::WriteIlbm(picture, 2, options), RBMF_CHUNKY);
    ASSERT_TRUE(b);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(RBM_Row(b.get(), y)[x], picture.pens[static_cast<size_t>(y) * 16 + x]);
}

TEST(IlbmReader, BadFilesAnswerNull)
{
    TempFolder folder(true);
    // A body of the wrong size is not what makes these reads fail, since plain data past the end
    // read as 0xFF; the header field or flag named in each case is.
    const std::string body(64, '\0');
    std::string no_body = form(16, 2, 1, 0, body);
    // The new tag is as long as the old one, so the lengths stay right and only the name of the
    // chunk is missing.
    no_body.replace(no_body.find("BODY"), 4, "XXXX");
    struct Case {
        const char* what;
        std::string file;
        uint32_t flags;
    };
    // The flag cases go together: 24 planes need both the chunky flag and a depth flag, so either
    // one alone gives null, and a picture made of pens gives null when a depth flag is asked for.
    const Case cases[] = {
        {"no BMHD", RawBytes().text("FORM").be32(8).text("ILBMBODY").str(), RBMF_CHUNKY},
        {"no CMAP", form(16, 2, 1, 0, body, 0), RBMF_CHUNKY},
        {"compression 2", form(16, 2, 1, 2, body), RBMF_CHUNKY},
        {"planes 0", form(16, 2, 0, 0, body), RBMF_CHUNKY},
        {"planes 9", form(16, 2, 9, 0, body), RBMF_CHUNKY | RBMF_16BIT},
        {"planes 25", form(16, 2, 25, 0, body), RBMF_CHUNKY | RBMF_32BIT},
        {"width 0", form(0, 2, 1, 0, body), RBMF_CHUNKY},
        {"height 0", form(16, 0, 1, 0, body), RBMF_CHUNKY},
        {"width 5000", form(5000, 2, 1, 0, body), RBMF_CHUNKY},
        {"height 65535", form(16, 65535, 1, 0, body), RBMF_CHUNKY},
        {"24 planes without a depth flag", form(16, 2, 24, 0, body, 0), RBMF_CHUNKY},
        {"24 planes as planes", form(16, 2, 24, 0, body, 0), RBMF_32BIT},
        {"pens with a depth flag", form(16, 2, 4, 0, body, 16), RBMF_CHUNKY | RBMF_16BIT},
        {"no BODY", no_body, RBMF_CHUNKY},
        {"empty", "FORM", RBMF_CHUNKY},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(read(folder, c.file, c.flags)) << c.what;
    EXPECT_FALSE(RBM_ReadBitmapFile("missing.iff", RBMF_CHUNKY));
}

TEST(IlbmReader, LongColourMapKeepsTheFirst256)
{
    TempFolder folder(true);
    // Each of the 8 planes is the two bytes 0x01, 0x01, so pixels 7 and 15 have every bit set and
    // become pen 255, while the others are pen 0.
    std::string file = form(16, 1, 8, 0, std::string(16, '\x01'), 300);
    BitmapPtr b = read(folder, file, RBMF_CHUNKY);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->penCount, 256);
    // The map's bytes wrap as they are written: 255 * 40 = 10200, which leaves 216 in a byte.
    EXPECT_EQ(RBM_PaletteEntry(b->palette, 255)[0], static_cast<uint8_t>(255 * 40) * 0x01010101u);
    EXPECT_EQ(RBM_Row(b.get(), 0)[7], 255);
    EXPECT_EQ(RBM_Row(b.get(), 0)[0], 0);
}

TEST(IlbmReader, SmallColourMapStillCoversEveryPen)
{
    TempFolder folder(true);
    // Three planes but two colours: pens 2..7 have room in the block and read as black.
    BitmapPtr b = read(folder, form(16, 1, 3, 0, std::string("\xFF\xFF\xFF\xFF\xFF\xFF", 6), 2), RBMF_CHUNKY);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->penCount, 2);
    // The room follows the planes, not the colour map: three planes allow 8 pens of 12 bytes, plus
    // 16, which is 112.
    EXPECT_EQ(b->paletteSize, 8 * 12 + 16);
    EXPECT_EQ(RBM_Row(b.get(), 0)[0], 7);
}

TEST(IlbmReader, RemapSharesTheScreenPalette)
{
    TempFolder folder(true);
    TestScreen screen = TestScreen::Rgb565();
    RBM* visible = screen.visible();
    // The screen has black at 0, pure red at 1 and blue at 2.
    visible->palette[0] = (3u << 16) | (visible->palette[0] & 0xFFFF);
    RBM_PaletteEntry(visible->palette, 1)[0] = 0xFFFFFFFF;
    RBM_PaletteEntry(visible->palette, 2)[2] = 0xFFFFFFFF;
    Picture picture;
    picture.width = 16;
    picture.height = 1;
    // Blue and red stand at pens 1 and 2, the reverse of the screen, and are slightly off its pure
    // colours. Remapping must therefore search by nearness and turn pens 0, 1, 2, 1 into 0, 2, 1,
    // 2.
    picture.palette = {{0, 0, 0}, {0, 0, 250}, {240, 0, 0}};
    picture.pens = {0, 1, 2, 1};
    picture.pens.resize(16, 0);
    picture.pixels.resize(16);
    BitmapPtr b = read(folder, images::WriteIlbm(picture, 2), RBMF_CHUNKY | RBMF_REMAP | RBMF_PENS16);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->palette, visible->palette);
    EXPECT_EQ(b->penTable, visible->penTable);
    // The palette belongs to the screen, so the bitmap counts no palette bytes of its own.
    EXPECT_EQ(b->paletteSize, 0);
    const uint8_t want[4] = {0, 2, 1, 2};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(RBM_Row(b.get(), 0)[x], want[x]) << x;
}

TEST(IlbmReaderDeathTest, ImageNumberOutOfStepEndsTheProgram)
{
    TempFolder folder(true);
    folder.write("list.iff",
        images::WriteIlbmList(
            {images::WriteIlbm(pen_picture(8, 2, 4), 2), images::WriteIlbm(pen_picture(8, 2, 4), 2)}));
    // The statement runs in a child process, so the changed image number and the exit do not reach
    // the other tests. The list has two images, which leaves 5 out of step with it.
    EXPECT_EXIT(
        {
            BitmapPtr first(RBM_ReadBitmapFile("list.iff", RBMF_CHUNKY));
            gIffImageNumber = 5;
            RBM_ReadBitmapFile("list.iff", RBMF_CHUNKY | RBMF_SUBIMAGE);
        },
        testing::ExitedWithCode(18), "");
}

TEST(IlbmReader, FindsChunksWhereverTheirTagsAre)
{
    TempFolder folder(true);
    // "BMBMHD" holds the tag after a false start; the chunk length follows it.
    folder.write("tags.bin", RawBytes().text("xxBMBMHD").be32(0x1234).text("BODY").be32(7).str());
    FileHandle* file = SYS_OpenFile("tags.bin", "rb");
    ASSERT_NE(file, nullptr);
    auto* reader = new IffReader();
    reader->file = file;
    // The search must let the second B begin a new match after BMB fails, otherwise this tag is
    // missed.
    EXPECT_EQ(RBM_FindIffChunk("BMHD", reader, 1, 0), 0x1234u);
    // BODY follows the first length directly, although that length claims 0x1234 bytes: the search
    // goes by tags and does not jump over chunk contents.
    EXPECT_EQ(RBM_FindIffChunk("BODY", reader, 0, 0), 7u);
    // A tag that is not there gives 0.
    EXPECT_EQ(RBM_FindIffChunk("CMAP", reader, 0, 0), 0u);
    // The test owns both the reader and the file handle. The checks above do not return early, so
    // both are always released.
    delete reader;
    SYS_CloseFile(file);
}

TEST(PlanarToChunky, PlaneKGivesBitK)
{
    // Pixel 0 has its bit in planes 0 and 1 and gives 1 + 2 = 3; pixel 15 has it in planes 0 and 2
    // and gives 1 + 4 = 5.
    const uint8_t p0[2] = {0x80, 0x01}, p1[2] = {0xC0, 0x00}, p2[2] = {0x00, 0x01};
    const uint8_t* planes[3] = {p0, p1, p2};
    uint8_t out[16];
    RBM_PlanarToChunky8(planes, out, 2, 3);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[15], 5);

    uint8_t bytes[16][1];
    const uint8_t* sixteen[16];
    for (int k = 0; k < 16; ++k) {
        bytes[k][0] = (k == 0 || k == 15) ? 0x80 : 0x00;
        sixteen[k] = bytes[k];
    }
    // One byte from each plane makes 8 pixels of 2 bytes. The first has bits 0 and 15, the word
    // 0x8001, stored low byte first.
    uint8_t words[16];
    RBM_PlanarToChunky16(sixteen, words, 1);
    EXPECT_EQ(words[0], 0x01);
    EXPECT_EQ(words[1], 0x80);
    EXPECT_EQ(words[2], 0);
}

/*
 * Checks the picture tools from text source to encoded bytes. Picture descriptions are parsed and
 * compared pixel by pixel, then the packers and writers are run on small inputs whose output can
 * be worked out by hand. The two helpers are an independent reading side: one unpacks run-length
 * data, so the packer is tested by a round trip, and the other reads lengths out of the written
 * file. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "tools/images/ilbm_writer.h"
#include "tools/images/picture.h"
#include "tools/images/stored_writer.h"

namespace {

// Reads a control byte n and then its data: below 128, n + 1 bytes are copied as they are; above
// 128, the next byte is repeated 257 - n times, so 254 gives three copies. The value 128 takes no
// data and adds nothing. The input must be complete, because a control byte at the very end has no
// data byte to read.
std::string unpack_byte_run1(const std::string& packed)
{
    std::string out;
    for (size_t i = 0; i < packed.size();) {
        const uint8_t n = static_cast<uint8_t>(packed[i++]);
        if (n < 128) {
            out += packed.substr(i, n + 1u);
            i += n + 1u;
        } else if (n > 128) {
            out.append(257u - n, packed[i++]);
        }
    }
    return out;
}

// Each char goes through uint8_t first; a plain char may be signed, and a byte such as 0xFF would
// then fill the higher bits of the sum. The caller must make sure that at + 3 lies inside the
// string.
uint32_t be32(const std::string& s, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24
        | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16
        | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

} // namespace

TEST(PictureSource, CommandsDrawThePicture)
{
    const images::Picture p = images::ParsePicture("# a test\n"
                                                   "size 6 4\n"
                                                   "colour . 000000\n"
                                                   "colour r ff0000   # red\n"
                                                   "colour b 0000ff\n"
                                                   "fill .\n"
                                                   "rect 1 1 2 2 r\n"
                                                   "row 3 b.b\n"
                                                   "checker 4 0 2 2 1 r b\n");
    EXPECT_EQ(p.width, 6);
    EXPECT_EQ(p.height, 4);
    ASSERT_EQ(p.palette.size(), 3u);
    EXPECT_FALSE(p.trueColour);
    // Later commands paint over earlier ones. The row command gives three characters, so the other
    // three pixels of row 3 keep the fill, and the checker with cells of one pixel covers only
    // columns 4 and 5 of rows 0 and 1.
    const char* want[4] = {"....rb", ".rr.br", ".rr...", "b.b..."};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint8_t pen = want[y][x] == 'r' ? 1 : (want[y][x] == 'b' ? 2 : 0);
            EXPECT_EQ(p.pens[static_cast<size_t>(y) * 6 + x], pen) << x << "," << y;
        }
    // Index 7 is x 1, y 1 in a picture 6 wide: the first corner of the red rectangle.
    EXPECT_EQ(p.pixels[7].r, 255);
    // Three colours need two planes, since one plane tells only two pens apart.
    EXPECT_EQ(images::PlanesFor(p), 2);
}

TEST(PictureSource, GradientsMakeTrueColour)
{
    const images::Picture p = images::ParsePicture("size 5 2\ngradient 0 0 5 2 000000 ff8040 h\n");
    EXPECT_TRUE(p.trueColour);
    EXPECT_EQ(p.pixels[0].r, 0);
    // The last of the five columns has the end colour itself, not a step short of it. Column 2 is
    // half way, so its blue is half of 0x40, which is 32.
    EXPECT_EQ(p.pixels[4].r, 255);
    EXPECT_EQ(p.pixels[4].g, 128);
    EXPECT_EQ(p.pixels[2].b, 32);
}

TEST(PictureSource, BadLinesNameTheirNumber)
{
    // The last entry is an empty text, which fails because no size was ever given.
    const char* bad[] = {"colour a 000000\n", "size 0 4\n", "size 4 4\nfill x\n", "size 4 4\nwobble\n",
        "size 4 4\ncolour a 12345\n", "size 4 4\nrect 0 0 a\n", ""};
    for (const char* text : bad)
        EXPECT_THROW(images::ParsePicture(text), std::runtime_error) << text;
    try {
        images::ParsePicture("size 2 2\n\nfill q\n");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
}

TEST(ByteRun1, PacksEveryRunAndLiteral)
{
    // A fixed seed makes a failing round come back the same on the next run.
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        std::string row;
        // The limit is drawn anew at each turn, so row lengths vary widely and a row may be empty.
        // Runs reach 299 bytes, more than the 128 that one control byte can express, so the packer
        // has to split them.
        while (row.size() < static_cast<size_t>(random() % 600)) {
            const size_t run = random() % 3 == 0 ? random() % 300 : 1;
            row.append(run, static_cast<char>(random() % 4));
        }
        const std::string packed
            = images::PackByteRun1(reinterpret_cast<const uint8_t*>(row.data()), row.size());
        ASSERT_EQ(unpack_byte_run1(packed), row) << round;
        // The unpacker skips 128, so the round trip alone would not notice one. The row data holds
        // only 0 to 3, so a 128 here could only be a control byte.
        for (char c : packed)
            ASSERT_NE(static_cast<uint8_t>(c), 128) << "no no-op bytes";
    }
}

TEST(IlbmWriter, ChunksInOrderWithEvenPadding)
{
    images::Picture p
        = images::ParsePicture("size 3 1\ncolour a 010203\ncolour b 040506\ncolour c 070809\nrow 0 abc\n");
    images::IlbmOptions options;
    options.compress = false;
    const std::string file = images::WriteIlbm(p, 2, options);
    EXPECT_EQ(file.substr(0, 4), "FORM");
    // The length leaves out the eight bytes of the tag and of the length itself.
    EXPECT_EQ(be32(file, 4), file.size() - 8);
    EXPECT_EQ(file.substr(8, 8), "ILBMBMHD");
    EXPECT_EQ(be32(file, 16), 20u);
    // Offset 40 is the 12-byte file head plus 8 + 20 for BMHD. CMAP then takes 8 + 9 + 1 bytes to
    // 58, and CAMG 8 + 4 to 70.
    EXPECT_EQ(file.substr(40, 4), "CMAP");
    EXPECT_EQ(be32(file, 44), 9u);
    // Nine colour bytes and a pad byte, then CAMG and BODY.
    EXPECT_EQ(file.substr(58, 4), "CAMG");
    EXPECT_EQ(file.substr(70, 4), "BODY");
    // Two planes of one 2-byte row: pens 0, 1, 2 give plane 0 = 010..., plane 1 = 001...
    EXPECT_EQ(file.substr(78, 4), std::string("\x40\x00\x20\x00", 4));
}

TEST(LzwEncoder, StartsWithAClearAndEndsTheBody)
{
    const uint8_t data[4] = {7, 7, 7, 7};
    const std::string body = images::LzwEncode(data, 4);
    // Codes 256, 7, 258, 7, 257 at 9 bits: 45 bits in six bytes of one sub-block.
    ASSERT_EQ(body.size(), 8u);
    EXPECT_EQ(static_cast<uint8_t>(body[0]), 6);
    EXPECT_EQ(static_cast<uint8_t>(body[1]), 0x00);
    // Codes are packed from the low bit up. The ninth bit of 256 lands in bit 0 of this byte and
    // the 7 follows from bit 1: 1 + (7 << 1) = 0x0F.
    EXPECT_EQ(static_cast<uint8_t>(body[2]), 0x0F);
    EXPECT_EQ(body.back(), '\0');
    images::LzwOptions small;
    // With two data bytes a block, each block takes three bytes, so the second length byte is at
    // index 3.
    small.blockSize = 2;
    const std::string blocks = images::LzwEncode(data, 4, small);
    EXPECT_EQ(static_cast<uint8_t>(blocks[0]), 2);
    EXPECT_EQ(static_cast<uint8_t>(blocks[3]), 2);
}

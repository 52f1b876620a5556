/*
 * Checks the unpacking of packed picture files, from the width of single LZW codes up to whole
 * files with chained records. CodeStream builds bodies code by code, pack_file puts a header,
 * record and palette in front, and decode writes the result to a temporary folder, reads it back
 * through RBM_ReadBitmapFile and returns the raw pixels. Other tests take bodies from
 * images::LzwEncode or whole files from images::WritePack, or call RBM_DecodePackBody directly to
 * see its return value and output limit. Pixels are compared as byte strings, in which places the
 * data did not reach count as zero.
 */
#include "graphics2d/pack_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics2d/ilbm_reader.h"
#include "system/memory.h"
#include "tests/graphics2d/stored_record_bytes.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/temp_folder.h"
#include "tools/images/picture.h"
#include "tools/images/stored_writer.h"

namespace {

// Codes with the widths the decoder reads them at: every code but the first after a clear adds an entry,
// and the width grows once the next free code reaches 2^width.
struct CodeStream {
    // codes and widths run in parallel: widths[i] is the number of bits codes[i] is written with,
    // fixed at the moment the code is added.
    std::vector<uint32_t> codes;
    std::vector<int32_t> widths;
    int32_t width = 9;
    int32_t nextFree = 258;
    // True until the first code after a clear. That code has no predecessor to be joined with, so
    // it adds no table entry.
    bool afterClear = true;

    CodeStream& clear()
    {
        // The clear code itself still goes out at the old width. Resetting first would write it in
        // 9 bits where the decoder may already be reading 10.
        put(256);
        width = 9;
        nextFree = 258;
        afterClear = true;
        return *this;
    }
    CodeStream& code(uint32_t c)
    {
        put(c);
        // The n-th code after a clear leaves nextFree at 258 + n - 1, so the 255th brings it to
        // 512 and the 256th is the first one written in 10 bits. At 4096 the table is full:
        // nothing is added and the width stays 12.
        if (!afterClear && nextFree < 4096) {
            ++nextFree;
            if (nextFree >= (1 << width) && width < 12)
                ++width;
        }
        afterClear = false;
        return *this;
    }
    // Leaves the width and the table state alone, so more codes can follow an end code, as the
    // "end after clear" case needs.
    CodeStream& end()
    {
        put(257);
        return *this;
    }
    // The marker "42" comes before the sub-blocks. A smaller blockSize cuts the same bits into
    // more sub-blocks without changing the codes.
    std::string body(size_t blockSize = 255) const
    {
        return "42" + images::PackCodes(codes.data(), widths.data(), codes.size(), blockSize);
    }

private:
    void put(uint32_t c)
    {
        codes.push_back(c);
        widths.push_back(width);
    }
};

// A packed file of one 8-bit record with a 2-entry palette and the given body.
std::string pack_file(const RecordSpec& record, const std::string& body, uint32_t decodedSize = 0)
{
    const std::string palette = (record.flags & RBMF_VIEW) || record.depth > 8 ? "" : palette_block(2);
    // 0 means the size is worked out here: record, palette and unpacked pixels, without the 12
    // header bytes. Tests pass another value to make the header disagree with the content.
    if (decodedSize == 0)
        decodedSize = static_cast<uint32_t>(record.bytes().size() + palette.size() + record.pixelBytes());
    return RawBytes().text("PACK").be32(0).be32(decodedSize).str() + record.bytes() + palette + body;
}

// Returns all RBM_PixelBytes of the picture and not just those the body reached, so the caller
// also sees what was left untouched. A refused file gives the text "(null)".
std::string decode(const std::string& body, int16_t width = 16, int16_t height = 1)
{
    TempFolder folder(true);
    folder.write("p.pck", pack_file(RecordSpec::Chunky(width, height, 1), body));
    BitmapPtr b(RBM_ReadBitmapFile("p.pck", RBMF_CHUNKY | RBMF_OWNPALETTE));
    if (!b)
        return "(null)";
    return std::string(reinterpret_cast<const char*>(b->pixels), RBM_PixelBytes(b.get()));
}

// size must be at least s.size(): the difference is unsigned and would wrap to a huge count.
std::string padded(const std::string& s, size_t size)
{
    return s + std::string(size - s.size(), '\0');
}

// The same seed gives the same bytes on every run, because the C++ standard fixes the output of
// std::mt19937. Values lie in 0 to alphabet - 1; a small alphabet makes strings repeat, so the
// codes stand for longer strings.
std::string random_bytes(size_t size, uint32_t seed, int alphabet)
{
    std::mt19937 random(seed);
    std::string out;
    for (size_t i = 0; i < size; ++i)
        out += static_cast<char>(random() % alphabet);
    return out;
}

std::string pixels_of(const RBM* b)
{
    return std::string(reinterpret_cast<const char*>(b->pixels), RBM_PixelBytes(b));
}

} // namespace

TEST(PackDecoder, CodeStreamEdgeCases)
{
    const std::string big = [] {
        // 300 codes: the width reaches 10 bits before the clear.
        CodeStream s;
        s.clear();
        for (int i = 0; i < 300; ++i)
            s.code(static_cast<uint32_t>(i % 200));
        // 299 of the 300 codes add an entry, which brings nextFree to 557, between 512 and 1024.
        // Without this the clear below would not be changing the width at all.
        EXPECT_EQ(s.width, 10);
        s.clear().code('z').code(258).end();
        return s.body();
    }();
    // The 300 codes are all below 256 and stand for their own byte. After the clear, 'z' gives one
    // byte and 258 is the new "zz", hence three more.
    std::string bigWant;
    for (int i = 0; i < 300; ++i)
        bigWant += static_cast<char>(i % 200);
    bigWant += "zzz";
    struct Case {
        const char* what;
        std::string body;
        std::string want;
        int16_t width;
    };
    // In "strings", 'y' adds 258 = "xy" and code 258 adds 259 = "yx". Code 260 is then the next
    // free one, so it means "xy" plus its first byte, "xyx", and the output is x, y, xy, xyx. In
    // "code beyond the table", 300 gives "AA" and adds that as 258, which the next code repeats: 1
    // + 2 + 2 bytes.
    const Case cases[] = {
        // A code equal to the next free code is the previous string and its own first byte.
        {"KwKwK", CodeStream().clear().code('A').code(258).end().body(), "AAA", 16},
        {"strings", CodeStream().clear().code('x').code('y').code(258).code(260).end().body(), "xyxyxyx", 16},
        // A clear in mid-stream resets the width to 9 bits and the next free code to 258.
        {"clear resets", big, bigWant, 320},
        // An end code right after a clear counts as pixel 0; decoding goes on.
        {"end after clear", CodeStream().clear().code('Q').clear().end().code('R').end().body(),
            std::string("Q\0R", 3), 16},
        // A code above the next free one expands the previous string and counts as 0 afterwards.
        {"code beyond the table", CodeStream().clear().code('A').code(300).code(258).end().body(), "AAAAA",
            16},
        // Without the initial clear the decoder assumes one.
        {"no initial clear", CodeStream().code('k').code('l').end().body(), "kl", 16},
        // Codes run across sub-blocks of any length.
        {"one-byte sub-blocks", CodeStream().clear().code('x').code('y').code(258).end().body(1), "xyxy", 16},
    };
    for (const Case& c : cases) {
        const std::string got = decode(c.body, c.width);
        // Has to stop the test before padded() runs: "(null)" has 6 characters, fewer than some of
        // the wanted strings.
        ASSERT_NE(got, "(null)") << c.what;
        EXPECT_EQ(got, padded(c.want, got.size())) << c.what;
    }
}

TEST(PackDecoder, DataThatEndEarlyLeaveZeros)
{
    // Six codes of 9 bits take 54 bits, so 7 data bytes. The body is 11 bytes long: marker, length
    // byte, data and a closing zero byte.
    const std::string full = CodeStream().clear().code('a').code('b').code('c').code('d').end().body();
    // "42", then sub-blocks of one byte each: a length byte 1 and its data byte.
    const std::string oneByteBlocks
        = CodeStream().clear().code('a').code('b').code('c').code('d').end().body(1);
    struct Case {
        const char* what;
        std::string body;
        std::string want;
    };
    // The cuts follow from the bits left. Three data bytes hold 24 bits, enough for the clear code
    // and 'a' (18) but not 'b' (27); four bytes hold 32 and reach 'b'; two hold 16 and give only
    // the clear. With one-byte sub-blocks, 9 bytes are the marker, three pairs and a lone length
    // byte.
    const Case cases[] = {
        {"end code", full, "abcd"},
        {"no terminator", full.substr(0, full.size() - 1), "abcd"},
        {"cut inside a code", full.substr(0, 6), "a"},
        {"marker only", "42", ""},
        {"zero-length sub-block", std::string("42\0", 3), ""},
        // The file ends on a sub-block's length byte: the block has no bytes, and none past the file is
        // read.
        {"length byte last", oneByteBlocks.substr(0, 9), "a"},
        {"its data byte too", oneByteBlocks.substr(0, 10), "ab"},
        {"a block before", oneByteBlocks.substr(0, 7), ""},
        // A body without the marker leaves the pixels 0.
        {"no marker", "43" + full.substr(2), ""},
    };
    for (const Case& c : cases) {
        const std::string got = decode(c.body, 16, 2);
        // The picture is 16 x 2, so 32 bytes are due however little was decoded. A refused file
        // fails here too, by its length.
        EXPECT_EQ(got, padded(c.want, 32)) << c.what;
    }
}

TEST(PackDecoder, FullTableKeepsTwelveBits)
{
    // Without clears, the table fills and stays full; the codes stay 12 bits wide.
    const std::string data = random_bytes(64 * 640, 7, 256);
    // There are 4096 - 258 = 3838 codes to hand out, and 40960 random bytes use them up long
    // before the data ends.
    images::LzwOptions options;
    options.clearWhenFull = false;
    const std::string body
        = "42" + images::LzwEncode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), options);
    EXPECT_EQ(decode(body, 640, 64), data);
}

TEST(PackDecoder, ConsumesTheBodyThroughItsTerminator)
{
    const std::string data = random_bytes(700, 3, 5);
    const std::string body
        = "42" + images::LzwEncode(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    BitmapPtr b(RBM_AllocBitmap(700, 1, 8, RBMF_CHUNKY | RBMF_NOSURFACEREC));
    ASSERT_TRUE(b);
    // The extra bytes show that the return value counts the body alone and not all the input
    // offered.
    const std::string input = body + "trailing";
    EXPECT_EQ(RBM_DecodePackBody(b.get(), reinterpret_cast<const uint8_t*>(input.data()), input.size(), 8,
                  RBM_PixelBytes(b.get())),
        body.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->pixels), 700), data);
    // A wrong marker consumes nothing and answers 0.
    EXPECT_EQ(RBM_DecodePackBody(b.get(), reinterpret_cast<const uint8_t*>("4X"), 2, 8, 16), 0u);
}

TEST(PackDecoder, NeverWritesPastThePicture)
{
    // Far more data than a 16 x 1 picture holds.
    const std::string data = random_bytes(20000, 11, 3);
    const std::string body
        = "42" + images::LzwEncode(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    EXPECT_EQ(decode(body, 16, 1), data.substr(0, 16));
    // The output limit holds below the picture's size as well.
    BitmapPtr b(RBM_AllocBitmap(64, 4, 8, RBMF_CHUNKY | RBMF_NOSURFACEREC));
    // The data holds only the bytes 0 to 2, so an 0xEE that survives at offset 10 proves the byte
    // was not written, which a zero would not.
    std::memset(b->pixels, 0xEE, RBM_PixelBytes(b.get()));
    RBM_DecodePackBody(b.get(), reinterpret_cast<const uint8_t*>(body.data()), body.size(), 8, 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->pixels), 10), data.substr(0, 10));
    EXPECT_EQ(b->pixels[10], 0xEE);
}

TEST(PackReader, RoundTripsThroughTheWriter)
{
    TempFolder folder(true);
    const images::Picture picture
        = images::ParsePicture("size 37 9\ncolour a 000000\ncolour b 808080\ncolour c ff0000\n"
                               "gradient 0 0 37 9 102030 f0e0d0 h\nchecker 0 0 20 9 3 b c\n");
    struct Case {
        const char* what;
        RBM* (*make)(const images::Picture&);
        uint32_t flags;
    };
    // Each case asks for the flags that fit the bitmap it makes. The width of 37 is no multiple of
    // 8 or 16, and whole pixel blocks are compared.
    const Case cases[] = {
        {"8-bit", [](const images::Picture& p) { return images::MakePenBitmap(p, false, 8); },
            RBMF_CHUNKY | RBMF_OWNPALETTE},
        {"one plane", [](const images::Picture& p) { return images::MakePenBitmap(p, true, 1); },
            RBMF_OWNPALETTE},
        {"16-bit", [](const images::Picture& p) { return images::MakeTrueColourBitmap(p, 16); },
            RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_16BIT},
        {"32-bit", [](const images::Picture& p) { return images::MakeTrueColourBitmap(p, 32); },
            RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_32BIT},
        {"view", [](const images::Picture& p) { return images::MakeTrueColourBitmap(p, 24, RBMF_VIEW); },
            RBMF_CHUNKY | RBMF_VIEW | RBMF_24BIT},
    };
    for (const Case& c : cases) {
        BitmapPtr source(c.make(picture));
        ASSERT_TRUE(source) << c.what;
        folder.write("p.pck", images::WritePack(source.get()));
        BitmapPtr b(RBM_ReadBitmapFile("p.pck", c.flags));
        ASSERT_TRUE(b) << c.what;
        EXPECT_EQ(b->width, source->width) << c.what;
        EXPECT_EQ(b->depth, source->depth) << c.what;
        EXPECT_TRUE(b->flags & RBMF_FILEBLOCK) << c.what;
        EXPECT_EQ(pixels_of(b.get()), pixels_of(source.get())) << c.what;
    }
}

TEST(PackReader, ChainedRecordsEachKeepTheirPixels)
{
    TempFolder folder(true);
    BitmapPtr first(RBM_AllocBitmap(16, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    // A plain pointer, because the bitmap is hung on first->next below and must not get a second
    // owner.
    RBM* second = RBM_AllocBitmap(40, 3, 8, RBMF_CHUNKY | RBMF_OWNPALETTE);
    const std::string a = random_bytes(RBM_PixelBytes(first.get()), 1, 7);
    const std::string b = random_bytes(RBM_PixelBytes(second), 2, 250);
    std::memcpy(first->pixels, a.data(), a.size());
    std::memcpy(second->pixels, b.data(), b.size());
    first->next = second;
    first->flags |= RBMF_CHAIN;
    folder.write("two.pck", images::WritePack(first.get()));
    SYS_FlushMemCaches(); // cached blocks still count as held
    // Taken after the source bitmaps exist, so only what reading adds is measured. The inner scope
    // ends the life of the read chain before the count is compared, which shows that both records
    // are released.
    const uint64_t before = gAllocatedBytes;
    {
        BitmapPtr read(RBM_ReadBitmapFile("two.pck", RBMF_CHUNKY | RBMF_OWNPALETTE));
        ASSERT_TRUE(read);
        ASSERT_NE(read->next, nullptr);
        EXPECT_TRUE(read->flags & RBMF_CHAIN);
        EXPECT_EQ(pixels_of(read.get()), a);
        EXPECT_EQ(read->next->width, 40);
        EXPECT_EQ(pixels_of(read->next), b);
    }
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, before);
}

TEST(PackReader, BadFilesAnswerNull)
{
    TempFolder folder(true);
    const std::string body = CodeStream().clear().code('a').end().body();
    RecordSpec badPlaneSize = RecordSpec::Chunky(16, 2, 1);
    badPlaneSize.planeSize = 6;
    struct Case {
        const char* what;
        std::string file;
        uint32_t flags;
    };
    // Each file has one thing wrong with it or with the request. "flags disagree" asks for a
    // chunky record without RBMF_CHUNKY, and "header only" needs the explicit length 12, as its
    // zeros would otherwise end the string after "PACK".
    const Case cases[] = {
        {"plane size", pack_file(badPlaneSize, body), RBMF_CHUNKY | RBMF_OWNPALETTE},
        {"sub-image request", pack_file(RecordSpec::Chunky(16, 2, 1), body),
            RBMF_CHUNKY | RBMF_OWNPALETTE | RBMF_SUBIMAGE},
        {"decoded size too small", pack_file(RecordSpec::Chunky(16, 2, 1), body, 100),
            RBMF_CHUNKY | RBMF_OWNPALETTE},
        {"flags disagree", pack_file(RecordSpec::Chunky(16, 2, 1), body), RBMF_OWNPALETTE},
        {"header only", std::string("PACK\0\0\0\0\0\0\0\0", 12), RBMF_CHUNKY},
        {"short header", "PACK", RBMF_CHUNKY},
    };
    for (const Case& c : cases) {
        folder.write("bad.pck", c.file);
        // The temporary BitmapPtr takes over a bitmap that is returned against expectation.
        EXPECT_FALSE(BitmapPtr(RBM_ReadBitmapFile("bad.pck", c.flags))) << c.what;
    }
}

TEST(PackReaderDeathTest, ChainPastTheEndEndsTheProgram)
{
    TempFolder folder(true);
    RecordSpec record = RecordSpec::Chunky(16, 2, 1);
    // Announces a further record although the file holds just one. The large decoded size leaves
    // room for it, so the chain is followed instead of the size being refused.
    record.next = 1;
    folder.write("chain.pck", pack_file(record, CodeStream().clear().code('a').end().body(), 100000));
    EXPECT_EXIT(
        RBM_ReadBitmapFile("chain.pck", RBMF_CHUNKY | RBMF_OWNPALETTE), testing::ExitedWithCode(18), "");
}

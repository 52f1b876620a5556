/*
 * Builds packed files in a folder or a catalogue, loads them with SYS_LoadPackedFile and compares
 * the bytes with the text they were made from. Good input comes from mkpack; damaged or unusual
 * input is put together by hand from a deflate stream, a checksum and a header, then scrambled as
 * the loader expects. The unpacked length travels through the global gLastFileSize, so it has to
 * be read before another load.
 */
#include "system/packed_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "system/file.h"
#include "system/memory.h"
#include "tests/support/raw_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/mkcat/mkcat.h"
#include "tools/mkpack/mkpack.h"

namespace {
// A refused load becomes the text "<null>", so it compares differently from a file that unpacks to
// nothing.
std::string unpack(const char* name)
{
    void* block = SYS_LoadPackedFile(name);
    if (!block)
        return "<null>";
    // The length comes from the load just made, and SYS_FreeMem needs the same size. The copy
    // comes first because the block is gone after the release.
    std::string bytes(static_cast<char*>(block), gLastFileSize);
    SYS_FreeMem(block, gLastFileSize);
    return bytes;
}

std::string sample_text(size_t lines)
{
    std::string text;
    for (size_t i = 0; i < lines; ++i)
        text += std::to_string(i * 7919 % 1000) + "; " + std::to_string(i) + "; 4000;Caption number "
            + std::to_string(i) + ";\r\n";
    return text;
}

// The raw deflate stream of the data, as zlib writes it at level 9.
std::string raw_deflate(const std::string& data)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // Negative window bits make zlib leave out its own header and trailer, since member() adds the
    // gzip ones.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room for
    // the whole stream. The string is cut to total_out afterwards.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

uint32_t crc_of(const std::string& data)
{
    // The checksum covers the unpacked data, not the deflate stream.
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A gzip member made by hand: header bytes, a deflate stream and a trailer.
std::string member(uint8_t magic1, uint8_t method, uint8_t flags, const std::string& fields,
    const std::string& stream, uint32_t crc, uint32_t length)
{
    // The fixed header takes ten bytes and the trailer eight, so a member without optional fields
    // or stream has 18 bytes. Optional fields begin at offset 10.
    return RawBytes()
        .u8(0x1f)
        .u8(magic1)
        .u8(method)
        .u8(flags)
        .le32(0)
        .u8(2)
        .u8(3)
        .text(fields)
        .text(stream)
        .le32(crc)
        .le32(length)
        .str();
}

// Works on its own copy, so a caller can go on using the unscrambled bytes.
std::string scrambled(std::string bytes)
{
    mkpack::scramble(&bytes);
    return bytes;
}

// Members are built in this order and destroyed in reverse, so the folder exists before the system
// base and outlives it.
struct PackedFile : ::testing::Test {
    TempFolder folder {true};
    TestSystemBase system;
    const std::string text = sample_text(200);
};
} // namespace

TEST_F(PackedFile, UnpacksWhatTheToolPacks)
{
    std::string packed;
    ASSERT_TRUE(mkpack::pack(text, &packed));
    folder.write("demo.pdb", packed);
    EXPECT_EQ(unpack("demo.pdb"), text);
    // The global reports the unpacked size, not the size of the file on disk.
    EXPECT_EQ(gLastFileSize, text.size());
    EXPECT_EQ(unpack("DEMO.PDB"), text) << "names match without regard to case";
    EXPECT_EQ(unpack("missing.pdb"), "<null>");
}

TEST_F(PackedFile, UnpacksACatalogueMember)
{
    std::string packed;
    ASSERT_TRUE(mkpack::pack(text, &packed));
    // Neighbours on both sides make the loader start at the member's offset and stop at its end
    // instead of using the whole catalogue.
    ASSERT_EQ(
        mkcat::write_catalogue("01.cat", {{"before", "xyz"}, {"V/00001.pbd", packed}, {"after", "abc"}}), "");
    ASSERT_TRUE(system.loadCatalogues({"01.cat"}));
    EXPECT_EQ(unpack("v/00001.pbd"), text);
}

TEST_F(PackedFile, UnpacksLargerThanOneInputChunk)
{
    std::string data;
    uint32_t seed = 12345;
    for (int i = 0; i < 1500000; ++i) {
        // Unsigned overflow wraps by definition. The letter is taken from the upper half because
        // the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245 + 12345;
        data += static_cast<char>('a' + (seed >> 16) % 26);
    }
    std::string packed;
    ASSERT_TRUE(mkpack::pack(data, &packed));
    // The limit is 786,432 bytes. Evenly spread letters carry about 4.7 bits each, so 1,500,000 of
    // them can hardly pack below 880,000 bytes.
    ASSERT_GT(packed.size(), 0x40000u * 3) << "several input chunks";
    folder.write("V/00002.pbd", packed);
    EXPECT_EQ(unpack("V/00002.pbd"), data);
}

TEST_F(PackedFile, SkipsTheOptionalHeaderFields)
{
    struct Case {
        const char* what;
        mkpack::HeaderFields fields;
    };
    // Extra fields hold zero bytes, so their strings need an explicit length. In the first one,
    // "AB" is followed by the little-endian length 4 and four data bytes; in the last, the length
    // is 0.
    const Case cases[] = {
        {"file name", {"demo.txt", "", ""}},
        {"comment", {"", "made by a test", ""}},
        {"extra field", {"", "", std::string("AB\x04\x00wxyz", 8)}},
        {"all three", {"demo.txt", "made by a test", std::string("XY\0\0", 4)}},
    };
    for (const Case& c : cases) {
        std::string packed;
        ASSERT_TRUE(mkpack::pack(text, &packed, c.fields)) << c.what;
        folder.write("fields.pdb", packed);
        EXPECT_EQ(unpack("fields.pdb"), text) << c.what;
    }
}

TEST_F(PackedFile, TakesTheOlderMagic)
{
    std::string stream = raw_deflate(text);
    // Built by hand to put 0x9e where the other good members have 0x8b. The trailer holds the
    // unpacked length.
    folder.write("old.pdb", scrambled(member(0x9e, 8, 0, "", stream, crc_of(text), text.size())));
    EXPECT_EQ(unpack("old.pdb"), text);
}

TEST_F(PackedFile, LoadsBadFilesAsMissing)
{
    const std::string stream = raw_deflate(text);
    const uint32_t crc = crc_of(text);
    const uint32_t size = static_cast<uint32_t>(text.size());
    // Loading this one at the end shows that the rows below fail because of their own change and
    // not because of a mistake in the shared parts.
    std::string good = member(0x8b, 8, 0, "", stream, crc, size);
    struct Case {
        const char* what;
        std::string bytes; // before scrambling
    };
    // Some cuts sit right on a boundary: 33 bytes are the ten of the header plus the 23 letters of
    // the name, without its zero. Seventeen bytes are one short of header plus trailer. The extra
    // field claims 0xffff bytes, more than the file holds.
    const Case cases[] = {
        {"wrong magic", member(0x8c, 8, 0, "", stream, crc, size)},
        {"wrong first magic byte", "\x1e" + good.substr(1)},
        {"method 0 (stored)", member(0x8b, 0, 0, "", stream, crc, size)},
        {"header CRC flag 0x02", member(0x8b, 8, 0x02, std::string(2, '\0'), stream, crc, size)},
        {"encryption flag 0x20", member(0x8b, 8, 0x20, "", stream, crc, size)},
        {"reserved flag 0x40", member(0x8b, 8, 0x40, "", stream, crc, size)},
        {"reserved flag 0x80", member(0x8b, 8, 0x80, "", stream, crc, size)},
        {"stored length too small", member(0x8b, 8, 0, "", stream, crc, size - 1)},
        {"stored length too large", member(0x8b, 8, 0, "", stream, crc, size + 1)},
        {"stored length 0", member(0x8b, 8, 0, "", stream, crc, 0)},
        {"stored length absurd", member(0x8b, 8, 0, "", stream, crc, 0xffffffff)},
        {"CRC mismatch", member(0x8b, 8, 0, "", stream, crc ^ 1, size)},
        {"stream cut short", member(0x8b, 8, 0, "", stream.substr(0, stream.size() / 2), crc, size)},
        {"bytes between the stream and the trailer", member(0x8b, 8, 0, "", stream + "zz", crc, size)},
        {"invalid deflate data", member(0x8b, 8, 0, "", std::string(40, '\xff'), crc, size)},
        {"file ends inside the header", good.substr(0, 8)},
        {"file ends inside the name",
            member(0x8b, 8, 0x08, "a-name-without-its-zero", "", 0, 0).substr(0, 33)},
        {"extra field longer than the file", member(0x8b, 8, 0x04, "\xff\xff", stream, crc, size)},
        {"trailer cut off", good.substr(0, good.size() - 3)},
        {"seventeen bytes", good.substr(0, 17)},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        // Scrambling keeps the missing-scramble refusal out of these cases, so the damage itself
        // has to be noticed.
        folder.write("bad.pdb", scrambled(c.bytes));
        EXPECT_EQ(unpack("bad.pdb"), "<null>") << c.what;
    }
    folder.write("good.pdb", scrambled(good));
    EXPECT_EQ(unpack("good.pdb"), text) << "the good member the bad ones were made from";
    folder.write("plain.pdb", good);
    EXPECT_EQ(unpack("plain.pdb"), "<null>") << "a member that was never scrambled";
}

TEST_F(PackedFile, KeepsTheMemoryBalanced)
{
    std::string packed;
    ASSERT_TRUE(mkpack::pack(text, &packed));
    folder.write("good.pdb", packed);
    // One missing trailer byte makes the load fail, and the failing path must release its memory
    // just as the good one does.
    folder.write("bad.pdb", packed.substr(0, packed.size() - 1));
    SYS_FlushMemCaches(); // cached blocks count as held
    uint64_t before = gAllocatedBytes;
    EXPECT_EQ(unpack("good.pdb"), text);
    EXPECT_EQ(unpack("bad.pdb"), "<null>");
    // Flushing before both readings compares like with like; a block left in a cache would
    // otherwise look like a leak.
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, before);
}

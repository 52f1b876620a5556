#include "savegame/save_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "savegame/save_game.h"

namespace {

TEST(SaveStream, ValuesAreBigEndian)
{
    SaveWriter out;
    out.put32(0x01020304);
    out.putI16(-2);
    out.put8(7);
    out.putTag("ABCD");
    EXPECT_EQ(out.bytes(), (std::vector<uint8_t> {1, 2, 3, 4, 0xff, 0xfe, 7, 'A', 'B', 'C', 'D'}));
    SaveReader in(out.bytes());
    EXPECT_EQ(in.get32(), 0x01020304u);
    EXPECT_EQ(in.getI16(), -2);
    EXPECT_EQ(in.get8(), 7);
    EXPECT_TRUE(in.expectTag("ABCD"));
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.left(), 0u);
}

TEST(SaveStream, AReadPastTheEndFailsAndEveryLaterReadAnswersZero)
{
    struct Case {
        size_t size;
        bool ok;
    };
    const Case cases[] = {{3, false}, {4, true}, {5, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.size, 0x11);
        SaveReader in(bytes);
        EXPECT_EQ(in.get32(), c.ok ? 0x11111111u : 0u) << c.size;
        EXPECT_EQ(in.ok(), c.ok) << c.size;
        if (!c.ok) {
            EXPECT_EQ(in.get8(), 0) << "a failed reader stays failed";
            EXPECT_EQ(in.left(), 0u);
        }
    }
}

TEST(SaveStream, ACountMustFitItsLimitAndTheBytesLeft)
{
    struct Case {
        uint32_t count;
        size_t bytesAfter;
        bool ok;
    };
    // Items of 8 bytes, at most 5 of them.
    const Case cases[] = {{4, 31, false}, {4, 32, true}, {4, 33, true}, {5, 40, true}, {6, 48, false},
        {0, 0, true}, {0xffffffff, 64, false}};
    for (const Case& c : cases) {
        SaveWriter out;
        out.put32(c.count);
        out.bytes().resize(4 + c.bytesAfter);
        SaveReader in(out.bytes());
        EXPECT_EQ(in.getCount(5, 8), c.ok ? c.count : 0u) << c.count << " " << c.bytesAfter;
        EXPECT_EQ(in.ok(), c.ok) << c.count << " " << c.bytesAfter;
    }
}

TEST(SaveStream, AnotherTagFailsTheReader)
{
    const std::vector<uint8_t> bytes = {'S', 'Y', 'S', 'C'};
    SaveReader in(bytes);
    EXPECT_FALSE(in.nextIs("SYSB"));
    EXPECT_TRUE(in.ok()) << "looking ahead reads nothing";
    EXPECT_FALSE(in.expectTag("SYSB"));
    EXPECT_FALSE(in.ok());
}

TEST(SaveHeaderRecord, TheHeaderIsTheTagAndEightWords)
{
    SaveWriter out;
    SAV_WriteHeader(out, {false, 5, 0x3a000000, 0x00030004, 77});
    const std::vector<uint8_t> expected = {'K', 'S', 'A', '2', 0, 0, 0, 5, 0x3a, 0, 0, 0, 0, 3, 0, 4, 0, 0, 0,
        77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out.bytes(), expected);
    SaveReader in(out.bytes());
    SaveHeader header {};
    ASSERT_TRUE(SAV_ParseHeader(in, &header));
    EXPECT_FALSE(header.oldForm);
    EXPECT_EQ(header.location, 5);
    EXPECT_EQ(header.programTime, 0x3a000000);
    EXPECT_EQ(header.currentSector, 0x00030004);
    EXPECT_EQ(header.gameAge, 77);
    EXPECT_EQ(in.left(), 0u);
}

TEST(SaveHeaderRecord, TheOldFormHoldsTheLocationOnly)
{
    const std::vector<uint8_t> bytes = {'K', 'S', 'A', 'V', 0, 0, 0, 9, 'S'};
    SaveReader in(bytes);
    SaveHeader header {};
    ASSERT_TRUE(SAV_ParseHeader(in, &header));
    EXPECT_TRUE(header.oldForm);
    EXPECT_EQ(header.location, 9);
    EXPECT_EQ(in.left(), 1u);
}

TEST(SaveHeaderRecord, AnotherTagOrLocationIsRefused)
{
    struct Case {
        const char* tag;
        int32_t location;
        bool ok;
    };
    const Case cases[] = {{"KSA2", 0, false}, {"KSA2", 1, true}, {"KSA2", 0x7fff, true},
        {"KSA2", 0x8000, false}, {"KSA2", -1, false}, {"KSA1", 1, false}, {"ksa2", 1, false}};
    for (const Case& c : cases) {
        SaveWriter out;
        SAV_WriteHeader(out, {false, c.location, 0, 0, 0});
        std::copy(c.tag, c.tag + 4, out.bytes().begin());
        SaveReader in(out.bytes());
        SaveHeader header {};
        EXPECT_EQ(SAV_ParseHeader(in, &header), c.ok) << c.tag << " " << c.location;
    }
}

} // namespace

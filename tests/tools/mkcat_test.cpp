/*
 * Writes catalogues into temporary folders and reads the raw files back to check the format byte
 * by byte. A catalogue is a pair of files, an index of names and sizes and a data file with the
 * members' bytes, each scrambled with its own key. The functions under test report failure as a
 * non-empty message, so an empty string means success throughout.
 */
#include "tools/mkcat/mkcat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/scramble.h"
#include "tests/support/temp_folder.h"

namespace {
// Works on its own copy of the bytes. Scrambling again with the same key restores the plain text,
// so the one engine call serves both ways.
std::string unscrambled(std::string bytes, uint8_t key)
{
    SYS_ScrambleBytes(bytes.data(), bytes.size(), key);
    return bytes;
}
} // namespace

TEST(Mkcat, WritesAScrambledIndexAndDataFile)
{
    TempFolder folder;
    ASSERT_EQ(mkcat::write_catalogue(
                  folder.file("07.cat"), {{"demo.txt", "abc"}, {"V/00001.bod", ""}, {"B", "xy"}}),
        "");
    EXPECT_EQ(unscrambled(folder.read("07.cat"), kIndexScrambleKey),
        "CORVANE catalogue\r\ndemo.txt 3\r\nV/00001.bod 0\r\nB 2\r\n");
    // Members follow one another with no separator, so a member's place is the sum of the sizes
    // before it: B starts at 3 + 0 = 3.
    EXPECT_EQ(unscrambled(folder.read("07.dat"), kMemberScrambleKey), "abcxy");
}

TEST(Mkcat, NamesTheDataFileAfterTheIndex)
{
    struct Case {
        const char* index;
        const char* data;
    };
    // Only the first letter of the suffix is replaced, which is why x.CAT becomes x.dAT. A name
    // that does not end in the suffix with its dot gives an empty string.
    const Case cases[] = {
        {"01.cat", "01.dat"},
        {"D:/02.cat", "D:/02.dat"},
        {"x.CAT", "x.dAT"},
        {"cat", ""},
        {"01.cats", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mkcat::data_file_name(c.index), c.data) << c.index;
}

TEST(Mkcat, RefusesWhatTheIndexCannotHold)
{
    TempFolder folder;
    struct Case {
        const char* what;
        std::string index;
        std::vector<mkcat::Member> members;
    };
    // Names differing only in letter case count as the same name. The last case has 32768 members,
    // one more than a signed 16-bit count can hold.
    const Case cases[] = {
        {"an empty name", "01.cat", {{"", "x"}}},
        {"a blank in a name", "01.cat", {{"a b", "x"}}},
        {"a tab in a name", "01.cat", {{"a\tb", "x"}}},
        {"a line end in a name", "01.cat", {{"a\nb", "x"}}},
        {"a name that reads as a comment", "01.cat", {{"#a", "x"}}},
        {"a name given twice", "01.cat", {{"Demo.txt", "x"}, {"DEMO.TXT", "y"}}},
        {"an index name without suffix", "catalogue", {{"a", "x"}}},
        {"too many members", "01.cat", std::vector<mkcat::Member>(32768, {"same", ""})},
    };
    for (const Case& c : cases) {
        EXPECT_NE(mkcat::write_catalogue(folder.file(c.index), c.members), "") << c.what;
        // A refusal must leave no index behind that could later be taken for a good one.
        EXPECT_FALSE(folder.exists(c.index)) << c.what;
    }
}

TEST(Mkcat, GathersATreeInNameOrder)
{
    TempFolder folder;
    folder.write("tree/b.txt", "bee");
    folder.write("tree/V/00001.bod", "body");
    folder.write("tree/a.txt", "a");
    std::vector<mkcat::Member> members;
    ASSERT_EQ(mkcat::members_from_tree(folder.file("tree"), &members), "");
    ASSERT_EQ(members.size(), 3u);
    // The order is by byte value, so the capital V (0x56) sorts before the small a (0x61), and
    // folders are not grouped apart from files.
    EXPECT_EQ(members[0].name, "V/00001.bod");
    EXPECT_EQ(members[0].bytes, "body");
    EXPECT_EQ(members[1].name, "a.txt");
    EXPECT_EQ(members[2].name, "b.txt");
    EXPECT_NE(mkcat::members_from_tree(folder.file("missing"), &members), "");
}

// The SE_ library's files: opening with a checked mode, formatted writes of numbers, closing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/os.h"
#include "script/story_base.h"
#include "script/text_formatter.h"
#include "tests/script/se_fixture.h"
#include "tests/support/test_system_base.h"
#include "tools/mkcat/mkcat.h"

namespace {
// The base fixture has to be set up before loadLibrary, because loading needs its script system.
// The open helper and each write go through a script call, so the tests cover the dispatch as well
// as the file code.
class SEFileTest : public SELibraryTest {
protected:
    void SetUp() override
    {
        SELibraryTest::SetUp();
        loadLibrary();
        // gScriptError stays set until someone clears it, so it starts at 0 for the first check.
        gScriptError = 0;
    }

    // Answers a positive file handle, or 0 when nothing was opened.
    int32_t open(const char* name, const char* mode) { return se("SE_FOpen", {str(name), str(mode)}); }
};
} // namespace

TEST_F(SEFileTest, WritesFormattedNumbersAndCopiesOtherConversionsThrough)
{
    int32_t file = open("out.txt", "w");
    ASSERT_GT(file, 0);
    // %s and %n are copied as text and use up no value, so 'Z' reaches %c. The count 13 is the
    // length of "42-ff %s%n Z|".
    EXPECT_EQ(se("SE_FPrintf", {file, str("%d-%x %s%n %c|"), 42, 255, 'Z'}), 13);
    // Nine values are the most that fit beside the file and the format, so the tenth %d prints 0.
    // Ten digits, nine spaces and the bar make 20.
    EXPECT_EQ(se("SE_FPrintf", {file, str("%d %d %d %d %d %d %d %d %d %d|"), 1, 2, 3, 4, 5, 6, 7, 8, 9}), 20);
    EXPECT_EQ(se("SE_FPrintf", {file, str("%d %d")}), 3) << "values the call does not give count as 0";
    EXPECT_EQ(se("SE_FClose", {file}), 0);
    EXPECT_EQ(folder_.read("out.txt"), "42-ff %s%n Z|1 2 3 4 5 6 7 8 9 0|0 0");
    EXPECT_EQ(gScriptError, 0);
    EXPECT_EQ(se("SE_FPrintf", {file, str("x")}), 0) << "a closed file";
    EXPECT_EQ(se("SE_FClose", {file}), 0);
}

TEST_F(SEFileTest, ALongTextIsCutBeforeItIsWritten)
{
    int32_t file = open("long.txt", "wb");
    // A width of 6000 exceeds the limit. The answer counts the 4999 characters kept, and the mark
    // takes the last 15 of them, from 4984 on.
    EXPECT_EQ(se("SE_FPrintf", {file, str("%6000d"), 1}), 4999);
    se("SE_FClose", {file});
    std::string text = folder_.read("long.txt");
    ASSERT_EQ(text.size(), 4999u);
    EXPECT_EQ(text.substr(4984), kTruncatedMark);
}

TEST_F(SEFileTest, OpensOnlyWithTheStandardModes)
{
    folder_.write("in.txt", "text");
    for (const char* mode :
        {"r", "rb", "r+", "rb+", "r+b", "w", "wb", "w+", "wb+", "w+b", "a", "ab", "a+", "ab+"}) {
        gScriptError = 0;
        int32_t file = open("in.txt", mode);
        EXPECT_GT(file, 0) << mode;
        EXPECT_EQ(gScriptError, 0) << mode;
        se("SE_FClose", {file});
    }
    // A refused mode answers 0 and raises a script error, unlike a missing file. Doubled letters,
    // a lone "b" or "+", suffixes and capitals are all refused.
    for (const char* mode : {"", "x", "rw", "rr", "rbb", "r++", "b", "+", "rt", "wx", "r,ccs=UTF-8", "R"}) {
        gScriptError = 0;
        EXPECT_EQ(open("in.txt", mode), 0) << mode;
        EXPECT_EQ(gScriptError, 1) << mode;
    }
}

TEST_F(SEFileTest, MissingFilesAndReadOnlyFilesWriteNothing)
{
    EXPECT_EQ(open("missing.txt", "r"), 0);
    EXPECT_EQ(gScriptError, 0) << "a file that does not open is no script error";
    folder_.write("in.txt", "text");
    int32_t file = open("IN.TXT", "r");
    ASSERT_GT(file, 0) << "names are matched without regard to case";
    EXPECT_EQ(se("SE_FPrintf", {file, str("more")}), 0);
    // No open in this test answered file + 10, so the write answers 0.
    EXPECT_EQ(se("SE_FPrintf", {file + 10, str("more")}), 0);
    EXPECT_EQ(folder_.read("in.txt"), "text");
    // The file stays open; releasing the program closes it.
}

TEST_F(SEFileTest, DriveNamesMapIntoTheUserDataFolder)
{
    int32_t file = open("C:\\tal\\notes.txt", "w");
    ASSERT_GT(file, 0);
    EXPECT_EQ(se("SE_FPrintf", {file, str("%05d"), 7}), 5);
    se("SE_FClose", {file});
    // Reading with plain stdio shows where the bytes landed. The script's backslashes and the
    // slashes here must map to the same path.
    std::FILE* written = std::fopen(PLAT_MapPath("C:/tal/notes.txt").c_str(), "rb");
    ASSERT_NE(written, nullptr);
    // The zeroed buffer is longer than the five bytes read, so the text stays terminated for the
    // comparison.
    char bytes[8] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, written), 5u);
    std::fclose(written);
    EXPECT_STREQ(bytes, "00007");
}

TEST_F(SEFileTest, CatalogueMembersAreNeverWritten)
{
    TestSystemBase system;
    ASSERT_EQ(mkcat::write_catalogue("01.cat", {{"member.txt", "inside"}}), "");
    ASSERT_TRUE(system.loadCatalogues({"01.cat"}));
    int32_t file = open("member.txt", "w");
    ASSERT_GT(file, 0) << "a member opens read-only whatever the mode";
    EXPECT_EQ(se("SE_FPrintf", {file, str("text")}), 0);
    se("SE_FClose", {file});
}

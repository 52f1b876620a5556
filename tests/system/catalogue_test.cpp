/*
 * Checks the catalogue loader and its lookup: which index lines become entries, what makes an
 * index fail and with which message, and which entry a name reaches. Files come either from raw
 * index text with a data file of zero bytes, or from mkcat where the members' contents matter.
 * TestSystemBase loads them into the system record, and the tests then inspect the entries or read
 * members through SYS_LoadFile. The index names are relative, so the temporary folder has to be
 * entered before a load.
 */
#include "system/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/scripted_os.h"
#include "system/file.h"
#include "system/memory.h"
#include "system/scramble.h"
#include "tests/support/fast_memory.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/mkcat/mkcat.h"

namespace {
// Reads a member as the program would, by name and without saying which catalogue holds it. A
// failed load becomes the text "<null>", so a comparison fails with a readable value.
std::string load(const char* name)
{
    void* block = SYS_LoadFile(name, 0);
    if (!block)
        return "<null>";
    // gLastFileSize gives the length of the block just loaded, and the same size is needed to free
    // it.
    std::string bytes(static_cast<char*>(block), gLastFileSize);
    SYS_FreeMem(block, gLastFileSize);
    return bytes;
}

// Takes the text by value, so the scrambling in place works on a copy and the caller's text stays
// readable.
std::string scrambled(std::string text, uint8_t key)
{
    SYS_ScrambleBytes(text.data(), text.size(), key);
    return text;
}

// Writes an index text of our own making and a data file of `dataSize` bytes.
void write_raw_catalogue(
    const TempFolder& folder, const std::string& index, size_t dataSize, const std::string& name = "01.cat")
{
    folder.write(name, scrambled(index, kIndexScrambleKey));
    // The data size is given apart from the index, so a test can make the two disagree; the
    // contents do not matter to tests that only look at entries.
    folder.write(mkcat::data_file_name(name), std::string(dataSize, '\0'));
}

struct Entry {
    std::string name;
    uint32_t offset;
    uint32_t length;
};

// Copies the names into strings, so that comparing two lists compares text and not pointers.
std::vector<Entry> entries_of(const Catalogue* catalogue)
{
    std::vector<Entry> entries;
    for (int16_t i = 0; i < catalogue->entryCount; ++i)
        entries.push_back(
            {catalogue->entries[i].name, catalogue->entries[i].offset, catalogue->entries[i].length});
    return entries;
}

// The vector comparison inside EXPECT_EQ needs this operator, and the output operator below makes
// a mismatch readable.
bool operator==(const Entry& a, const Entry& b)
{
    return a.name == b.name && a.offset == b.offset && a.length == b.length;
}

std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << "{" << e.name << " @" << e.offset << " +" << e.length << "}";
}
} // namespace

TEST(CatalogueIndex, ReadsEntryLinesAndSkipsTheRest)
{
    struct Case {
        const char* what;
        std::string index;
        std::vector<Entry> entries; // sorted by name
    };
    // The index holds lengths only, and an entry's offset is the sum of the lengths of the entries
    // before it in the file. Sorting comes after that: v/b 1, V/a 2 and v/A1 3 get the offsets 0,
    // 1 and 3, and then V/B moves to the end with its offset 0. Skipped lines add nothing, so C 3
    // after "#B 2" starts at 0.
    const Case cases[] = {
        {"the first line is never an entry", "A 1\r\nB 2\r\n", {{"B", 0, 2}}},
        {"every line end", "title\rA 1\nB 2\r\nC 3\n\rD 4",
            {{"A", 0, 1}, {"B", 1, 2}, {"C", 3, 3}, {"D", 6, 4}}},
        {"empty, blank-led and '#' lines", "t\n\n A 1\n#B 2\nC 3\n\n\n", {{"C", 0, 3}}},
        {"a tab-led line has an empty name", "t\n\t5\nA 1\n", {{"", 0, 5}, {"A", 5, 1}}},
        {"a name without separator is skipped", "t\nNAME\nA 4\n", {{"A", 0, 4}}},
        {"blanks before the length", "t\nA \t  7\nB\t3\n", {{"A", 0, 7}, {"B", 7, 3}}},
        {"the text after the digits", "t\nA 7 bytes\nB 1x\n", {{"A", 0, 7}, {"B", 7, 1}}},
        {"names are upper-cased and sorted", "t\nv/b 1\nV/a 2\nv/A1 3\n",
            {{"V/A", 1, 2}, {"V/A1", 3, 3}, {"V/B", 0, 1}}},
        {"unsigned byte order, prefix first", "t\nAB 1\n\xe9 1\nA 1\nA_ 1\n",
            {{"A", 2, 1}, {"AB", 0, 1}, {"A_", 3, 1}, {"\xe9", 1, 1}}},
        {"empty members", "t\nA 0\nB 2\nC 0\n", {{"A", 0, 0}, {"B", 0, 2}, {"C", 2, 0}}},
        {"only a title", "title only", {}},
    };
    for (const Case& c : cases) {
        TempFolder folder(true);
        TestSystemBase system;
        // 100 bytes are more than the members of any case add up to, so no case can fail for want
        // of data.
        write_raw_catalogue(folder, c.index, 100);
        // This has to be an ASSERT, since the lines below read through the catalogue pointer.
        ASSERT_TRUE(system.loadCatalogues({"01.cat"})) << c.what;
        const Catalogue* catalogue = system.base().catalogues[0];
        EXPECT_EQ(entries_of(catalogue), c.entries) << c.what;
        EXPECT_STREQ(catalogue->dataFileName, "01.dat");
        EXPECT_EQ(catalogue->kind, CATK_LOCAL);
    }
}

TEST(CatalogueIndex, RefusesIndexesThatDoNotFitTheirData)
{
    struct Case {
        const char* what;
        std::string index;
        size_t dataSize;
    };
    // In the first case 6 + 5 = 11 passes the 10 bytes of data. In the second, 4294967295 + 2
    // would wrap to 1 in 32 bits and seem to fit, so the sum must not wrap unnoticed; 4294967296
    // alone would likewise wrap to 0. The zero byte case gives its length of 8, because a plain
    // literal would end at that byte.
    const Case cases[] = {
        {"a member passes the end of the data", "t\nA 6\nB 5\n", 10},
        {"lengths overflow 32 bits together", "t\nA 4294967295\nB 2\n", 10},
        {"a length beyond 32 bits", "t\nA 4294967296\n", 10},
        {"a negative length", "t\nA -1\n", 10},
        {"a separator without a length", "t\nA \n", 10},
        {"a length that is not a number", "t\nA x\n", 10},
        {"a zero byte in a name", std::string("t\nA\0B 1\n", 8), 10},
    };
    for (const Case& c : cases) {
        TempFolder folder(true);
        TestSystemBase system;
        write_raw_catalogue(folder, c.index, c.dataSize);
        EXPECT_FALSE(system.loadCatalogues({"01.cat"})) << c.what;
        // A refused index leaves its place in the array null, so there is no half-built catalogue
        // for a lookup to find.
        EXPECT_EQ(system.base().catalogues[0], nullptr) << c.what;
    }
}

TEST(CatalogueIndex, SaysWhatIsWrongWithAnIndexThatDoesNotFitItsData)
{
    struct Case {
        std::string index;
        size_t dataSize;
        std::string failure; // empty: it loads
    };
    const Case cases[] = {
        {"t\nA 6\nB 5\n", 10,
            "its members' lengths pass the end of 01.dat: they add up to 11 bytes, the file holds 10"},
        {"t\nA 6\nB 5\n", 11, ""},
        {"t\nA 6\nB 5\n", 12, ""},
        {"t\nA 4294967295\nB 0\n", 10,
            "its members' lengths pass the end of 01.dat: they add up to 4294967295 bytes, the file holds "
            "10"},
        {"t\nA 4294967295\nB 1\n", 10, "its members' lengths add up past 4 GB"},
        {"t\nA 4294967296\n", 10, "line 2 is malformed"},
        {"t\nA -1\n", 10, "line 2 is malformed"},
        {"t\n\nA 1\n#c\nB x\n", 10, "line 5 is malformed"},
        {"t\r\nA 1\r\nB \r\n", 10, "line 3 is malformed"}, // CR LF ends one line
        {"t\rA 1\rB +\r", 10, "line 3 is malformed"},
        {std::string("t\nA 1\nA\0B 1\n", 12), 10, "line 3 is malformed"},
    };
    for (const Case& c : cases) {
        TempFolder folder(true);
        TestSystemBase system;
        write_raw_catalogue(folder, c.index, c.dataSize);
        // An empty failure text stands for success, both in the table and in what
        // SYS_CatalogueFailure gives after a load that worked.
        EXPECT_EQ(system.loadCatalogues({"01.cat"}), c.failure.empty()) << c.index;
        EXPECT_EQ(SYS_CatalogueFailure(), c.failure) << c.index;
    }
}

TEST(CatalogueIndex, SaysWhyItsFilesDoNotServe)
{
    TempFolder folder(true);
    TestSystemBase system;
    struct Case {
        const char* index;
        std::string failure;
    };
    folder.write("01.cat", scrambled("t\nA 1\n", kIndexScrambleKey)); // no 01.dat
    folder.write("02.cat", "");
    // Writing a file below 04.cat makes 04.cat itself a folder.
    folder.write("04.cat/inside", "a folder in the index file's place");
    folder.write("catalog", scrambled("t\nA 1\n", kIndexScrambleKey));
    const Case cases[] = {
        {"01.cat", "its data file 01.dat does not open: No such file or directory"},
        {"02.cat", "it is empty"},
        {"03.cat", "it does not open: No such file or directory"},
        {"04.cat", "it does not open: Is a directory"},
        {"catalog", "its name has no suffix to make the data file's name of"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(system.loadCatalogues({c.index})) << c.index;
        EXPECT_EQ(SYS_CatalogueFailure(), c.failure) << c.index;
    }
    // One byte is just what "A 1" asks for, so the index refused in the first case now loads, and
    // the earlier message must be gone.
    folder.write("01.dat", "x");
    EXPECT_TRUE(system.loadCatalogues({"01.cat"}));
    EXPECT_EQ(SYS_CatalogueFailure(), std::string());
    // The load above has taken place 0, so a direct second load into it has to fail and set a
    // message again.
    EXPECT_EQ(SYS_LoadCatalogue(0, "01.cat", 1), 0);
    EXPECT_EQ(SYS_CatalogueFailure(), std::string("there is no free place for it in the list of catalogues"));
}

// Lets the load run out of memory at each of its four allocations in turn, and then gives it all
// it needs with a fifth.
TEST(CatalogueIndex, SaysWhenMemoryRunsOut)
{
    TempFolder folder(true);
    ASSERT_EQ(mkcat::write_catalogue("01.cat", {{"A", "a"}, {"B", "b"}}), "");
    struct Case {
        int allowed; // allocations that succeed before the heap refuses
        std::string failure;
    };
    // The message names the size of the index file, so the expected text is built from the file
    // mkcat really wrote.
    const std::string indexSize = std::to_string(SYS_GetFileSize("01.cat"));
    const Case cases[] = {
        {1, "out of memory for its " + indexSize + " bytes"}, // the index text
        {2, "out of memory"}, // the data file's name
        {3, "out of memory"}, // the catalogue's block
        {4, "out of memory"}, // its names
        {5, ""},
    };
    for (const Case& c : cases) {
        TestSystemBase system;
        FastMemoryMode mode(false); // every block comes from the heap, which refuses when told
        scripted_os_reset();
        // The out-of-memory box is answered with Ignore, so the load gets its refusal back and can
        // report it.
        scripted_os().abortRetryIgnoreAnswer = BoxAnswer::Ignore;
        static int allowed;
        // The counter is static because a lambda without captures can still reach it, so it must
        // be set anew for each case. With 2, the first two calls see 2 and 1 and succeed, the
        // third sees 0 and gets null, and so does every later one.
        allowed = c.allowed;
        gHeap.allocate
            = [](size_t size) -> void* { return allowed-- > 0 ? kStandardHeap.allocate(size) : nullptr; };
        testing::internal::CaptureStdout(); // the out-of-memory message and box
        testing::internal::CaptureStderr();
        EXPECT_EQ(system.loadCatalogues({"01.cat"}), c.failure.empty()) << c.allowed;
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        gHeap = kStandardHeap;
        EXPECT_EQ(SYS_CatalogueFailure(), c.failure) << c.allowed;
        scripted_os_reset();
    }
}

// Uses one record for all attempts, so a refused load must not stand in the way of the next one.
TEST(CatalogueIndex, RefusesMissingFilesAndBadNames)
{
    TempFolder folder(true);
    TestSystemBase system;
    folder.write("01.cat", scrambled("t\nA 1\n", kIndexScrambleKey));
    EXPECT_FALSE(system.loadCatalogues({"01.cat"})) << "no data file";
    EXPECT_FALSE(system.loadCatalogues({"02.cat"})) << "no index file";
    folder.write("catalog", scrambled("t\nA 1\n", kIndexScrambleKey));
    EXPECT_FALSE(system.loadCatalogues({"catalog"})) << "no suffix to change";
    folder.write("01.dat", "x");
    // This is the index of the first attempt, unchanged; only the data file has been added.
    EXPECT_TRUE(system.loadCatalogues({"01.cat"}));
}

// 32767 is the largest int16_t, the type that entries_of counts entries with. The members are all
// empty, so a data file of no bytes fits both counts, and only the number of entries decides.
TEST(CatalogueIndex, HoldsAtMost32767Entries)
{
    for (int count : {32767, 32768}) {
        TempFolder folder(true);
        TestSystemBase system;
        std::string index = "title\n";
        for (int i = 0; i < count; ++i)
            index += "M" + std::to_string(i) + " 0\n";
        write_raw_catalogue(folder, index, 0);
        EXPECT_EQ(system.loadCatalogues({"01.cat"}), count == 32767) << count;
        EXPECT_EQ(SYS_CatalogueFailure(), std::string(count == 32767 ? "" : "it has more than 32767 entries"))
            << count;
    }
}

TEST(CatalogueIndex, IsReadFromTheFileSystemEvenWhenACatalogueHoldsItsName)
{
    TempFolder folder(true);
    TestSystemBase system;
    // The first catalogue holds junk under both file names of the second. If that junk were used
    // as the index or the data of 02.cat, "b" could not read as "bee".
    ASSERT_EQ(mkcat::write_catalogue("01.cat", {{"02.cat", "not an index"}, {"02.dat", "junk"}}), "");
    ASSERT_EQ(mkcat::write_catalogue("02.cat", {{"B", "bee"}}), "");
    ASSERT_TRUE(system.loadCatalogues({"01.cat", "02.cat"}));
    EXPECT_EQ(load("b"), "bee");
}

TEST(CatalogueLookup, FindsNamesWithoutRegardToCase)
{
    TempFolder folder(true);
    TestSystemBase system;
    ASSERT_EQ(
        mkcat::write_catalogue("01.cat", {{"L/001.OBJ", "x"}, {"demo.txt", "y"}, {"Tex/Sun.jpg", "z"}}), "");
    ASSERT_TRUE(system.loadCatalogues({"01.cat"}));
    Catalogue* catalogue = system.base().catalogues[0];
    struct Case {
        const char* name;
        const char* found;
    };
    // Stored names are in upper case, whatever case mkcat was given. The near misses are one
    // character short and one too long, so neither a prefix nor an extension of a name may match.
    const Case cases[] = {
        {"l/001.obj", "L/001.OBJ"},
        {"DEMO.TXT", "DEMO.TXT"},
        {"tex/SUN.JPG", "TEX/SUN.JPG"},
        {"demo.tx", nullptr},
        {"demo.txtx", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The lookup gets a copy that is compared afterwards, which shows that folding the case
        // does not write into the caller's text.
        std::string name = c.name;
        CatalogueEntry* entry = SYS_FindCatalogueEntry(catalogue, name.c_str());
        EXPECT_STREQ(entry ? entry->name : nullptr, c.found) << c.name;
        EXPECT_EQ(name, c.name) << "the caller's text changed";
    }
    // A name longer than any stored one must simply not be found.
    std::string longName(300, 'a');
    EXPECT_EQ(SYS_FindCatalogueEntry(catalogue, longName.c_str()), nullptr);
}

// The name is 304 characters long and has to survive the index file, the load and the lookup
// uncut.
TEST(CatalogueLookup, FindsLongNames)
{
    TempFolder folder(true);
    TestSystemBase system;
    std::string longName = std::string(300, 'x') + ".bin";
    ASSERT_EQ(mkcat::write_catalogue("01.cat", {{longName, "long"}}), "");
    ASSERT_TRUE(system.loadCatalogues({"01.cat"}));
    EXPECT_EQ(load(longName.c_str()), "long");
}

TEST(CatalogueLookup, ThePrevailingCatalogueOfANameDependsOnTheLastHit)
{
    struct Case {
        bool local;
        std::vector<const char*> opens; // the last one is read
        const char* bytes;
        int16_t lastHit;
    };
    // Both catalogues hold X. Reading b hits the second one, which is then remembered as 1 and
    // searched first, so x comes from 02. Reading a moves the start back to 0, while a name found
    // nowhere leaves it alone. With drive catalogues the hit on b has no such effect and x comes
    // from 01.
    const Case cases[] = {
        {true, {"x"}, "x from 01", 0},
        {true, {"b", "x"}, "x from 02", 1},
        {true, {"b", "a", "x"}, "x from 01", 0},
        {true, {"b", "missing", "x"}, "x from 02", 1},
        {false, {"b", "x"}, "x from 01", 0},
    };
    for (const Case& c : cases) {
        TempFolder folder(true);
        TestSystemBase system;
        ASSERT_EQ(mkcat::write_catalogue("01.cat", {{"A", "a"}, {"X", "x from 01"}}), "");
        ASSERT_EQ(mkcat::write_catalogue("02.cat", {{"B", "b"}, {"X", "x from 02"}}), "");
        ASSERT_TRUE(system.loadCatalogues({"01.cat", "02.cat"}, c.local));
        std::string bytes;
        for (const char* name : c.opens)
            bytes = load(name);
        EXPECT_EQ(bytes, c.bytes) << c.opens.size() << " opens, local " << c.local;
        EXPECT_EQ(system.base().lastCatalogue, c.lastHit);
    }
}

// "A" and "a" become the same name. The first has offset 0 and length 2, the other would show
// offset 5 (2 + 3) and length 4, so the two numbers tell which one was found.
TEST(CatalogueLookup, TheFirstOfTwoEqualNamesWins)
{
    TempFolder folder(true);
    TestSystemBase system;
    write_raw_catalogue(folder, "t\nA 2\nB 3\na 4\n", 9);
    ASSERT_TRUE(system.loadCatalogues({"01.cat"}));
    CatalogueEntry* entry = SYS_FindCatalogueEntry(system.base().catalogues[0], "A");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->offset, 0u);
    EXPECT_EQ(entry->length, 2u);
}

TEST(CatalogueLookup, ComparesUnsignedBytesShorterFirst)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // As a signed char, 0x80 would be negative and sort before "Z" (0x5A), the wrong way round.
    // "B" against "AZ" shows that the first differing byte decides and length counts only when one
    // name is a prefix of the other.
    const Case cases[] = {
        {"A", "A", 0},
        {"A", "AB", -1},
        {"AB", "A", 1},
        {"Z", "\x80", -1},
        {"", "A", -1},
        {"B", "AZ", 1},
    };
    for (const Case& c : cases) {
        // The cast only satisfies the type of the name field; the literals must not be written to.
        CatalogueEntry a {0, 0, const_cast<char*>(c.a)};
        CatalogueEntry b {0, 0, const_cast<char*>(c.b)};
        // Only the sign of a comparison is promised, so the results are reduced to -1, 0 or 1
        // first.
        auto sign = [](int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ(sign(SYS_CompareCatalogueEntries(&a, &b)), c.sign) << c.a << " " << c.b;
        // The form that takes a bare name must order it as the form for two entries does, so both
        // are held to the same expected sign.
        EXPECT_EQ(sign(SYS_CompareCatalogueName(c.a, &b)), c.sign) << c.a << " " << c.b;
    }
}

TEST(CatalogueLookup, NothingIsFoundWhileCataloguesAreOff)
{
    TempFolder folder(true);
    TestSystemBase system;
    ASSERT_EQ(mkcat::write_catalogue("01.cat", {{"A", "a"}}), "");
    ASSERT_TRUE(system.loadCatalogues({"01.cat"}));
    // Starts at a value no hit can give, so the 0 below proves that the lookup wrote the index.
    int16_t index = -1;
    EXPECT_NE(SYS_FindCatalogueMember("a", &index), nullptr);
    EXPECT_EQ(index, 0);
    // Only the flag is cleared; the catalogue stays loaded, so the flag alone must stop the
    // lookup.
    system.base().runFlags &= ~RUNF_CATALOGUES;
    EXPECT_EQ(SYS_FindCatalogueMember("a", &index), nullptr);
}

TEST(CatalogueLoad, NeedsARoomInTheArray)
{
    TempFolder folder(true);
    ASSERT_EQ(mkcat::write_catalogue("01.cat", {{"A", "a"}}), "");
    TestSystemBase system;
    // This call has to come before loadCatalogues, while the zeroed record still has no array of
    // catalogues.
    EXPECT_EQ(SYS_LoadCatalogue(0, "01.cat", 1), 0) << "no array";
    // One index name makes an array of one, so place 0 is now taken and place 1 is the first
    // beyond the end.
    ASSERT_TRUE(system.loadCatalogues({"01.cat"}));
    EXPECT_EQ(SYS_LoadCatalogue(0, "01.cat", 1), 0) << "the entry is taken";
    EXPECT_EQ(SYS_LoadCatalogue(1, "01.cat", 1), 0) << "beyond the count";
    EXPECT_EQ(SYS_LoadCatalogue(-1, "01.cat", 1), 0);
}

TEST(CatalogueLoad, GivesADriveCatalogueItsKind)
{
    TempFolder folder(true);
    TestSystemBase system;
    ASSERT_EQ(mkcat::write_catalogue("01.cat", {{"A", "a"}}), "");
    // The false is passed to SYS_LoadCatalogue as 0, where the default passes 1 and gives
    // CATK_LOCAL.
    ASSERT_TRUE(system.loadCatalogues({"01.cat"}, false));
    EXPECT_EQ(system.base().catalogues[0]->kind, CATK_DRIVE);
}

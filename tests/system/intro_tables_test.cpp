/*
 * Checks the loaders that fill two global tables, captions and pictures, from semicolon-separated
 * text, from its packed form or from a catalogue. Each test writes its input, calls a loader and
 * then reads the global entries and their count. A load replaces what the previous one left, which
 * lets a single test load many inputs in turn. The expected tables record exactly what the parser
 * makes of odd input, so a change in its leniency shows up here.
 */
#include "system/intro_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/memory.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/mkcat/mkcat.h"
#include "tools/mkpack/mkpack.h"

namespace {
struct Demo {
    int32_t page, time, duration;
    std::string text;
    // Lets whole tables be compared in one expectation; the stream operator below gives GoogleTest
    // readable entries to print on a mismatch.
    bool operator==(const Demo&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Demo& d)
{
    return out << "{" << d.page << ", " << d.time << ", " << d.duration << ", \"" << d.text << "\"}";
}

// Copies the texts into strings, so the result stays valid when a later load replaces the global
// entries.
std::vector<Demo> demo_table()
{
    std::vector<Demo> table;
    for (int32_t i = 0; i < gDemoEntryCount; ++i)
        table.push_back(
            {gDemoEntries[i].page, gDemoEntries[i].time, gDemoEntries[i].duration, gDemoEntries[i].text});
    return table;
}

std::string packed(const std::string& text)
{
    std::string bytes;
    // A fatal assertion needs a function returning void, so a packing failure is only recorded and
    // the bytes are returned anyway.
    EXPECT_TRUE(mkpack::pack(text, &bytes));
    return bytes;
}

struct IntroTables : ::testing::Test {
    // Declared before the system, so the folder exists first and is removed last.
    TempFolder folder {true};
    TestSystemBase system;
};
} // namespace

TEST_F(IntroTables, ReadsTheCaptionTable)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<Demo> table;
    };
    // Leading blanks of a text go and trailing ones stay, so " b c " gives "b c ". A text without
    // its semicolon runs on past the line break to the next one: "abc", then "4", gives "abc4".
    // What follows then reads as 5, 6 and the invalid number "d", which ends the table.
    const Case cases[] = {
        {"one line", "898; 0; 4000;Welcome aboard;\r\n", {{898, 0, 4000, "Welcome aboard"}}},
        {"two lines and a comment", "/ captions\r\n1;2;3;a;\r\n/ more\r\n4;5;6; b c ;\r\n",
            {{1, 2, 3, "a"}, {4, 5, 6, "b c "}}},
        {"an invalid number ends the table", "1;2;3;a;\n4;5-;6;b;\n7;8;9;c;\n", {{1, 2, 3, "a"}}},
        {"the last byte is dropped", "1;2;3;abc", {{1, 2, 3, "ab"}}},
        {"a text field without its end", "1;2;3;abc\n4;5;6;d;\n", {{1, 2, 3, "abc4"}}},
        {"a missing text at the end", "1;2;3\n", {{1, 2, 3, ""}}},
        {"no entries", "/ nothing here\n", {}},
        {"one byte", "\n", {}},
    };
    for (const Case& c : cases) {
        folder.write("demo.txt", c.file);
        // The answer is 1 even when no entry results: it tells that a file was read, not that it
        // held anything.
        EXPECT_EQ(SYS_LoadDemoTable(), 1) << c.what;
        EXPECT_EQ(demo_table(), c.table) << c.what;
    }
}

TEST_F(IntroTables, KeepsAtMost99CaptionAnd49NameCharacters)
{
    std::string longText(150, 'x');
    folder.write("demo.txt", "1;2;3;" + longText + ";\n");
    folder.write("pix.txt", "1;2;" + longText + ";\n");
    ASSERT_EQ(SYS_LoadDemoTable(), 1);
    ASSERT_EQ(SYS_LoadPixTable(), 1);
    // The count also shows that the cut-off rest of a long text does not turn into a second entry.
    ASSERT_EQ(gDemoEntryCount, 1);
    ASSERT_EQ(gPixEntryCount, 1);
    EXPECT_EQ(std::string(gDemoEntries[0].text), std::string(kDemoTextLength, 'x'));
    EXPECT_EQ(std::string(gPixEntries[0].name), std::string(kPixTextLength, 'x'));
}

TEST_F(IntroTables, StopsAfter100Entries)
{
    std::string file;
    // Line i holds i, 2i and "name" with i, so the last entry kept, number 99, must read 99, 198
    // and "name99". The 20 lines after it are dropped without failing the load.
    for (int i = 0; i < 120; ++i)
        file += std::to_string(i) + ";" + std::to_string(i * 2) + ";name" + std::to_string(i) + ";\r\n";
    folder.write("pix.txt", file);
    ASSERT_EQ(SYS_LoadPixTable(), 1);
    ASSERT_EQ(gPixEntryCount, 100);
    EXPECT_EQ(gPixEntries[99].page, 99);
    EXPECT_EQ(gPixEntries[99].seconds, 198);
    EXPECT_STREQ(gPixEntries[99].name, "name99");
}

TEST_F(IntroTables, ReadsThePackedFormFirstWhilePackedFilesAreOn)
{
    struct Case {
        const char* what;
        bool packedOn;
        bool withPacked;
        bool withText;
        int32_t answer;
        const char* text;
    };
    const Case cases[] = {
        {"packed first", true, true, true, 1, "packed"},
        {"the text form when the packed one is missing", true, false, true, 1, "text"},
        {"the text form while packed files are off", false, true, true, 1, "text"},
        {"only the packed form, while packed files are off", false, true, false, 0, nullptr},
        {"neither", true, false, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that no file from the case before can be picked up.
        TempFolder root(true);
        system.base().runFlags = c.packedOn ? RUNF_PACKED : 0;
        if (c.withPacked)
            root.write("demo.pdb", packed("1;2;3;packed;\n"));
        if (c.withText)
            root.write("demo.txt", "1;2;3;text;\n");
        EXPECT_EQ(SYS_LoadDemoTable(), c.answer) << c.what;
        // A null text marks the cases where the load fails; the table is not looked at then.
        if (c.text) {
            ASSERT_EQ(gDemoEntryCount, 1) << c.what;
            EXPECT_STREQ(gDemoEntries[0].text, c.text) << c.what;
        }
    }
}

TEST_F(IntroTables, FallsBackToTheTextFormWhenThePackedOneIsBroken)
{
    std::string bytes = packed("1;2;3;packed;\n");
    // One byte short, so the packed data is incomplete and the loader has to turn to the text
    // file. Picture lines carry two numbers before the name, not three.
    folder.write("pix.pdb", bytes.substr(0, bytes.size() - 1));
    folder.write("pix.txt", "5;6;text;\n");
    ASSERT_EQ(SYS_LoadPixTable(), 1);
    ASSERT_EQ(gPixEntryCount, 1);
    EXPECT_STREQ(gPixEntries[0].name, "text");
}

TEST_F(IntroTables, ReadsFromACatalogue)
{
    // The entry is named in upper case here, while the loose files in the other tests are in lower
    // case; the load has to find it all the same.
    ASSERT_EQ(mkcat::write_catalogue("01.cat", {{"DEMO.PDB", packed("7;8;9;from the catalogue;\n")}}), "");
    ASSERT_TRUE(system.loadCatalogues({"01.cat"}));
    ASSERT_EQ(SYS_LoadDemoTable(), 1);
    EXPECT_EQ(demo_table(), (std::vector<Demo> {{7, 8, 9, "from the catalogue"}}));
}

TEST_F(IntroTables, ReplacesTheTableOnASecondLoad)
{
    folder.write("demo.txt", "1;2;3;first;\n4;5;6;second;\n");
    ASSERT_EQ(SYS_LoadDemoTable(), 1);
    SYS_FlushMemCaches(); // cached blocks count as held
    uint64_t held = gAllocatedBytes;
    // One entry in place of two, so the bytes held must fall if the old texts are freed.
    folder.write("demo.txt", "7;8;9;third;\n");
    ASSERT_EQ(SYS_LoadDemoTable(), 1);
    SYS_FlushMemCaches();
    EXPECT_EQ(demo_table(), (std::vector<Demo> {{7, 8, 9, "third"}}));
    EXPECT_LT(gAllocatedBytes, held) << "the first table's texts were not given back";
}

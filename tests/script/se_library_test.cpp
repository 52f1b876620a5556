// The SE_ library called from scripts: the dispatch, the output functions, arrays, strings, numbers,
// tables and the formatting functions.

#include "script/se_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_values.h"
#include "script/story_base.h"
#include "script/text_formatter.h"
#include "tests/script/se_fixture.h"

namespace {
// One call with its expected answer and whether it must raise a script error.
struct Case {
    const char* name;
    std::vector<int32_t> args;
    int32_t answer;
    bool error = false;
};

// Runs tables of calls against one loaded program, which holds the generated functions and the few
// extra ones in kExtra.
class SECallTest : public SELibraryTest {
protected:
    void SetUp() override
    {
        SELibraryTest::SetUp();
        loadLibrary(kExtra);
        gScriptError = 0;
    }

    // Runs the cases in order on the same engine state, so a case may rely on what an earlier one
    // wrote or freed. The arguments, including str() handles, are all made before the first call.
    // The flag is cleared before each call, so an expected error cannot spill into the next case.
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            gScriptError = 0;
            // The distance from the start of the vector gives the case number, which tells apart
            // several cases of one function.
            EXPECT_EQ(se(c.name, c.args), c.answer) << c.name << " case " << (&c - cases.data());
            EXPECT_EQ(gScriptError, c.error ? 1 : 0) << c.name << " case " << (&c - cases.data());
        }
        gScriptError = 0;
    }

    // Functions past the name table, reached by resolved operands only, and a static string.
    static constexpr const char* kExtra = R"(
.string word "static"
.func Past()
    k0
    libcall @4:65
    ret
.endf
.func Last()
    k0
    libcall @4:255
    ret
.endf
.func Word()
    return =word
.endf
)";
};
} // namespace

TEST_F(SECallTest, DispatchesEveryFunctionOfTheTable)
{
    // Leaving out a needed string, or passing a number that is no string handle, raises an error
    // while the answer stays 0. The key 0x10000 + 402 must answer the same as 402.
    check({
        {"SE_PutS", {}, 0, true},
        {"SE_PutI", {1}, 0, true},
        {"SE_Trace", {}, 0},
        {"SE_Assert", {0}, 0},
        {"SE_SetProfiling", {1}, 0},
        {"SE_SysStructureRead", {1, 2}, 0},
        {"SE_DMprintf", {0, str("%d"), 5}, 0},
        {"SE_Dprintf", {str("%d %s"), 5, str("x")}, 0},
        {"SE_Printf", {str("plain")}, 0},
        {"SE_ExportPrivateInfo", {402}, 3000},
        {"SE_ExportPrivateInfo", {0x10000 + 402}, 3000},
        {"SE_ExportPrivateInfo", {404}, 0},
        {"SE_ShowCallStack", {str("where")}, 0, true},
    });
    gScriptError = 0;
    // Past and Last name their library function by number, because the generated callers can reach
    // only functions that have a name. Both calls still answer 0, so a script goes on after the
    // error.
    EXPECT_EQ(call(0, "Past"), 0);
    EXPECT_EQ(gScriptError, 1) << "an index past the table has no code";
    gScriptError = 0;
    EXPECT_EQ(call(0, "Last"), 0);
    EXPECT_EQ(gScriptError, 1);
}

TEST_F(SECallTest, ExportsCountsOfTheEngine)
{
    // Taken before the allocation, so the check holds however many arrays already exist.
    int32_t arrays = static_cast<int32_t>(gStoryBase->arrays->count);
    EXPECT_EQ(se("SE_ExportPrivateInfo", {401}), 1) << "the calling task";
    EXPECT_EQ(se("SE_ExportPrivateInfo", {403}), 0) << "no objects";
    // This allocation is made straight from C++, yet the script sees the count grow, because both
    // use gStoryBase->arrays.
    SE_ArrayAlloc(4);
    EXPECT_EQ(se("SE_ExportPrivateInfo", {405}), arrays + 1);
}

TEST_F(SECallTest, ArrayFunctions)
{
    int32_t array = SE_ArrayAlloc(3);
    // The order matters: 77 is written before it is read back, and the array is freed before the
    // last read, which must then fail. Valid indexes for size 3 are 0 to 2. The id array + 50
    // stands for an array that was never made.
    check({
        {"SE_ArraySize", {array}, 3},
        {"SE_ArrayRead", {array, 2}, 0},
        {"SE_ArrayRead", {array, 3}, 0, true},
        {"SE_ArrayWrite", {array, 1, 77}, 0},
        {"SE_ArrayRead", {array, 1}, 77},
        {"SE_ArrayWrite", {array, -1, 77}, 0, true},
        {"SE_ArraySize", {array + 50}, 0, true},
        {"SE_ArrayAlloc", {0}, 0, true},
        {"SE_ArrayAlloc", {-5}, 0, true},
        {"SE_ArrayAlloc", {INT32_MIN}, 0, true},
        {"SE_ArrayFree", {array + 50}, 0, true},
        {"SE_ArrayFree", {array}, 0},
        {"SE_ArrayRead", {array, 1}, 0, true},
    });
    // An array made by a script is readable through the C++ function, so the ids are the same on
    // both sides.
    int32_t made = se("SE_ArrayAlloc", {2});
    EXPECT_EQ(SE_ArraySize(made), 2);
}

TEST_F(SECallTest, StringReadsAndLengths)
{
    int32_t hello = str("hello");
    int32_t empty = str("");
    // A missing index counts as 0, and an index out of range reads the first character and raises
    // an error. Handle 0 reads as a single space, hence length 1. Bytes are unsigned: 0xe9 does
    // not come back negative and sorts after 'a'. The filtered length drops each escape byte with
    // the character after it, so a, escape, B, c, d, e counts 4. That literal is split because B,
    // c, d and e would otherwise be read as part of the hex escape.
    check({
        {"SE_StringReadChar", {hello, 1}, 'e'},
        {"SE_StringReadChar", {hello}, 'h'},
        {"SE_StringReadChar", {hello, 5}, 'h', true},
        {"SE_StringReadChar", {hello, -1}, 'h', true},
        {"SE_StringReadChar", {empty, 0}, 0, true},
        {"SE_StringReadChar", {str("\xe9"), 0}, 0xe9},
        {"SE_StringReadChar", {0, 0}, ' ', true},
        {"SE_StringLen", {hello}, 5},
        {"SE_StringLen", {empty}, 0},
        {"SE_StringLen", {0}, 1, true},
        {"SE_FilteredStringLen",
            {str("a\x1b"
                 "Bcde")},
            4},
        {"SE_FilteredStringLen", {str("ab\x1b")}, 2},
        {"SE_FilteredStringLen", {str("\x1b\x1b\x1bx")}, 0},
        {"SE_StringStr", {hello, hello}, 0},
        {"SE_StringStr", {hello, str("ll")}, 2},
        {"SE_StringStr", {hello, str("L")}, -1},
        {"SE_StringStr", {hello, str("xyz")}, -1},
        {"SE_StringStr", {hello, empty}, 0},
        {"SE_strcmp", {str("a"), str("b")}, -1},
        {"SE_strcmp", {str("same"), str("same")}, 0},
        {"SE_strcmp", {str("b"), str("a")}, 1},
        {"SE_strcmp", {str("\xe9"), str("a")}, 1},
        {"SE_strcmp", {str("A"), str("a")}, -1},
    });
}

TEST_F(SECallTest, StringWrites)
{
    struct WriteCase {
        std::vector<int32_t> args; // after the string
        std::string after;
        bool error;
    };
    // With one value after the string, that value is the character and the index is 0. An index
    // out of range raises an error but still writes at index 0, giving "Qello". Only the low byte
    // is stored: 0x121 becomes 0x21, '!'. Writing 0 at index 2 ends the text there, leaving "he".
    const WriteCase cases[] = {
        {{1, 'A'}, "hAllo", false},
        {{'Z'}, "Zello", false},
        {{9, 'Q'}, "Qello", true},
        {{-1, 'Q'}, "Qello", true},
        {{4, 0x121}, "hell!", false},
        {{2, 0}, "he", false},
    };
    for (const WriteCase& c : cases) {
        // Writes change the string itself, so each case needs a fresh one.
        int32_t hello = str("hello");
        std::vector<int32_t> args {hello};
        args.insert(args.end(), c.args.begin(), c.args.end());
        gScriptError = 0;
        EXPECT_EQ(se("SE_StringWriteChar", args), 0);
        // TextOf keeps gScriptError as it was, so the check after it still sees the flag of the
        // write.
        EXPECT_EQ(TextOf(hello), c.after);
        EXPECT_EQ(gScriptError, c.error ? 1 : 0) << c.after;
    }
    // Without an answer this becomes handle 0, and the checks below fail instead of reading an
    // empty optional.
    int32_t word = call(0, "Word").value_or(0);
    gScriptError = 0;
    EXPECT_EQ(se("SE_StringWriteChar", {word, 0, 'S'}), 0);
    EXPECT_EQ(TextOf(word), "Static") << "static strings are written in place";
    int32_t empty = str("");
    EXPECT_EQ(se("SE_StringWriteChar", {empty, 0, 'x'}), 0);
    EXPECT_EQ(gScriptError, 1) << "an empty text has no byte to write";
    EXPECT_EQ(TextOf(empty), "");
    gScriptError = 0;
    EXPECT_EQ(se("SE_StringWriteChar", {0, 0, 'x'}), 0);
    EXPECT_EQ(gScriptError, 1);
}

TEST_F(SECallTest, SubstringsAndCopies)
{
    int32_t hello = str("hello");
    struct SubCase {
        std::vector<int32_t> args;
        std::string text;
        bool error;
    };
    // A count that is too large stops at the end of the text, and a missing count takes the rest.
    // A start at the end or below 0 gives an empty text without an error, while a negative count
    // raises one. Handle 0 is read as a single space here too.
    const SubCase cases[] = {
        {{hello, 2, 100}, "llo", false},
        {{hello, 1, 2}, "el", false},
        {{hello, 1}, "ello", false},
        {{hello, 0, 0}, "", false},
        {{hello, 5, 1}, "", false},
        {{hello, 5}, "", false},
        {{hello, -1, 2}, "", false},
        {{hello, INT32_MIN, 2}, "", false},
        {{hello, 1, -1}, "", true},
        {{0, 0, 1}, " ", true},
    };
    for (const SubCase& c : cases) {
        gScriptError = 0;
        int32_t sub = se("SE_StringSub", c.args);
        // Dynamic strings have negative handles, and even the failing cases must answer a real
        // one.
        EXPECT_LT(sub, 0) << c.text;
        EXPECT_EQ(TextOf(sub), c.text) << c.text;
        EXPECT_EQ(gScriptError, c.error ? 1 : 0) << c.text;
    }
    gScriptError = 0;
    int32_t copy = se("SE_MakeString", {hello});
    EXPECT_NE(copy, hello);
    EXPECT_EQ(TextOf(copy), "hello");
    EXPECT_EQ(se("SE_FreeString", {copy}), 0);
    // The table of dynamic strings is keyed by the positive number, hence the minus sign.
    EXPECT_EQ(SYS_IdTableFind(gStoryBase->dynamicStrings, -copy), 0);
    // Freeing a handle that is already gone does nothing and raises no error.
    EXPECT_EQ(se("SE_FreeString", {copy}), 0);
    EXPECT_EQ(gScriptError, 0);
}

TEST_F(SECallTest, IntegerFunctions)
{
    // These cases show that arguments arrive in the right order and number; SE_GGT takes from one
    // value up to the full eleven. A single value comes back unchanged, sign included. Fixed-point
    // cells have 16 fraction bits: 0x18000 is 1.5 and 0x20000 is 2, so their product is 0x30000,
    // or 3. SE_MulDivFix gives 6 * 7 / 4 = 10.5, cut to 10. Zero divisors raise an error.
    check({
        {"SE_GGT", {12, 18, 8}, 2},
        {"SE_GGT", {12, 18}, 6},
        {"SE_GGT", {7}, 7},
        {"SE_GGT", {-7}, -7},
        {"SE_GGT", {0, 5}, 5},
        {"SE_GGT", {-12, 18}, 6},
        {"SE_GGT", {0, 0}, 0},
        {"SE_GGT", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}, 2},
        {"SE_KGV", {4, 6}, 12},
        {"SE_KGV", {4, 6, 10}, 12},
        {"SE_KGV", {-4, 6}, -12},
        {"SE_KGV", {0, 0}, 0, true},
        {"SE_KGV", {0, 5}, 0},
        {"SE_Sqrt", {15}, 3},
        {"SE_Sqrt", {16}, 4},
        {"SE_Sqrt", {-4}, 0},
        {"SE_Distance3", {3, 4, 0}, 5},
        {"SE_Distance3", {0x6000, 0, 0}, 0x6000},
        {"SE_MulFix", {0x18000, 0x20000}, 0x30000},
        {"SE_DivFix", {0x30000, 0x20000}, 0x18000},
        {"SE_DivFix", {1, 0}, 0, true},
        {"SE_MulDivFix", {6, 7, 4}, 10},
        {"SE_MulDivFix", {6, 7, 0}, 0, true},
        {"SE_LinFunc", {0, 10, 0, 100, 5}, 50},
        {"SE_LinFunc", {0, 10, 0, 100, -1}, 0},
        {"SE_LinFunc", {0, 10, 0, 100, 11}, 100},
        {"SE_LinFuncSum", {0, 10, 0, 100, 0, 10}, 550},
        {"SE_LogFunc", {100, 10, 1000, 0, 200}, 100},
        {"SE_CubicPoly", {10, 5, 2, 14, 1, 3, 12}, 19},
    });
}

TEST_F(SECallTest, TableFunctions)
{
    int32_t table = se("SE_TableAlloc");
    EXPECT_NE(table, 0);
    // The cases build on each other. Adding answers 1 for a new key and 0 when it replaces a
    // value, and a key added without a value stores itself, as 9 does. SE_TableNew picks the key
    // and answers it. Removing answers the value that was stored. Unlike arrays, an unknown table
    // answers 0 without an error.
    check({
        {"SE_TableFind", {table, 5}, 0},
        {"SE_TableSize", {table}, 0},
        {"SE_TableNext", {table}, 0},
        {"SE_TableAdd", {table, 5, 1}, 1},
        {"SE_TableAdd", {table, 5, 2}, 0},
        {"SE_TableFind", {table, 5}, 2},
        {"SE_TableAdd", {table, 9}, 1},
        {"SE_TableFind", {table, 9}, 9},
        {"SE_TableExists", {table, 9}, 1},
        {"SE_TableExists", {table, 10}, 0},
        {"SE_TableNew", {table, 44}, 2},
        {"SE_TableFind", {table, 2}, 44},
        {"SE_TableSize", {table}, 3},
        {"SE_TableRemove", {table, 5}, 2},
        {"SE_TableRemove", {table, 5}, 0},
        {"SE_TableSize", {table}, 2},
        {"SE_TableAdd", {table + 50, 1, 1}, 0},
        {"SE_TableFind", {table + 50, 1}, 0},
        {"SE_TableFree", {table + 50}, 0},
        {"SE_TableFree", {table}, 0},
        {"SE_TableFind", {table, 2}, 0},
    });
}

TEST_F(SECallTest, TableNextWalksEveryKeyOnce)
{
    int32_t table = se("SE_TableAlloc");
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < 40; ++i) {
        // The keys run from 3 to 510 in rising order. None is 0, because 0 both starts the walk
        // and marks its end.
        keys.push_back(i * 13 + 3);
        se("SE_TableAdd", {table, keys.back(), i});
    }
    std::vector<int32_t> seen;
    int32_t first = se("SE_TableNext", {table});
    EXPECT_EQ(se("SE_TableNext", {table, 0}), first);
    // The size limit stops the loop after 41 keys, so a walk that goes in circles fails the
    // comparison instead of hanging.
    for (int32_t key = first; key != 0 && seen.size() <= keys.size(); key = se("SE_TableNext", {table, key}))
        seen.push_back(key);
    // The walk may give the keys in any order, so they are sorted before being compared with the
    // rising list.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, keys);
}

TEST_F(SECallTest, SortsItemsByName)
{
    // names[i] belongs to items[i]. Sorted by name the order is A, b, c, so the items become 20,
    // 10, 30.
    const int32_t names[] = {str("b"), str("A"), str("c")};
    const int32_t items[] = {10, 20, 30};
    int32_t itemArray = SE_MakeArrayFromCells(3, items);
    int32_t nameArray = SE_MakeArrayFromCells(3, names);
    EXPECT_EQ(se("SE_QSortByName", {itemArray, nameArray, 0, 2}), 0);
    EXPECT_EQ(SE_ArrayRead(itemArray, 0), 20);
    EXPECT_EQ(SE_ArrayRead(itemArray, 1), 10);
    EXPECT_EQ(SE_ArrayRead(itemArray, 2), 30);
    EXPECT_EQ(gScriptError, 0);
    // The last index is inclusive, so 2 covers all three cells and 3 is one too far.
    EXPECT_EQ(se("SE_QSortByName", {itemArray, nameArray, 0, 3}), 0);
    EXPECT_EQ(gScriptError, 1) << "last past both arrays";
}

TEST_F(SECallTest, FormatsIntoNewStrings)
{
    int32_t format = str("%d-%s-%x");
    int32_t abc = str("abc");
    // Both names must format alike, taking their values from the call's own arguments.
    for (const char* name : {"SE_SPrintf", "SE_StringSPrintf"}) {
        int32_t text = se(name, {format, 42, abc, 255});
        EXPECT_EQ(TextOf(text), "42-abc-ff") << name;
    }
    // The V functions take their values from an array instead, one cell per conversion.
    const int32_t cells[] = {7, 0x1f};
    int32_t values = SE_MakeArrayFromCells(2, cells);
    for (const char* name : {"SE_VSPrintf", "SE_StringVSPrintf"}) {
        int32_t text = se(name, {str("%d/%X"), values});
        EXPECT_EQ(TextOf(text), "7/1F") << name;
    }
    EXPECT_EQ(gScriptError, 0);
    int32_t text = se("SE_VSPrintf", {str("[%d]"), values + 50});
    EXPECT_EQ(TextOf(text), "[0]");
    EXPECT_EQ(gScriptError, 1) << "an array id that names no array";
    gScriptError = 0;
    // The format needs no value, yet the bad array id still raises the error, so the id is checked
    // whether or not a cell is read.
    text = se("SE_VSPrintf", {str("plain"), values + 50});
    EXPECT_EQ(TextOf(text), "plain");
    EXPECT_EQ(gScriptError, 1);
}

TEST_F(SECallTest, FormattedStringsAreCut)
{
    int32_t text = se("SE_SPrintf", {str("%6000d"), 1});
    std::string result = TextOf(text);
    // The same limit as for file writes: 4999 characters, with the mark in the last 15.
    ASSERT_EQ(result.size(), 4999u);
    EXPECT_EQ(result.substr(4984), kTruncatedMark);
}

TEST_F(SECallTest, ValuesPastTheCallersCellsReadZero)
{
    // Far more conversions than the caller's block holds cells: the values past it read 0.
    std::string format;
    for (int i = 0; i < 64; ++i)
        format += "%d,";
    std::string result = TextOf(se("SE_SPrintf", {str(format.c_str()), 5}));
    // Only the two ends are checked: the one value given, and the last ten conversions, which lie
    // well past the caller's cells.
    EXPECT_EQ(result.substr(0, 2), "5,");
    EXPECT_EQ(result.substr(result.size() - 20), "0,0,0,0,0,0,0,0,0,0,");
}

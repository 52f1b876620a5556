/*
 * Checks the strings, arrays and tables that scripts hold by integer handle. Each test starts with
 * a small loaded program that supplies one static string, and calls the value functions directly.
 * raises runs an operation and tells whether it set the script error flag, which matters because
 * the kinds differ: a missing array is an error, a missing table is not. Several case tables work
 * on one shared value, so their rows build on each other and must keep their order.
 */
#include "script/script_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "script/program.h"
#include "script/story_base.h"
#include "tests/script/script_fixture.h"

namespace {
// A program whose string area holds "F" (the function name) and the writable string "abc".
constexpr const char* kProgram = R"(
.string word "abc"
.func F()
    push =word
    return
.endf
)";

class ScriptValuesTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        load(kProgram);
        gScriptError = 0;
    }

    // Runs the operation and answers whether it raised the script error flag.
    template<typename Operation> bool raises(Operation operation)
    {
        gScriptError = 0;
        operation();
        // The flag is cleared before and after, so a later check of gScriptError sees only what
        // ran outside this helper.
        bool raised = gScriptError == 1;
        gScriptError = 0;
        return raised;
    }

    // Gets the handle by running F, which returns it. Without an answer it is 0, which names no
    // string.
    int32_t wordHandle() { return call(0, "F").value_or(0); }
};

// For a missing array SE_ArraySize answers 0 and raises the error, so the result is empty.
std::vector<int32_t> cells_of(int32_t array)
{
    std::vector<int32_t> cells;
    for (int32_t i = 0; i < SE_ArraySize(array); ++i)
        cells.push_back(SE_ArrayRead(array, i));
    return cells;
}
} // namespace

// Positive handles are offsets into the static area, negative ones name dynamic strings. The last
// offset, size - 1, is the final zero byte and so an empty text, while size itself is an error.
// INT32_MIN is tried because its negation does not fit in 32 bits.
TEST_F(ScriptValuesTest, StringHandlesNameStaticAndDynamicStrings)
{
    const int32_t size = static_cast<int32_t>(gStoryBase->stringSize);
    int32_t dynamic = SE_MakeString("made");
    struct Case {
        const char* what;
        int32_t handle;
        std::string text;
        bool error;
    };
    const Case cases[] = {
        {"the static string", wordHandle(), "abc", false},
        {"the last byte of the area", size - 1, "", false},
        {"the area size", size, " ", true},
        {"handle 0", 0, " ", true},
        {"a dynamic string", dynamic, "made", false},
        {"a dynamic id never handed out", dynamic - 100, " ", true},
        {"the most negative handle", INT32_MIN, " ", true},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(raises([&] { text = SE_GetStringText(c.handle); }), c.error) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

// The text is copied when the string is made, so changing source afterwards has no effect. A null
// pointer raises the error but still gives a handle, to the text NULL. Freeing a handle twice, or
// one that is static or 0, is quiet, while reading a freed one is an error.
TEST_F(ScriptValuesTest, DynamicStringsAreMadeCopiedAndFreed)
{
    std::string source = "copy me";
    int32_t handle = SE_MakeString(source.c_str());
    source[0] = 'X';
    EXPECT_LT(handle, 0);
    EXPECT_STREQ(SE_GetStringText(handle), "copy me");
    int32_t other = SE_MakeString("");
    EXPECT_NE(other, handle);
    EXPECT_STREQ(SE_GetStringText(other), "");

    int32_t null = 0;
    EXPECT_TRUE(raises([&] { null = SE_MakeString(nullptr); }));
    EXPECT_STREQ(SE_GetStringText(null), "NULL");

    SE_FreeString(handle);
    EXPECT_TRUE(raises([&] { SE_GetStringText(handle); })) << "a freed string is gone";
    EXPECT_FALSE(raises([&] {
        SE_FreeString(handle);
        SE_FreeString(0);
        SE_FreeString(wordHandle());
        SE_FreeString(INT32_MIN);
    })) << "freeing what is no dynamic string does nothing";
    EXPECT_STREQ(SE_GetStringText(wordHandle()), "abc");
}

// An index outside the text raises the error and the byte goes to index 0 instead, so hello
// becomes Qello; an empty text has no place for it and stays empty. Only the low byte counts:
// 0x121 writes 0x21, an exclamation mark. The last two rows share the static string, which goes
// from abc to abz and then to a.
TEST_F(ScriptValuesTest, WritesBytesIntoTexts)
{
    struct Case {
        const char* what;
        const char* text; // null: the static string "abc"
        int32_t index;
        int32_t value;
        std::string after;
        bool error;
    };
    const Case cases[] = {
        {"a byte inside", "hello", 1, 'A', "hAllo", false},
        {"the low byte of the value", "hello", 4, 0x121, "hell!", false},
        {"at the length", "hello", 5, 'Q', "Qello", true},
        {"a negative index", "hello", -1, 'Q', "Qello", true},
        {"an empty text", "", 0, 'x', "", true},
        {"a zero byte shortens a dynamic text", "longer text", 6, 0, "longer", false},
        {"a zero byte at index 0", "abc", 0, 0, "", false},
        {"into the static string", nullptr, 2, 'z', "abz", false},
        {"a zero byte into the static string", nullptr, 1, 0, "a", false},
    };
    for (const Case& c : cases) {
        int32_t handle = c.text ? SE_MakeString(c.text) : wordHandle();
        EXPECT_EQ(raises([&] { SE_StringWriteChar(handle, c.index, c.value); }), c.error) << c.what;
        EXPECT_EQ(SE_GetStringText(handle), c.after) << c.what;
        SE_FreeString(handle); // a shortened text gives its block back whole: the teardown counts it
    }
    EXPECT_TRUE(raises([] { SE_StringWriteChar(0, 0, 'x'); }));
    EXPECT_TRUE(raises([] { SE_StringWriteChar(0x7fffffff, 0, 'x'); }));
}

// The new text may be longer than the old one and the handle still names it. Static strings,
// missing handles and a null text are refused with 0, without raising the error flag.
TEST_F(ScriptValuesTest, ReplacingATextKeepsTheHandle)
{
    int32_t handle = SE_MakeString("old");
    EXPECT_EQ(SE_ReplaceStringText(handle, "a new and longer text"), 1);
    EXPECT_STREQ(SE_GetStringText(handle), "a new and longer text");
    EXPECT_EQ(SE_ReplaceStringText(wordHandle(), "static"), 0);
    EXPECT_STREQ(SE_GetStringText(wordHandle()), "abc");
    EXPECT_EQ(SE_ReplaceStringText(handle - 50, "missing"), 0);
    EXPECT_EQ(SE_ReplaceStringText(0, "zero"), 0);
    EXPECT_EQ(SE_ReplaceStringText(handle, nullptr), 0);
    EXPECT_EQ(gScriptError, 0);
}

// The row that writes -7 to cell 1 must come before the one that reads it. 0x7fffffff cells of 4
// bytes would take 0x1fffffffc bytes, more than 32 bits can count, so the request is refused.
TEST_F(ScriptValuesTest, ArraysCheckTheirSizesAndIndices)
{
    int32_t array = SE_ArrayAlloc(3);
    ASSERT_NE(array, 0);
    struct Case {
        const char* what;
        std::function<int32_t()> operation;
        int32_t answer;
        bool error;
    };
    const Case cases[] = {
        {"size", [&] { return SE_ArraySize(array); }, 3, false},
        {"last cell of a fresh array", [&] { return SE_ArrayRead(array, 2); }, 0, false},
        {"read past the end", [&] { return SE_ArrayRead(array, 3); }, 0, true},
        {"read below 0", [&] { return SE_ArrayRead(array, -1); }, 0, true},
        {"read of no array", [&] { return SE_ArrayRead(array + 99, 0); }, 0, true},
        {"size of no array", [&] { return SE_ArraySize(array + 99); }, 0, true},
        {"write of no array", [&] { return SE_ArrayWrite(array + 99, 0, 1); }, 0, true},
        {"write answers the value", [&] { return SE_ArrayWrite(array, 1, -7); }, -7, false},
        {"written cell", [&] { return SE_ArrayRead(array, 1); }, -7, false},
        {"0 cells", [] { return SE_ArrayAlloc(0); }, 0, true},
        {"-1 cells", [] { return SE_ArrayAlloc(-1); }, 0, true},
        {"INT32_MIN cells", [] { return SE_ArrayAlloc(INT32_MIN); }, 0, true},
        {"cells past 32-bit sizes", [] { return SE_ArrayAlloc(0x7fffffff); }, 0, true},
        {"0 cells from cells", [] { return SE_MakeArrayFromCells(0, nullptr); }, 0, true},
    };
    for (const Case& c : cases) {
        int32_t answer = 0;
        EXPECT_EQ(raises([&] { answer = c.operation(); }), c.error) << c.what;
        EXPECT_EQ(answer, c.answer) << c.what;
    }
}

// The sign of length tells whether an array was ever written: -3 is a fresh array of three cells.
// The write to index 5 fails and changes no cell, but still turns the length to 3.
TEST_F(ScriptValuesTest, AFailedWriteStillMarksTheArrayWritten)
{
    int32_t array = SE_ArrayAlloc(3);
    EXPECT_EQ(SE_FindArray(array)->length, -3) << "never written";
    EXPECT_TRUE(raises([&] { SE_ArrayWrite(array, 5, 9); }));
    EXPECT_EQ(SE_FindArray(array)->length, 3);
    EXPECT_EQ(cells_of(array), (std::vector<int32_t> {0, 0, 0}));
}

// An array made from cells counts as written from the start. Freeing it twice raises the error,
// unlike strings and tables.
TEST_F(ScriptValuesTest, ArraysFromCellsAreWrittenAndFreeable)
{
    const int32_t values[] = {4, 5, 6};
    int32_t array = SE_MakeArrayFromCells(3, values);
    EXPECT_EQ(SE_FindArray(array)->length, 3);
    EXPECT_EQ(cells_of(array), (std::vector<int32_t> {4, 5, 6}));
    SE_ArrayFree(array);
    EXPECT_EQ(SE_FindArray(array), nullptr);
    EXPECT_TRUE(raises([&] { SE_ArrayFree(array); }));
}

// The rows use one table in turn. SE_TableAdd answers 1 for a new key and 0 for a known one, whose
// value it still replaces: key 5 goes from 1 to 2. Key 7 holds 0, so only SE_TableExists tells it
// from an absent key; its row adds 1 + 1 = 2. Keys 5 and 7 make the size 2 until 5 is removed.
TEST_F(ScriptValuesTest, TablesAnswerZeroForUnknownTablesAndKeys)
{
    int32_t table = SE_TableAlloc();
    ASSERT_NE(table, 0);
    struct Case {
        const char* what;
        std::function<int32_t()> operation;
        int32_t answer;
    };
    const Case cases[] = {
        {"find in a fresh table", [&] { return SE_TableFind(table, 5); }, 0},
        {"size of a fresh table", [&] { return SE_TableSize(table); }, 0},
        {"next of a fresh table", [&] { return SE_TableNext(table, 0); }, 0},
        {"remove from a fresh table", [&] { return SE_TableRemove(table, 5); }, 0},
        {"first add", [&] { return SE_TableAdd(table, 5, 1); }, 1},
        {"second add of the key", [&] { return SE_TableAdd(table, 5, 2); }, 0},
        {"the second value", [&] { return SE_TableFind(table, 5); }, 2},
        {"exists", [&] { return SE_TableExists(table, 5); }, 1},
        {"absent key", [&] { return SE_TableExists(table, 6); }, 0},
        {"a key holding 0 exists", [&] { return SE_TableAdd(table, 7, 0) + SE_TableExists(table, 7); }, 2},
        {"size", [&] { return SE_TableSize(table); }, 2},
        {"remove answers the value", [&] { return SE_TableRemove(table, 5); }, 2},
        {"size after the remove", [&] { return SE_TableSize(table); }, 1},
        {"add to no table", [&] { return SE_TableAdd(table + 50, 1, 1); }, 0},
        {"new in no table", [&] { return SE_TableNew(table + 50, 1); }, 0},
        {"find in no table", [&] { return SE_TableFind(table + 50, 1); }, 0},
        {"size of no table", [&] { return SE_TableSize(table + 50); }, 0},
        {"next in no table", [&] { return SE_TableNext(table + 50, 0); }, 0},
    };
    for (const Case& c : cases) {
        int32_t answer = 0;
        EXPECT_FALSE(raises([&] { answer = c.operation(); })) << c.what;
        EXPECT_EQ(answer, c.answer) << c.what;
    }
    SE_TableFree(table);
    EXPECT_EQ(SE_TableAdd(table, 1, 1), 0) << "a freed table is gone";
    SE_TableFree(table); // nothing
}

// A fresh handle points at one common empty table, and the first pair gives it a table of its own.
// The common one must therefore never receive a pair nor be freed with a handle, or other fresh
// tables would change or break.
TEST_F(ScriptValuesTest, FreshTablesShareTheEmptyTableUntilTheirFirstPair)
{
    int32_t a = SE_TableAlloc();
    int32_t b = SE_TableAlloc();
    EXPECT_EQ(SYS_IdTableFind(gStoryBase->tables, a), reinterpret_cast<intptr_t>(gEmptyScriptTable));
    EXPECT_EQ(SE_TableNew(a, 10), 2) << "keys are handed out like ids, from 2";
    EXPECT_NE(SYS_IdTableFind(gStoryBase->tables, a), reinterpret_cast<intptr_t>(gEmptyScriptTable));
    EXPECT_EQ(SE_TableFind(b, 2), 0) << "the other table still shares the empty one";
    EXPECT_EQ(gEmptyScriptTable->count, 0u);
    SE_TableFree(b); // the shared table stays
    EXPECT_EQ(SE_TableAdd(SE_TableAlloc(), 1, 1), 1);
}

// Key 3 is taken by hand, so the second new key passes over it and becomes 4.
TEST_F(ScriptValuesTest, NewKeysSkipKeysInUse)
{
    int32_t table = SE_TableAlloc();
    SE_TableAdd(table, 3, 30);
    EXPECT_EQ(SE_TableNew(table, 20), 2);
    EXPECT_EQ(SE_TableNew(table, 40), 4);
    EXPECT_EQ(SE_TableFind(table, 4), 40);
}

// The seven cells are the pairs 1-10, 2-20 and 1-11 and a lone key 9. Key 1 occurs twice, which
// leaves three keys.
TEST_F(ScriptValuesTest, TablesFromCellsKeepTheLastValueOfAKey)
{
    const int32_t cells[] = {1, 10, 2, 20, 1, 11, 9};
    int32_t table = SE_MakeTableFromCells(7, cells);
    EXPECT_EQ(SE_TableSize(table), 3);
    EXPECT_EQ(SE_TableFind(table, 1), 11);
    EXPECT_EQ(SE_TableFind(table, 2), 20);
    EXPECT_EQ(SE_TableExists(table, 9), 1) << "an odd count gives the last key the value 0";
    EXPECT_EQ(SE_TableFind(table, 9), 0);
}

// 0 both starts the walk and ends it, so the keys are made as i * 37 + 1 and begin at 1. The order
// of the visits is not promised, hence the sort; keys is ascending already, and a key seen twice
// or left out would make the lists differ.
TEST_F(ScriptValuesTest, TableNextVisitsEveryKeyOnce)
{
    int32_t table = SE_TableAlloc();
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < 100; ++i) {
        keys.push_back(i * 37 + 1);
        SE_TableAdd(table, keys.back(), i);
    }
    std::vector<int32_t> seen;
    for (int32_t key = SE_TableNext(table, 0); key != 0; key = SE_TableNext(table, key))
        seen.push_back(key);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, keys);
}

// Both bounds are inclusive. Cells 0 to 2 have the names b, A and c, so items 1, 2, 3 become 2, 1,
// 3. The names do not move with the items: the second sort pairs the names in cells 1 to 3 with
// the items now there, 1, 3 and 4, and gives 1, 4, 3.
TEST_F(ScriptValuesTest, SortsItemsByTheirNamesIgnoringCase)
{
    const int32_t names[] = {SE_MakeString("b"), SE_MakeString("A"), SE_MakeString("c"), SE_MakeString("a0")};
    const int32_t items[] = {1, 2, 3, 4};
    int32_t itemArray = SE_MakeArrayFromCells(4, items);
    int32_t nameArray = SE_MakeArrayFromCells(4, names);
    SE_QSortByName(itemArray, nameArray, 0, 2);
    EXPECT_EQ(cells_of(itemArray), (std::vector<int32_t> {2, 1, 3, 4}));
    EXPECT_EQ(cells_of(nameArray), (std::vector<int32_t>(names, names + 4))) << "names stay as they are";
    SE_QSortByName(itemArray, nameArray, 1, 3);
    // The names of cells 1 .. 3 are A, c and a0: A before a0 (a shorter text first), then c.
    EXPECT_EQ(cells_of(itemArray), (std::vector<int32_t> {2, 1, 4, 3}));
    EXPECT_EQ(gScriptError, 0);
}

// A range of one cell or less and a missing array do nothing and raise nothing. A bound outside an
// array is an error, and the items stay untouched. The name array has two cells, so 1 is the last
// bound that both arrays allow.
TEST_F(ScriptValuesTest, SortsOnlyInsideBothArrays)
{
    const int32_t items[] = {1, 2, 3};
    const int32_t names[] = {SE_MakeString("c"), SE_MakeString("b")};
    int32_t itemArray = SE_MakeArrayFromCells(3, items);
    int32_t nameArray = SE_MakeArrayFromCells(2, names);
    struct Case {
        const char* what;
        int32_t items, names, first, last;
        bool error;
    };
    const Case cases[] = {
        {"first = last", itemArray, nameArray, 1, 1, false},
        {"first > last", itemArray, nameArray, 1, 0, false},
        {"no item array", itemArray + 50, nameArray, 0, 1, false},
        {"no name array", itemArray, nameArray + 50, 0, 1, false},
        {"last past the name array", itemArray, nameArray, 0, 2, true},
        {"last past the item array", nameArray, itemArray, 0, 3, true},
        {"negative first", itemArray, nameArray, -1, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raises([&] { SE_QSortByName(c.items, c.names, c.first, c.last); }), c.error) << c.what;
        EXPECT_EQ(cells_of(itemArray), (std::vector<int32_t> {1, 2, 3})) << c.what;
    }
    SE_QSortByName(itemArray, nameArray, 0, 1);
    EXPECT_EQ(cells_of(itemArray), (std::vector<int32_t> {2, 1, 3}));
}

// Both items are 0, so the cells look the same after the sort; the length going from -2 to 2 is
// what shows the write.
TEST_F(ScriptValuesTest, SortingANeverWrittenArrayWritesIt)
{
    int32_t itemArray = SE_ArrayAlloc(2);
    const int32_t names[] = {SE_MakeString("y"), SE_MakeString("x")};
    SE_QSortByName(itemArray, SE_MakeArrayFromCells(2, names), 0, 1);
    EXPECT_EQ(SE_FindArray(itemArray)->length, 2);
    EXPECT_EQ(cells_of(itemArray), (std::vector<int32_t> {0, 0}));
}

TEST_F(ScriptValuesTest, TheProgramsReleaseFreesEveryValue)
{
    SE_MakeString("one");
    SE_ArrayAlloc(10);
    SE_TableAdd(SE_TableAlloc(), 1, 2);
    // The values belong to the program: freeing it empties the three tables, which themselves stay
    // in the StoryBase.
    SE_FreeProgram();
    EXPECT_EQ(gStoryBase->dynamicStrings->count, 0u);
    EXPECT_EQ(gStoryBase->arrays->count, 0u);
    EXPECT_EQ(gStoryBase->tables->count, 0u);
    // The fixture's teardown checks that every block came back.
}

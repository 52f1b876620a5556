/*
 * Tests the parser for text pages and the table that its entries go into. The parser walks a
 * writable buffer, decodes each quoted text and hands id and text to a sink, which can stop it.
 * The first tests run it alone with a sink that collects the entries; the later ones load pages by
 * number from a folder or a catalogue and look texts up by id. The loaded texts are dynamic
 * strings of the program, so a program has to be loaded first and they go when it is freed.
 */
#include "script/text_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "script/program.h"
#include "script/script_values.h"
#include "script/story_base.h"
#include "script/texts.h"
#include "tests/script/script_fixture.h"
#include "tests/support/test_system_base.h"
#include "tools/mkcat/mkcat.h"

namespace {
using Entries = std::vector<std::pair<int32_t, std::string>>;

// The sink copies the text into its entry, so nothing depends on the parser's buffer later.
// Returning true asks for the next entry.
bool collect(void* context, int32_t id, const char* text)
{
    static_cast<Entries*>(context)->emplace_back(id, text);
    return true;
}

// Parses the page from a buffer of exactly its size and one byte more, which holds a marker the parser
// may overwrite only with a terminator.
Entries parse(const std::string& page)
{
    std::vector<char> buffer(page.begin(), page.end());
    // A quote cut off by the end of the page needs a terminator just behind the last byte, which
    // is why this one byte may change to 0. Any other value there means the parser wrote too far.
    buffer.push_back('@');
    Entries entries;
    int32_t count = SE_ParseTextPage(buffer.data(), static_cast<uint32_t>(page.size()), collect, &entries);
    // The parser's count must match the number of entries the sink received.
    EXPECT_EQ(count, static_cast<int32_t>(entries.size()));
    EXPECT_TRUE(buffer.back() == '@' || buffer.back() == 0);
    return entries;
}

// Three entries, the second made of two pieces on two lines. The table tests below count on that
// number.
constexpr const char* kPage = R"(# Texts of the tests
100 "Hello"
101 = "joined "
      "over lines"
// a comment
102 "caption"
)";

using TextTableTest = ScriptTest;
} // namespace

TEST(TextPage, ParsesEntriesPiecesEscapesAndRemarks)
{
    // Text in parentheses is a remark and is dropped, but only an unescaped parenthesis closes or
    // opens one. A raw line feed ends a piece even without its closing quote; the rest of that
    // text, def, is then skipped as a line without an id.
    struct Case {
        const char* what;
        std::string page;
        Entries entries;
    };
    // An octal escape runs on as long as octal digits follow: \0102 is 66, a B, while \1018 stops
    // before the 8 and gives A8. Only 8 bits are kept, so \777, which is 511, becomes 255. Ids
    // keep 32 bits, so 4294967297 becomes 1.
    const Case cases[] = {
        {"one entry", "100 \"Hello\"", {{100, "Hello"}}},
        {"a remark between two words", "1 \"word (a remark) word\"", {{1, "word  word"}}},
        {"escapes in a remark are left out too", "1 \"a(\\)b)c\"", {{1, "ac"}}},
        {"a closing parenthesis alone stays", "1 \"a)b\"", {{1, "a)b"}}},
        {"pieces joined over lines", "1 \"first\"\n\"second\"", {{1, "firstsecond"}}},
        {"pieces joined on one line", "1 \"a\"  \"b\" \"c\"", {{1, "abc"}}},
        {"anything between id and quote", "7 = text: \"x\"", {{7, "x"}}},
        {"id 0 is skipped", "0 \"zero\"\n2 \"two\"", {{2, "two"}}},
        {"a line without digits is skipped", "abc \"x\"\n3 \"y\"", {{3, "y"}}},
        {"a line without a quote is skipped", "8 no quote\n9 \"x\"", {{9, "x"}}},
        {"the quote must be on the id's line", "8\n\"x\"", {}},
        {"a '#' line with an id and a piece", "# 3 \"x\"\n4 \"y\"", {{4, "y"}}},
        {"a '//' line", "  // 3 \"x\"\n4 \"y\"", {{4, "y"}}},
        {"a comment after an entry", "1 \"a\" # 2 \"b\"\n3 \"c\"", {{1, "a"}, {3, "c"}}},
        {"two entries on one line", "1 \"a\" 2 \"b\"", {{1, "a"}, {2, "b"}}},
        {"a raw line feed ends the piece", "5 \"abc\ndef\"\n6 \"g\"", {{5, "abc"}, {6, "g"}}},
        {"carriage returns are blanks", "1 \"a\"\r\n2 \"b\"\r\n", {{1, "a"}, {2, "b"}}},
        {"octal escapes take every octal digit", "6 \"\\101\\0102\\1018\"", {{6, "ABA8"}}},
        {"octal values keep 8 bits", "6 \"\\777\"", {{6, "\xff"}}},
        {"letter escapes", "6 \"\\b\\n\\r\\t\"", {{6, "\b\n\r\t"}}},
        {"other escapes give the character", "6 \"\\\"\\\\\\q\\(\"", {{6, "\"\\q("}}},
        {"an escaped zero ends the text", "6 \"ab\\0cd\"", {{6, "ab"}}},
        {"an empty text", "3 \"\"", {{3, ""}}},
        {"a quote cut by the end of the page", "7 \"abc", {{7, "abc"}}},
        {"a backslash at the end of the page", "7 \"abc\\", {{7, "abc"}}},
        {"an id cut by the end of the page", "12", {}},
        {"ids wrap at 32 bits", "4294967297 \"x\"", {{1, "x"}}},
        {"an empty page", "", {}},
        {"the page of the tests", kPage, {{100, "Hello"}, {101, "joined over lines"}, {102, "caption"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.page), c.entries) << c.what;
}

TEST(TextPage, StopsWhenTheSinkRefuses)
{
    std::string page = "1 \"a\"\n2 \"b\"\n3 \"c\"";
    int32_t calls = 0;
    // The counter travels through the context pointer, because only a lambda without captures
    // converts to a plain callback. It answers true for the first entry and false for the second.
    auto refuse_second
        = [](void* context, int32_t, const char*) { return ++*static_cast<int32_t*>(context) < 2; };
    // The refused entry is still counted, so the result is 2, and the third entry is never handed
    // over.
    EXPECT_EQ(SE_ParseTextPage(page.data(), static_cast<uint32_t>(page.size()), refuse_second, &calls), 2);
    EXPECT_EQ(calls, 2);
}

TEST_F(TextTableTest, LoadsPagesIntoTheTextTableSortedById)
{
    load(".func F()\n    return 0\n.endf\n");
    // The ids are out of order within this page, and page 1 is loaded after it with higher ones.
    // The table has to be in order over all pages: 10, 30, 100, 101, 102.
    folder_.write("T/2.txt", "30 \"thirty\"\n10 \"ten\"\n");
    folder_.write("T/1.txt", kPage);
    EXPECT_EQ(SE_LoadText(2), 1);
    EXPECT_EQ(SE_LoadText(1), 1);
    ASSERT_EQ(gStoryBase->textCount, 5);
    // Neighbours must differ as well as be in order, since no id occurs twice here.
    for (int32_t i = 1; i < gStoryBase->textCount; ++i)
        EXPECT_LT(gStoryBase->texts[i - 1].id, gStoryBase->texts[i].id);
    EXPECT_STREQ(SE_GetStringText(SE_ReadText(101)), "joined over lines");
    EXPECT_STREQ(SE_GetStringText(SE_ReadText(10)), "ten");
    EXPECT_LT(SE_ReadText(30), 0) << "texts are dynamic strings";
    EXPECT_EQ(SE_ReadText(11), 0);
    EXPECT_EQ(SE_ReadText(0), 0);
    // This function gives the text itself instead of a handle. For a missing id it gives one
    // blank, never null, so the caller can print the result as it is.
    EXPECT_STREQ(SE_GetTextString(102), "caption");
    EXPECT_STREQ(SE_GetTextString(999), " ");
    EXPECT_EQ(gScriptError, 0) << "a missing text for the engine's own messages is no script error";
}

TEST_F(TextTableTest, PagesThatCannotBeReadAnswerZero)
{
    load(".func F()\n    return 0\n.endf\n");
    folder_.write("T/4.txt", "");
    folder_.write("T/5.txt", "# nothing but a comment\n");
    EXPECT_EQ(SE_LoadText(3), 0) << "missing";
    // An empty file counts as unreadable, just like a missing one. The next page has content but
    // no entries, and that is enough for 1.
    EXPECT_EQ(SE_LoadText(4), 0) << "empty";
    EXPECT_EQ(SE_LoadText(5), 1) << "a page without entries is still read";
    EXPECT_EQ(gStoryBase->textCount, 0);
    EXPECT_EQ(SE_ReadText(1), 0);
    EXPECT_STREQ(SE_GetTextString(1), " ");
}

TEST_F(TextTableTest, APageLoadedTwiceAddsItsEntriesTwice)
{
    load(".func F()\n    return 0\n.endf\n");
    folder_.write("T/1.txt", kPage);
    EXPECT_EQ(SE_LoadText(1), 1);
    // Nothing checks for ids that are already there. The second load adds three more entries and
    // three more strings, and a lookup finds one of the equal entries.
    EXPECT_EQ(SE_LoadText(1), 1);
    EXPECT_EQ(gStoryBase->textCount, 6);
    EXPECT_STREQ(SE_GetStringText(SE_ReadText(100)), "Hello");
    EXPECT_EQ(gStoryBase->dynamicStrings->count, 6u);
}

TEST_F(TextTableTest, ReadsPagesFromCatalogues)
{
    load(".func F()\n    return 0\n.endf\n");
    TestSystemBase system;
    // An empty result means that the catalogue was written; otherwise it would be the error text.
    ASSERT_EQ(mkcat::write_catalogue("01.cat", {{"T/7.txt", "584 \"Graphics\"\n585 \"Caption\"\n"}}), "");
    ASSERT_TRUE(system.loadCatalogues({"01.cat"}));
    // Page 7 was never written to the folder as a file, so it can only come from the catalogue.
    EXPECT_EQ(SE_LoadText(7), 1);
    EXPECT_STREQ(SE_GetTextString(585), "Caption");
}

TEST_F(TextTableTest, TextsGoWithTheProgram)
{
    load(".func F()\n    return 0\n.endf\n");
    folder_.write("T/1.txt", kPage);
    EXPECT_EQ(SE_LoadText(1), 1);
    SE_FreeProgram();
    // The table holds handles of strings that go with the program, so it must be emptied at the
    // same time.
    EXPECT_EQ(gStoryBase->textCount, 0);
    EXPECT_EQ(gStoryBase->texts, nullptr);
    // A lookup with no table left answers 0, as for any missing id.
    EXPECT_EQ(SE_ReadText(100), 0);
}

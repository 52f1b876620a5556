/*
 * Checks how a text becomes lines and then an instance with one child per visible character.
 * B3D_SplitTextLines cuts the text at breaks and at blanks; B3D_CreateTextInst places the glyphs
 * of those lines by the font's advances and the alignment flags. A font is one table of integers:
 * a body number for each code, followed by an advance for each code. Advances are half widths, so
 * a character of the built-in font is 1.0 wide and a line's measure equals its number of
 * characters.
 */
#include "engine3d/text_instances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine3d/engine3d_fixture.h"

namespace {
using TextInstancesTest = Engine3DTest;

const int32_t* builtIn()
{
    return gB3DFont.data();
}

std::vector<std::string> lines_of(const std::string& text, Fixed width, const int32_t* font = builtIn())
{
    // The splitter fills a buffer of the caller's, which must have room for kMaxTextLines entries.
    // A line is only a start and a length in the text, so the text has to outlive it.
    B3DTextLine lines[kMaxTextLines];
    const int32_t count = B3D_SplitTextLines(text.c_str(), font, width, lines);
    std::vector<std::string> found;
    for (int32_t i = 0; i < count; ++i)
        found.push_back(
            text.substr(static_cast<size_t>(lines[i].start), static_cast<size_t>(lines[i].length)));
    return found;
}

struct Glyph {
    int32_t body;
    Fixed x, y;
    bool operator==(const Glyph&) const = default;
};
// Lets a failed comparison print the glyphs' numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Glyph& g)
{
    return out << "{" << g.body << ", " << g.x << ", " << g.y << "}";
}

// The glyph children of a text instance, in order.
std::vector<Glyph> glyphs(const B3DInstance* parent)
{
    std::vector<Glyph> found;
    for (ListNode* node = SYS_FirstNode(&parent->children); node; node = SYS_NextNode(node)) {
        // A glyph whose body is not loaded carries kNoBody, shown as -1 here. That is why the
        // layout tests, which load no bodies, expect -1 throughout.
        const B3DInstance* child = B3D_InstOf(node);
        EXPECT_TRUE(child->flags & B3DF_BODY_CHILD);
        EXPECT_EQ(child->position[2], 0);
        found.push_back(
            {child->bodyNumber == kNoBody ? -1 : child->bodyNumber, child->position[0], child->position[1]});
    }
    return found;
}

constexpr Fixed kHalf = kFixedOne / 2;
constexpr Fixed kW = kB3DFontLineWidth;
} // namespace

TEST_F(TextInstancesTest, TheBuiltInFontHasABodyForEveryCodeAndHalfAnAdvance)
{
    struct Case {
        int code;
        int32_t body;
    };
    // Codes 32 to 126 run from body 600 on, so 65 gives 600 + 65 - 32 = 633. Seven codes above 127
    // have bodies 696 to 702, and the other codes tried here share 695.
    const Case cases[] = {{0, 695}, {31, 695}, {32, 600}, {33, 601}, {65, 633}, {126, 694}, {127, 695},
        {195, 695}, {196, 696}, {197, 695}, {214, 697}, {220, 698}, {223, 702}, {228, 699}, {246, 700},
        {252, 701}, {255, 695}};
    for (const Case& c : cases)
        EXPECT_EQ(gB3DFont[static_cast<size_t>(c.code)], c.body) << "code " << c.code;
    for (int code = 0; code < kB3DFontCodes; ++code)
        EXPECT_EQ(gB3DFont[static_cast<size_t>(kB3DFontCodes + code)], kHalf) << "code " << code;
}

TEST_F(TextInstancesTest, SplitsLinesAtBreaksAndAtTheLastBlankThatFits)
{
    const std::string a96(96, 'a'), a97(97, 'a'), a98(98, 'a');
    struct Case {
        std::string text;
        Fixed width;
        std::vector<std::string> lines;
    };
    // A line must measure less than the width. At 5.0, "ab cd" measures 5.0 and is cut back to
    // "ab"; at 6.0 it fits. The blank or break where a line ends belongs to neither line, and a
    // break at the end of the text opens an empty last line.
    const Case cases[] = {
        {"one#two", kW, {"one", "two"}}, // '#' breaks whatever the width
        {"one#two", 2 * kFixedOne, {"one", "two"}},
        {"one\ntwo", kW, {"one", "two"}},
        {"one two", kW, {"one two"}}, // the blank stays in the line
        {a96 + " bb", kW, {a96 + " bb"}}, // 99 characters fit under 100.0
        {a97 + " bb", kW, {a97, "bb"}}, // 100 measure the width: wrapped at the blank
        {a98 + " bb", kW, {a98, "bb"}},
        {"ab cd ef", 5 * kFixedOne, {"ab", "cd", "ef"}},
        {"ab cd ef", 6 * kFixedOne, {"ab cd", "ef"}},
        {"ab cd ef", 9 * kFixedOne, {"ab cd ef"}},
        {"a\n", kW, {"a", ""}},
        {"", kW, {""}},
        {"a##b", kW, {"a", "", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines_of(c.text, c.width), c.lines) << '"' << c.text << "\" in " << c.width;
}

TEST_F(TextInstancesTest, AWordWiderThanTheLineGetsALineOfItsOwn)
{
    struct Case {
        std::string text;
        Fixed width;
        std::vector<std::string> lines;
    };
    // Without a blank to go back to, a line runs on to the end of its word and words are never
    // cut: "abcdefg" stays whole in 6.0. In "x abcdefg" the blank after x is the last chance to
    // wrap.
    const Case cases[] = {
        {"aaaa bbbbbbbbbbbb cc", 6 * kFixedOne, {"aaaa", "bbbbbbbbbbbb", "cc"}},
        {"abcdef gh", 6 * kFixedOne, {"abcdef", "gh"}}, // exactly the width
        {"abcde gh", 6 * kFixedOne, {"abcde", "gh"}}, // one short of the width: wrapped at the blank
        {"abcd g", 6 * kFixedOne, {"abcd", "g"}}, // a line must measure less than the width
        {"abc g", 6 * kFixedOne, {"abc g"}},
        {"abcdefg", 6 * kFixedOne, {"abcdefg"}},
        {"x abcdefg", 6 * kFixedOne, {"x", "abcdefg"}},
        {"abcdefg#x", 6 * kFixedOne, {"abcdefg", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines_of(c.text, c.width), c.lines) << '"' << c.text << "\" in " << c.width;
}

TEST_F(TextInstancesTest, MakesAtMostAHundredLines)
{
    struct Case {
        std::string text;
        size_t lines;
    };
    // n breaks make n + 1 lines, so 99 breaks just reach the limit of 100. What follows is
    // dropped, not joined to the last line: the hundredth line of words is a plain "x".
    std::string breaks98(98, '#'), breaks99(99, '#'), breaks150(150, '#'), words;
    for (int i = 0; i < 120; ++i)
        words += "x#";
    const Case cases[]
        = {{breaks98, 99}, {breaks99, 100}, {breaks99 + "#", 100}, {breaks150, 100}, {words, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(lines_of(c.text, kW).size(), c.lines) << c.text.size() << " characters";
    EXPECT_EQ(lines_of(words, kW).back(), "x");
}

TEST_F(TextInstancesTest, MeasuresALineByTwiceTheAdvancesOfAllItsCharacters)
{
    B3DTextLine lines[kMaxTextLines];
    ASSERT_EQ(B3D_SplitTextLines("one two#x", builtIn(), kW, lines), 2);
    // Seven characters of twice 0.5 each; the '#' is not counted.
    EXPECT_EQ(lines[0].measure, 7 * kFixedOne) << "the blank takes its own advance";
    EXPECT_EQ(lines[1].measure, kFixedOne);
    // A null text gives no lines, whereas an empty one gives one empty line.
    EXPECT_EQ(B3D_SplitTextLines(nullptr, builtIn(), kW, lines), 0);
}

TEST_F(TextInstancesTest, LaysOutEachLineFromTheOriginDownwards)
{
    B3DInstance* text = B3D_CreateTextInst("ab#c", builtIn(), 0, kW);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->name, "ab#c");
    EXPECT_TRUE(text->flags & B3DF_INVISIBLE);
    // Positions are glyph centres: the first stands half a width from the origin, at 0.5, the next
    // at 1.5. Lines are 2.0 high, which puts their centres at -1.0 and -3.0.
    EXPECT_EQ(glyphs(text),
        (std::vector<Glyph> {
            {-1, kHalf, -kFixedOne}, {-1, 3 * kHalf, -kFixedOne}, {-1, kHalf, -3 * kFixedOne}}));
    for (ListNode* node = SYS_FirstNode(&text->children); node; node = SYS_NextNode(node))
        EXPECT_FALSE(B3D_InstOf(node)->flags & B3DF_INVISIBLE) << "the glyphs show";
}

TEST_F(TextInstancesTest, AlignsLinesAndTheBlockByTheFlags)
{
    struct Case {
        uint32_t flags;
        std::vector<Fixed> xs; // of "abc" on the first line
        std::vector<Fixed> ys; // of the three lines of "abc#d#e"
    };
    // "abc" is 3.0 wide: right-aligned it starts at -3.0, its first centre at -2.5; centred it
    // starts at -1.5, its first centre at -1.0. Three lines are 6.0 high, so the first centre lies
    // at 6.0 - 1.0 = 5.0 with B3DTF_BOTTOM and at 3.0 - 1.0 = 2.0 with B3DTF_MIDDLE. If both flags
    // of a direction are set, B3DTF_RIGHT and B3DTF_BOTTOM win.
    const Case cases[] = {
        {0, {kHalf, 3 * kHalf, 5 * kHalf}, {-kFixedOne, -3 * kFixedOne, -5 * kFixedOne}},
        {B3DTF_RIGHT, {-5 * kHalf, -3 * kHalf, -kHalf}, {-kFixedOne, -3 * kFixedOne, -5 * kFixedOne}},
        {B3DTF_CENTRE, {-kFixedOne, 0, kFixedOne}, {-kFixedOne, -3 * kFixedOne, -5 * kFixedOne}},
        {B3DTF_RIGHT | B3DTF_CENTRE, {-5 * kHalf, -3 * kHalf, -kHalf},
            {-kFixedOne, -3 * kFixedOne, -5 * kFixedOne}},
        {B3DTF_BOTTOM, {kHalf, 3 * kHalf, 5 * kHalf}, {5 * kFixedOne, 3 * kFixedOne, kFixedOne}},
        {B3DTF_MIDDLE, {kHalf, 3 * kHalf, 5 * kHalf}, {2 * kFixedOne, 0, -2 * kFixedOne}},
        {B3DTF_BOTTOM | B3DTF_MIDDLE, {kHalf, 3 * kHalf, 5 * kHalf},
            {5 * kFixedOne, 3 * kFixedOne, kFixedOne}},
    };
    for (const Case& c : cases) {
        B3DInstance* text = B3D_CreateTextInst("abc#d#e", builtIn(), c.flags, kW);
        ASSERT_NE(text, nullptr);
        const std::vector<Glyph> g = glyphs(text);
        ASSERT_EQ(g.size(), 5u);
        // The breaks make no glyphs, so the first three belong to "abc" and the fourth and fifth
        // are "d" and "e".
        EXPECT_EQ((std::vector<Fixed> {g[0].x, g[1].x, g[2].x}), c.xs) << "flags 0x" << std::hex << c.flags;
        EXPECT_EQ((std::vector<Fixed> {g[0].y, g[3].y, g[4].y}), c.ys) << "flags 0x" << std::hex << c.flags;
        B3D_InstFree(text);
    }
}

TEST_F(TextInstancesTest, AdvancesByTwiceEachCharactersOwnAdvance)
{
    // A copy, so that the changed advances do not reach the shared built-in font.
    std::vector<int32_t> font(gB3DFont.begin(), gB3DFont.end());
    font[kB3DFontCodes + 'i'] = kFixedOne / 4;
    font[kB3DFontCodes + 'w'] = kFixedOne;
    font['w'] = 1234;
    font['i'] = 1235;
    B3DInstance* text = B3D_CreateTextInst("wiw", font.data(), 0, kW);
    // The first w covers 0 to 2.0, the i 2.0 to 2.5 and the second w 2.5 to 4.5, with centres at
    // 1.0, 2.25 and 3.5.
    EXPECT_EQ(glyphs(text),
        (std::vector<Glyph> {
            {-1, kFixedOne, -kFixedOne}, {-1, 9 * kFixedOne / 4, -kFixedOne}, {-1, 7 * kHalf, -kFixedOne}}));
    B3D_InstFree(text);
    font[kB3DFontCodes + 'w'] = 4 * kFixedOne; // 8.0 wide: a word of two is 16.0, over the width 10.0
    text = B3D_CreateTextInst("ww ww", font.data(), B3DTF_RIGHT, 10 * kFixedOne);
    // Each word gets its own line and starts at -16.0, with centres at -12.0 and -4.0. The blank
    // between them leaves no glyph.
    EXPECT_EQ(glyphs(text),
        (std::vector<Glyph> {{-1, -12 * kFixedOne, -kFixedOne}, {-1, -4 * kFixedOne, -kFixedOne},
            {-1, -12 * kFixedOne, -3 * kFixedOne}, {-1, -4 * kFixedOne, -3 * kFixedOne}}));
}

TEST_F(TextInstancesTest, TheParentShowsTheBodyOfTheExclamationMarkAndTheGlyphsTheirs)
{
    // 601 is the font's body for '!'. The text "AB" has none, so the parent takes it from the font
    // and not from the text.
    makeBody({601, 2 * kFixedOne, {{0, 0, 0}}});
    makeBody({kDefaultGlowBody});
    makeBody({633});
    B3DScene* scene = B3D_SceneAlloc();
    B3D_SceneEnable(scene);
    B3DInstance* text = B3D_CreateTextInst("AB", builtIn(), 0, kW);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->bodyNumber, 601);
    EXPECT_EQ(text->size, 2 * kFixedOne);
    EXPECT_TRUE(text->flags & B3DF_INVISIBLE);
    std::vector<B3DInstance*> children = members(&text->children);
    ASSERT_EQ(children.size(), 3u) << "the parent's glow, then the two glyphs";
    EXPECT_EQ(children[0]->bodyNumber, kDefaultGlowBody);
    EXPECT_TRUE(children[0]->flags & B3DF_INVISIBLE) << "what the parent's body gave it is hidden too";
    EXPECT_EQ(children[1]->bodyNumber, 633);
    EXPECT_EQ(children[2]->bodyNumber, kNoBody) << "body 634 is not loaded";
    EXPECT_FALSE(children[1]->flags & B3DF_INVISIBLE);
    // The children were made before the parent had a scene, so this call has to take them along.
    B3D_InstAddToScene(text, scene);
    EXPECT_TRUE(children[1]->flags & B3DF_UPLOADED) << "glyphs go into the parent's scene";
    EXPECT_EQ(children[1]->scene, scene);
}

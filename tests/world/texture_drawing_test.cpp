// Scripts drawing into texture slots, measuring and breaking text, and making 3-D text.
#include <gtest/gtest.h>

#include <string>

#include "game/hooks.h"
#include "tests/integration/golden_picture.h"
#include "tests/support/screen_fonts.h"
#include "tests/world/cockpit_fixture.h"

namespace {
// Adds real font files to the cockpit fixture, so that text can be measured and wrapped, and
// offers helpers that turn script arrays and instance trees into vectors a test can compare.
class TextureDrawing : public CockpitTest {
protected:
    void SetUp() override
    {
        CockpitTest::SetUp();
        // The font files must be in the folder before GUI_OpenSystemFonts looks for them; without
        // them the assertion below stops the test.
        WriteScreenFonts(folder_);
        ASSERT_EQ(GUI_OpenSystemFonts(), 1);
    }
    void TearDown() override
    {
        // The fonts are closed before the base fixture is taken down, in the reverse order of
        // SetUp.
        GUI_CloseSystemFonts();
        CockpitTest::TearDown();
    }

    // The cells of a script array of strings, as texts.
    static std::vector<std::string> lines(int32_t array)
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < SE_ArraySize(array); ++i)
            texts.push_back(SE_GetStringText(SE_ArrayRead(array, i)));
        return texts;
    }

    // The child instances of a record, in order.
    static std::vector<B3DInstance*> children(B3DInstance* inst)
    {
        std::vector<B3DInstance*> list;
        for (ListNode* node = SYS_FirstNode(&inst->children); node; node = SYS_NextNode(node))
            list.push_back(B3D_InstOf(node));
        return list;
    }

    // One recorded call of the symbol hook, with the arguments the test cares about. The defaulted
    // comparison lets a whole vector of calls be checked at once.
    struct SymbolCall {
        int32_t px, py, pen, view;
        bool operator==(const SymbolCall&) const = default;
    };
    // Static because the hook is a lambda without captures and can reach no member of the running
    // test. It outlives a test, so the user clears it first.
    static inline std::vector<SymbolCall> symbols_;
};

// A slot for which no bitmap can be had; the drawing and measuring calls must then answer their
// fallback and touch nothing.
constexpr int32_t kNoBitmapSlot = 60;
} // namespace

TEST_F(TextureDrawing, GetMatAnswersWhetherTheSlotGivesABitmap)
{
    struct Case {
        int32_t slot, mode, answer;
    };
    // Mode 0 answers 0 even for slot 61, which has a bitmap, because it marks the slot as changed
    // instead of asking. 0x1003D is 65536 + 61, so the upper half of the number is dropped.
    const Case cases[] = {
        {61, 1, 1},
        {61, 0, 0}, // marks changed
        {kNoBitmapSlot, 1, 0},
        {0x1003D, 1, 1}, // the slot is 16-bit: 61
        {-1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sa("SA_GetMat", {c.slot, c.mode}), c.answer) << c.slot << " " << c.mode;
    EXPECT_EQ(gTextureSlots[61].changed & 1, 1u);
}

TEST_F(TextureDrawing, TheNearestPenOfTheSlotsPaletteOrMinusOne)
{
    const RBM* bitmap = R3D_LockTexture(61, 1);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bitmap->palette, nullptr);
    int32_t firstWhite = -1;
    // Looks for the first pure white, since a palette may hold several and the lowest pen is
    // expected to win. The palette keeps each channel in 32 bits with the intensity in the top
    // byte, hence the shift by 24.
    for (uint32_t pen = 0; pen < RBM_PaletteCount256(bitmap->palette) && firstWhite < 0; ++pen) {
        const uint32_t* entry = RBM_PaletteEntry(bitmap->palette, pen);
        if ((entry[0] >> 24) == 255 && (entry[1] >> 24) == 255 && (entry[2] >> 24) == 255)
            firstWhite = static_cast<int32_t>(pen);
    }
    ASSERT_GE(firstWhite, 0);
    EXPECT_EQ(sa("SA_MatNearestPen", {61, 0xFFFFFF}), firstWhite);
    // The script passes a colour as one packed number, 0xRRGGBB, and has to reach the same pen as
    // the three separate channels do here.
    EXPECT_EQ(sa("SA_MatNearestPen", {61, 0x000000}), SA_TexturePen(bitmap, 0, 0, 0));
    EXPECT_EQ(sa("SA_MatNearestPen", {kNoBitmapSlot, 0xFFFFFF}), -1);
}

TEST_F(TextureDrawing, RectanglesAreFilledAndCutToTheBitmap)
{
    // Clears the whole bitmap to pen 0, so that the pixels read next to the rectangle are known to
    // be 0.
    EXPECT_EQ(sa("SA_MatRectFill", {61, 0, 0, 256, 256, 0}), 0);
    // Position, then size, then pen: columns 4 to 13 and rows 6 to 8 are filled. The pixels at 3,
    // 14 and row 9 lie one step outside and must stay 0.
    EXPECT_EQ(sa("SA_MatRectFill", {61, 4, 6, 10, 3, 2}), 0);
    EXPECT_TRUE(filled(61, 4, 6, 10, 3, 0xFFFF));
    EXPECT_EQ(pixel(61, 3, 6), 0);
    EXPECT_EQ(pixel(61, 14, 6), 0);
    EXPECT_EQ(pixel(61, 4, 9), 0);
    // Far outside, and with 16-bit values: cut, never written past the bitmap.
    EXPECT_EQ(sa("SA_MatRectFill", {61, -20, -20, 0x7FFF, 0x7FFF, 2}), 0);
    EXPECT_TRUE(filled(61, 0, 0, 256, 256, 0xFFFF));
    EXPECT_EQ(sa("SA_MatRectFill", {kNoBitmapSlot, 0, 0, 5, 5, 2}), 0);
}

TEST_F(TextureDrawing, TextBlocksGoToTheCockpitsTextDrawerWithTheBitmapWidth)
{
    struct Block {
        std::string text;
        int16_t left, top, right, pen;
        uint32_t style;
    };
    // Static for the captureless hook below, and cleared because it would keep its entries if the
    // test ran twice in one process.
    static std::vector<Block> blocks;
    blocks.clear();
    gWorldHooks.drawTextBlock = [](const GUIFont* font, RBM*, const char* text, int16_t left, int16_t top,
                                    int16_t right, int16_t pen, uint32_t style) {
        EXPECT_EQ(font, gFontHelv18);
        blocks.push_back({text, left, top, right, pen, style});
        return int32_t {0x10003};
    };
    // The hook answers 0x10003 and the script sees 3, the low 16 bits. Font 2 has to arrive as
    // gFontHelv18, and the right edge, which the script does not pass, is the bitmap width of 256.
    EXPECT_EQ(sa("SA_MatTextBlock", {text("Hello"), 61, 2, 5, 7, 2, 1}), 3) << "16-bit";
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].text, "Hello");
    EXPECT_EQ(blocks[0].left, 5);
    EXPECT_EQ(blocks[0].top, 7);
    EXPECT_EQ(blocks[0].right, 256);
    EXPECT_EQ(blocks[0].pen, 2);
    EXPECT_EQ(blocks[0].style, 1u);
    // Script fonts run from 0 to 5, so these are the nearest numbers outside. The block count
    // checked at the end proves that the drawer was not called for them or for the missing bitmap.
    for (int32_t font : {-1, 6})
        EXPECT_EQ(sa("SA_MatTextBlock", {text("Hello"), 61, font, 5, 7, 2, 1}), 0) << font;
    EXPECT_EQ(sa("SA_MatTextBlock", {text("Hello"), kNoBitmapSlot, 2, 5, 7, 2, 1}), 0);
    EXPECT_EQ(blocks.size(), 1u);
}

TEST_F(TextureDrawing, TextIsMeasuredInTheScriptsFont)
{
    for (int32_t font = 0; font < 6; ++font) {
        EXPECT_EQ(sa("SA_MatTextWidth", {text("AAA"), font, 0}),
            static_cast<int16_t>(GUI_TextLength(SA_ScriptFont(font), "AAA", 0)))
            << font;
        // The script gives a margin, not a width: 256 - 20 leaves the 236 that the wrapping is
        // told. The # in the text forces a line break.
        EXPECT_EQ(sa("SA_MatTextBlockHeight", {text("AAA AAA#AAA"), 61, font, 20, 0}),
            static_cast<int16_t>(GUI_WrapText(SA_ScriptFont(font), "AAA AAA#AAA", 236, 0, 0)))
            << font;
    }
    // Guards the comparisons above, which would also hold if both sides measured nothing.
    EXPECT_GT(sa("SA_MatTextWidth", {text("AAA"), 0, 0}).value(), 0);
    EXPECT_EQ(sa("SA_MatTextWidth", {text("AAA"), 6, 0}), 0);
    EXPECT_EQ(sa("SA_MatTextBlockHeight", {text("AAA"), kNoBitmapSlot, 0, 0, 0}), 0);
}

TEST_F(TextureDrawing, TheTextArrayHoldsOneStringPerLine)
{
    const int32_t array = sa("SA_GetMatTextArray", {text("AA AA#AA"), 61, 0, 0, 0}).value();
    ASSERT_NE(array, 0);
    // The break at # ends the first line and the sign itself is in neither string; the space
    // stays, as both words fit the width.
    EXPECT_EQ(lines(array), (std::vector<std::string> {"AA AA", "AA"}));
    EXPECT_EQ(sa("SA_GetMatTextArray", {text("AA"), kNoBitmapSlot, 0, 0, 0}), 0);
}

TEST_F(TextureDrawing, AWordWiderThanTheLimitIsSplitAndEveryLineProgresses)
{
    const int32_t glyph = GUI_TextLength(gFontSmall, "A", 0);
    ASSERT_GT(glyph, 0);
    const std::string word(10, 'A');
    // Limits of three, two and a half and less than one glyph (margin at and past the width).
    struct Case {
        int32_t margin;
        size_t lines;
    };
    // The width of the bitmap in slot 61, from which the margin is taken to get the limit of a
    // line.
    const int32_t width = 256;
    // A line must stay narrower than the limit. With a limit of 3 glyphs + 1 three fit, and ten
    // letters give 3 + 3 + 3 + 1, four lines; at exactly 3 glyphs two fit, giving five. A limit of
    // zero or less still takes one letter a line, as otherwise the splitting would never end.
    const Case cases[] = {
        {width - 3 * glyph - 1, 4}, // lines narrower than the limit: up to three glyphs
        {width - 3 * glyph, 5}, // exactly three glyphs wide is not narrower: two per line
        {width - 3 * glyph + 1, 5},
        {width, 10}, // no room at all: still one character per line
        {width + 50, 10},
    };
    for (const Case& c : cases) {
        const int32_t array = sa("SA_GetMatTextArray", {text(word.c_str()), 61, 0, c.margin, 0}).value();
        const std::vector<std::string> got = lines(array);
        EXPECT_EQ(got.size(), c.lines) << c.margin;
        std::string joined;
        for (const std::string& line : got) {
            EXPECT_FALSE(line.empty()) << c.margin;
            joined += line;
        }
        // Put together again, the lines must give the whole word: no letter may be lost or doubled
        // at a split.
        EXPECT_EQ(joined, word) << c.margin;
    }
    const std::string many(300, 'A');
    // One letter per line would need 300 lines, so the cap is what ends the array, and the rest of
    // the text is left out.
    const int32_t array = sa("SA_GetMatTextArray", {text(many.c_str()), 61, 0, width, 0}).value();
    EXPECT_EQ(SE_ArraySize(array), 100) << "at most 100 lines";
}

TEST_F(TextureDrawing, TheGlyphTableShowsCodes32To127AndBody695ForTheRest)
{
    struct Case {
        int code;
        int16_t body;
    };
    // Inside the range the body is the code plus 568, so 32 gives 600 and 65 gives 633. Code 127
    // gives 695 by the same sum, which is also the body for all codes outside.
    const Case cases[] = {
        {0, 695}, {31, 695}, {32, 600}, {33, 601}, {65, 633}, {126, 694}, {127, 695}, {128, 695}, {255, 695}};
    for (const Case& c : cases) {
        EXPECT_EQ(SA_GlyphTable[static_cast<size_t>(c.code)].body, c.body) << c.code;
        EXPECT_EQ(SA_GlyphTable[static_cast<size_t>(c.code)].halfWidth, 0x8000) << c.code;
    }
}

TEST_F(TextureDrawing, TextInstancesLayTheirGlyphsOutInOneLine)
{
    // The glyph bodies for A and B, the 601 of the root and the fallback 695 are made up front,
    // since the instances refer to bodies by number.
    for (int32_t body : {601, 633, 634, 695})
        makeBody(body);
    struct Case {
        int32_t flags;
        Fixed x0, x1, y;
    };
    // Each glyph is 0x10000 wide and placed by its middle. Flags 0 start the line at 0, with
    // middles at 0x8000 and 0x18000; flags 2 and 4 both make it end at 0. Bits 0x20 and 0x40 shift
    // it in height, and 0x40 decides when both are set.
    const Case cases[] = {
        {0, 0x8000, 0x18000, -0x10000},
        {2, -0x18000, -0x8000, -0x10000},
        {4, -0x18000, -0x8000, -0x10000},
        {0x20, 0x8000, 0x18000, 0},
        {0x40, 0x8000, 0x18000, 0x10000},
        {0x60, 0x8000, 0x18000, 0x10000},
    };
    for (const Case& c : cases) {
        const int32_t id = sa("SA_AllocTextInst", {text("AB"), c.flags}).value();
        B3DInstance* root = B3D_FindInst(id);
        ASSERT_NE(root, nullptr) << c.flags;
        EXPECT_STREQ(root->name, "AB");
        EXPECT_EQ(root->bodyNumber, 601);
        EXPECT_NE(root->flags & 0x100000u, 0u);
        const std::vector<B3DInstance*> glyphs = children(root);
        ASSERT_EQ(glyphs.size(), 2u) << c.flags;
        EXPECT_EQ(glyphs[0]->bodyNumber, 633);
        EXPECT_EQ(glyphs[1]->bodyNumber, 634);
        EXPECT_EQ(glyphs[0]->position[0], c.x0) << c.flags;
        EXPECT_EQ(glyphs[1]->position[0], c.x1) << c.flags;
        EXPECT_EQ(glyphs[0]->position[1], c.y) << c.flags;
        EXPECT_EQ(glyphs[0]->position[2], 0);
        EXPECT_NE(glyphs[0]->flags & 0x40u, 0u);
        B3D_InstFree(root);
    }
    // A code outside 32..127 shows body 695; the bytes are taken unsigned.
    B3DInstance* root = SA_AllocTextInst("\xe9", 0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(children(root).size(), 1u);
    // The byte 0xE9 is 233 when unsigned. Taken as a signed char it would be -23 and index in
    // front of the glyph table.
    EXPECT_EQ(children(root)[0]->bodyNumber, 695);
    B3D_InstFree(root);
}

TEST_F(TextureDrawing, TheThreeDimensionalSymbolIsDrawnInTheWhitePen)
{
    symbols_.clear();
    gWorldHooks.drawObjectSymbol3D = [](const SAObject*, RBM*, int32_t, int32_t px, int32_t, int32_t py,
                                         int32_t pen, int32_t, int32_t, int32_t, int32_t view) {
        // Of the eleven arguments only position, pen and view are kept; the others are left
        // unnamed.
        symbols_.push_back({px, py, pen, view});
    };
    SAObject* ship = make(SAC_SHIP, 1);
    // 0x10005 is cut to 16 bits and reaches the painter as x = 5. The script passes no pen, so the
    // white one must come from the slot's own palette.
    EXPECT_EQ(sa("SA_DrawObjectSymbol3D", {ship->id, 61, 0x10005, 9, 2}), 0);
    const int32_t white = SA_TexturePen(R3D_LockTexture(61, 1), 255, 255, 255);
    EXPECT_EQ(symbols_, (std::vector<SymbolCall> {{5, 9, white, 2}}));
    EXPECT_EQ(sa("SA_DrawObjectSymbol3D", {ship->id, kNoBitmapSlot, 5, 9, 2}), 0);
    EXPECT_EQ(sa("SA_DrawObjectSymbol3D", {9999, 61, 5, 9, 2}), 0);
    EXPECT_TRUE(scriptError());
    // Neither the missing bitmap nor the unknown object reached the painter; only the unknown
    // object is a script error.
    EXPECT_EQ(symbols_.size(), 1u);
}

TEST_F(TextureDrawing, AScriptsDrawingMatchesItsGoldenPicture)
{
    SYS_InstallHooks(); // the instruments' symbol painters
    constexpr int32_t slot = 66;
    EXPECT_EQ(sa("SA_MatRectFill", {slot, 0, 0, 128, 128, 0}), 0);
    // Pens are asked from the slot's palette, so the picture does not depend on fixed pen numbers.
    const int32_t red = sa("SA_MatNearestPen", {slot, 0xFF0000}).value();
    const int32_t white = sa("SA_MatNearestPen", {slot, 0xFFFFFF}).value();
    EXPECT_EQ(sa("SA_MatRectFill", {slot, 8, 8, 40, 24, red}), 0);
    // 100 + 60 reaches 160 in a bitmap of 128, so a square of 28 by 28 is left in the corner.
    EXPECT_EQ(sa("SA_MatRectFill", {slot, 100, 100, 60, 60, white}), 0) << "cut at the corner";
    EXPECT_EQ(sa("SA_DrawLineToSymbol", {slot, 0, 0, 4, 120, 120, 40, white}), 0);
    // A ship's arrow seen from above and from the front, and one turned by an eighth.
    SAObject* ship = make(SAC_SHIP, 1);
    SYS_FixMatrixFromAngles(ship->inst->worldRotation, 0, 0, 0);
    EXPECT_EQ(sa("SA_DrawObjectSymbol3D", {ship->id, slot, 64, 70, 0}), 0);
    EXPECT_EQ(sa("SA_DrawObjectSymbol3D", {ship->id, slot, 30, 90, 2}), 0);
    // A full turn is 0x10000, so 0x2000 is 45 degrees. The matrix is written straight into the
    // instance, and the next call draws from it.
    SYS_FixMatrixFromAngles(ship->inst->worldRotation, 0x2000, 0, 0);
    EXPECT_EQ(sa("SA_DrawObjectSymbol3D", {ship->id, slot, 90, 40, 0}), 0);

    RBM* bitmap = gTextureSlots[slot].bitmap;
    // The pixels are read only between lock and unlock; a failed lock ends the test before a row
    // is touched.
    ASSERT_EQ(RBM_LockBitmaps(nullptr, bitmap), 1);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < bitmap->height; ++y)
        for (int32_t x = 0; x < bitmap->width; ++x) {
            uint16_t v;
            // Copied byte by byte because the row is addressed in bytes, two for each pixel.
            std::memcpy(&v, RBM_Row(bitmap, y) + 2 * x, 2);
            const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            // Widens the 5, 6 and 5 bits of a pixel to 8 each, so that full stays full: 31 * 255 /
            // 31 = 255, while a red of 16 becomes 131. The result is packed as 0xRRGGBB.
            pixels.push_back(((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31));
        }
    RBM_UnlockBitmaps(nullptr, bitmap);
    expect_golden_picture(
        picture_of(pixels, bitmap->width, bitmap->height, true), "world_mat_drawing", 8, folder_.path());
}

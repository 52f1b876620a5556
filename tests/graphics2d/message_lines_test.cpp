// The message-line queue on the band bitmap the 3-D engine's texture slot hands out, with the answers
// the waiting scripts get.
#include "graphics2d/message_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/services.h"
#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/fills.h"
#include "graphics2d/fonts.h"
#include "graphics2d/hooks.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/pens.h"
#include "graphics2d/pixel_access.h"
#include "graphics2d/text.h"
#include "platform/os/scripted_os.h"
#include "script/story_base.h"
#include "system/services.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/support/fast_memory.h"
#include "tests/support/screen_fonts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tests/support/texture_device.h"

namespace {

// The answers scripts got: registry slot, caller handle, value.
struct Answer {
    int32_t slot, handle, value;
    bool operator==(const Answer&) const = default;
};
std::vector<Answer> answers;
void answer_se(int32_t handle, int32_t value)
{
    answers.push_back({SLOT_SE, handle, value});
}
void answer_sfx(int32_t handle, int32_t value)
{
    answers.push_back({SLOT_SFX, handle, value});
}

// The heap gives `allowed` more blocks, then refuses `refusals` (the out-of-memory box answers Ignore).
int heapAllowed = 0;
int heapRefusals = 0;
void* counting_allocate(size_t size)
{
    if (heapAllowed > 0) {
        --heapAllowed;
    } else if (heapRefusals > 0) {
        --heapRefusals;
        return nullptr;
    }
    return kStandardHeap.allocate(size);
}

constexpr int32_t kBandSlot = 65;

// A 16-bit screen with the GUI palette, the 3-D base, the Ocr9_12 font and a program whose SE_ and SFX_
// slots record the answers.
class MessageLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        answers.clear();
        R3D_SetDefaultFormats();
        WriteScreenFonts(folder);
        gFontOcr9_12 = GUI_OpenFont("F/Ocr9_12", 16, 12, 0x21);
        ASSERT_NE(gFontOcr9_12, nullptr);
        ASSERT_EQ(GUI_InitPens(), 1);
        ASSERT_NE(B3D_OpenBase(), nullptr);
        R3D_ClearTextureSlots();
        textures.emplace(screen.record());
        ASSERT_TRUE(textures->chosen());
        story.loadedLocation = 1;
        story.slots[SLOT_SE].completion = answer_se;
        story.slots[SLOT_SFX].completion = answer_sfx;
        savedStory = gStoryBase;
        gStoryBase = &story;
        gMessagePenDepth = 0;
    }
    void TearDown() override
    {
        GUI_FreeMessageLines();
        gStoryBase = savedStory;
        R3D_FreeTextures();
        textures.reset();
        B3D_CloseBase();
        GUI_CloseFont(gFontOcr9_12);
        gFontOcr9_12 = nullptr;
        gHeap = kStandardHeap;
    }
    static RBM* band() { return gTextureSlots[kBandSlot].bitmap; }
    // The band is a texture surface, read while it is locked.
    static uint16_t band_pixel(int x, int y)
    {
        uint16_t v = 0;
        if (RBM_LockBitmaps(nullptr, band()) == 2)
            return v;
        std::memcpy(&v, RBM_Row(band(), y) + 2 * x, 2);
        RBM_UnlockBitmaps(nullptr, band());
        return v;
    }
    static std::vector<const MessageLine*> queued()
    {
        std::vector<const MessageLine*> lines;
        for (ListNode* node = SYS_FirstNode(&gMessageLines); node; node = SYS_NextNode(node))
            lines.push_back(reinterpret_cast<const MessageLine*>(node));
        return lines;
    }

    TempFolder folder {true};
    TestSystemBase system;
    TestScreen screen = TestScreen::Rgb565();
    std::optional<TextureDevice> textures;
    StoryBase story {};
    StoryBase* savedStory = nullptr;
};

} // namespace

TEST_F(MessageLines, QueuedLinesKeepTheirTextWidthReplyAndCallerValue)
{
    GUI_ShowMessageLine(SLOT_SE, 9, "AAA", 3, 77);
    char text[] = "AB";
    GUI_AddMessageLine(text, 5);
    text[0] = 'X'; // the line keeps a copy of its own
    EXPECT_TRUE(answers.empty());
    const std::vector<const MessageLine*> lines = queued();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0]->text, "AAA");
    EXPECT_EQ(lines[0]->width, GUI_TextLength(gFontOcr9_12, "AAA", 1));
    EXPECT_GT(lines[0]->width, 0);
    EXPECT_EQ(lines[0]->replySlot, SLOT_SE);
    EXPECT_EQ(lines[0]->replyContext, 9);
    EXPECT_EQ(lines[0]->callerValue, 77);
    EXPECT_STREQ(lines[1]->text, "AB");
    EXPECT_EQ(lines[1]->replySlot, 0);
    EXPECT_EQ(lines[1]->replyContext, 0);
    EXPECT_EQ(lines[1]->callerValue, kMessageLineCallerValue);
    // The band's slot is marked changed after each call, so that its texture is uploaded again.
    EXPECT_EQ(gTextureSlots[kBandSlot].changed & 1, 1u);
}

TEST_F(MessageLines, AClearAnswersTheWaitingLinesInOrderThenTheClearer)
{
    GUI_ShowMessageLine(SLOT_SE, 11, "AAA", 0, 1);
    GUI_ShowMessageLine(SLOT_SFX, 12, "A", 0, 2);
    EXPECT_TRUE(answers.empty()); // both callers wait until their lines have been shown
    gMessageLineShowing = 1;
    GUI_ShowMessageLine(SLOT_SE, 13, nullptr, 0, 3);
    const std::vector<Answer> expected = {{SLOT_SE, 11, 0}, {SLOT_SFX, 12, 0}, {SLOT_SE, 13, 0}};
    EXPECT_EQ(answers, expected);
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(gMessageLineShowing, 0);
}

TEST_F(MessageLines, AClearOfAnEmptyQueueStillFillsTheBandAndAnswers)
{
    ASSERT_NE(GUI_LockTexture(kBandSlot, 1), nullptr);
    const int16_t white = 2;
    RBM_RectFill(band(), 0, 0, 128, 128, white);
    GUI_ShowMessageLine(SLOT_SE, 21, nullptr, 0, 0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (Answer {SLOT_SE, 21, 0}));
    // The band of a 128-high bitmap: rows 80 to 95, the whole width, in the dark pen.
    const uint16_t dark = RBM_PenToPixel16(band(), gMessageDarkPen);
    ASSERT_NE(dark, 0xFFFF);
    struct Case {
        int y;
        bool inBand;
    };
    const Case cases[] = {{79, false}, {80, true}, {95, true}, {96, false}};
    for (const Case& c : cases)
        for (int x : {0, 127})
            EXPECT_EQ(band_pixel(x, c.y), c.inBand ? dark : 0xFFFF) << x << "," << c.y;
}

TEST_F(MessageLines, TheBandPensAreTheNearestToItsDarkColourAndToWhite)
{
    GUI_AddMessageLine("A", 0);
    EXPECT_EQ(gMessagePenDepth, 16);
    EXPECT_EQ(gMessageLightPen, 2); // white in the GUI palette
    // The pen nearest to red 18, green 27, blue 32 over the whole palette: a dark one.
    const uint32_t* dark = RBM_PaletteEntry(band()->palette, static_cast<uint32_t>(gMessageDarkPen));
    const uint32_t found = RBM_NearestPen(band()->palette, 0, 256, 18, 27, 32);
    EXPECT_EQ(static_cast<uint32_t>(gMessageDarkPen), found);
    EXPECT_LT(dark[0] >> 24, 64u);
}

TEST_F(MessageLines, ThePensAreSearchedAgainOnlyWhenTheBandsDepthChanges)
{
    GUI_AddMessageLine("A", 0);
    ASSERT_EQ(gMessageLightPen, 2);
    // The same depth with another palette keeps the pens.
    uint32_t* entry = RBM_PaletteEntry(band()->palette, 2);
    entry[0] = entry[1] = entry[2] = 0;
    entry = RBM_PaletteEntry(band()->palette, 9);
    entry[0] = entry[1] = entry[2] = 0xFFFFFFFF;
    GUI_AddMessageLine("A", 0);
    EXPECT_EQ(gMessageLightPen, 2);
    // A 32-bit band bitmap: searched again, in its palette.
    RBM* deep = RBM_AllocBitmap(128, 128, 32, RBMF_CHUNKY | RBMF_NOMASK | RBMF_PENS24);
    ASSERT_NE(deep, nullptr);
    RBM_CopyPalette(band(), deep, 0, 0, 256);
    RBM_FreeBitmap(gTextureSlots[kBandSlot].bitmap);
    gTextureSlots[kBandSlot].bitmap = deep;
    GUI_AddMessageLine("A", 0);
    EXPECT_EQ(gMessagePenDepth, 32);
    EXPECT_EQ(gMessageLightPen, 9);
}

TEST_F(MessageLines, FreeingTheLinesAnswersNobody)
{
    SYS_FlushMemCaches();
    const uint64_t held = gAllocatedBytes;
    ASSERT_NE(GUI_LockTexture(kBandSlot, 1), nullptr); // the band exists before the count
    SYS_FlushMemCaches();
    const uint64_t withBand = gAllocatedBytes;
    ASSERT_GE(withBand, held);
    GUI_ShowMessageLine(SLOT_SE, 31, "AAA", 0, 0);
    GUI_ShowMessageLine(SLOT_SFX, 32, "AAAA", 0, 0);
    gMessageLineShowing = 1;
    GUI_FreeMessageLines();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(gMessageLineShowing, 0);
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, withBand);
}

TEST_F(MessageLines, WithoutTheBandTheCallerIsAnsweredAtOnce)
{
    B3D_CloseBase(); // the 3-D engine is not open: no texture slot to draw into
    GUI_ShowMessageLine(SLOT_SE, 41, "AAA", 0, 0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (Answer {SLOT_SE, 41, 0}));
    EXPECT_TRUE(queued().empty());
    GUI_ShowMessageLine(SLOT_SFX, 42, nullptr, 0, 0);
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(MessageLines, ALineThatCannotBeMadeAnswersItsCaller)
{
    FastMemoryMode heapOnly(false);
    ASSERT_NE(GUI_LockTexture(kBandSlot, 1), nullptr);
    scripted_os().abortRetryIgnoreAnswer = BoxAnswer::Ignore;
    gHeap.allocate = counting_allocate;
    struct Case {
        int allowed; // blocks the heap still gives: the line, then its text
        const char* what;
    };
    const Case cases[] = {{0, "the line"}, {1, "the text"}};
    int32_t handle = 50;
    for (const Case& c : cases) {
        answers.clear();
        SYS_FlushMemCaches();
        heapAllowed = c.allowed;
        heapRefusals = 1;
        GUI_ShowMessageLine(SLOT_SE, ++handle, "AAA", 0, 0);
        EXPECT_EQ(heapRefusals, 0) << c.what;
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0], (Answer {SLOT_SE, handle, 0})) << c.what;
        EXPECT_TRUE(queued().empty()) << c.what;
    }
    gHeap = kStandardHeap;
    // With memory the next line is queued again.
    answers.clear();
    GUI_AddMessageLine("A", 0);
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_TRUE(answers.empty());
}

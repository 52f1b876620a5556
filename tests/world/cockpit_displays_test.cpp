// The cockpit displays the scripts switch and fill: the message panel, the camera display, the
// navigation map, the static text, the message lines, the tracking aim and the radar.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/world/cockpit_fixture.h"

using CockpitDisplays = CockpitTest;

namespace {
// All bits clear and all bits set, the two extremes of a 16-bit pixel.
constexpr uint16_t kBlack = 0x0000;
constexpr uint16_t kWhite = 0xFFFF;
} // namespace

TEST_F(CockpitDisplays, AMessageFliesThePanelInOnceAndRedrawsItsTexture)
{
    RBM* bitmap = R3D_LockTexture(kPanelTexture, 1);
    ASSERT_NE(bitmap, nullptr);
    // Pen 2 shows as white on this screen, so the black found later can only come from the redraw.
    RBM_RectFill(bitmap, 0, 0, bitmap->width, bitmap->height, 2);
    setGameTime(5000);
    EXPECT_EQ(sa("SA_DisplayMessage", {text("Docking granted")}), 0);
    EXPECT_EQ(gMessageState, kPanelComingIn);
    EXPECT_EQ(gMessageStart, 5000);
    EXPECT_EQ(gMessageDuration, kMessageDurationDefault);
    // Each entry holds the element's name, its slot and its body number; the panel is built from
    // three elements.
    EXPECT_EQ(calls_,
        (std::vector<HudCall> {
            {"show I_MESSAGE1", 15, 258}, {"show I_MESSAGE2", 16, 60}, {"show I_MESSAGE3", 17, 482}}));
    EXPECT_EQ(textBlocks_, (std::vector<std::string> {"Docking granted"}));
    EXPECT_TRUE(filled(kPanelTexture, 0, 0, bitmap->width, bitmap->height, kBlack)) << "the dark pen";
    EXPECT_EQ(gTextureSlots[kPanelTexture].changed & 1, 1u);

    // The second message: no new fly-in, the texture redrawn, the time and duration reset.
    calls_.clear();
    // An odd value that the second message has to overwrite, which shows that the duration is set
    // again even without a new fly-in.
    gMessageDuration = 7;
    setGameTime(6000);
    EXPECT_EQ(sa("SA_DisplayMessage", {text("Second")}), 0);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(textBlocks_.back(), "Second");
    EXPECT_EQ(gMessageStart, 6000);
    EXPECT_EQ(gMessageDuration, kMessageDurationDefault);
    EXPECT_EQ(gMessageState, kPanelComingIn);
}

TEST_F(CockpitDisplays, NoTextFliesTheShownPanelOutAndKeepsTheGivenDuration)
{
    // Not shown: nothing but the time and duration.
    setGameTime(100);
    EXPECT_EQ(sa("SA_DisplayMessageWithDuration", {0, 5000}), 0);
    EXPECT_EQ(gMessageState, 0);
    EXPECT_EQ(gMessageDuration, 5000);
    EXPECT_TRUE(textBlocks_.empty());

    // Brings the panel in first, because an empty message only starts a fly-out when there is a
    // panel to send away.
    EXPECT_EQ(sa("SA_DisplayMessage", {text("In")}), 0);
    setGameTime(900);
    EXPECT_EQ(sa("SA_DisplayMessageWithDuration", {0, 5000}), 0);
    EXPECT_EQ(gMessageState, kPanelGoingOut);
    EXPECT_EQ(gMessageStart, 900);
    EXPECT_EQ(gMessageDuration, 5000);
    EXPECT_EQ(textBlocks_.size(), 1u) << "flying out draws nothing";

    // New text while going out.
    EXPECT_EQ(sa("SA_DisplayMessageWithDuration", {text("Again"), 3000}), 0);
    // Text that arrives during the fly-out gets a state of its own: the panel neither just leaves
    // nor starts coming in at once. The duration still changes immediately, from 5,000 to 3,000.
    EXPECT_EQ(gMessageState, kPanelNewTextGoingOut);
    EXPECT_EQ(gMessageDuration, 3000);
}

TEST_F(CockpitDisplays, TheCameraDisplayStandsBeforeTheCockpitWithItsPartsInProportion)
{
    B3DInstance* display = elements_[kCamDisplaySlot];
    display->size = 0x10000;
    // A child of half the display's size. If only the parent were resized, the part would keep
    // 0x8000 and stand far too large beside it.
    B3DInstance* part = B3D_InstAlloc();
    part->size = 0x8000;
    B3D_InstAddToInst(part, display);
    setGameTime(42);
    EXPECT_EQ(sa("SA_DisplayCameraMessage", {text("Camera")}), 0);
    EXPECT_EQ(gCamDisplayTime, 42);
    EXPECT_EQ(calls_, (std::vector<HudCall> {{"show I_CAMDISPLAY", 23, 260}}));
    // The display is placed 300 units along z, centred in x, and its own size is set to 300 as
    // well.
    EXPECT_EQ(display->position[2], 300);
    EXPECT_EQ(display->position[0], 0);
    EXPECT_EQ(display->rotation[0], kFixedOne);
    EXPECT_EQ(display->size, 300);
    EXPECT_EQ(part->size, 150) << "0x8000 * 300 / 0x10000";
    EXPECT_EQ(textBlocks_, (std::vector<std::string> {"Camera"}));

    // Emptied so that the following checks see only later hook calls. While the display is shown,
    // new text must not show it a second time.
    calls_.clear();
    EXPECT_EQ(sa("SA_DisplayCameraMessage", {text("Again")}), 0);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(sa("SA_DisplayCameraMessage", {0}), 0);
    EXPECT_EQ(calls_, (std::vector<HudCall> {{"hide", 23, 0}}));
    calls_.clear();
    EXPECT_EQ(sa("SA_DisplayCameraMessage", {0}), 0);
    EXPECT_TRUE(calls_.empty()) << "a hidden display is not hidden again";
}

TEST_F(CockpitDisplays, TheNavigationMapComesInOnceClearsItsTextureAndGoesOut)
{
    setGameTime(10);
    // The argument is a plain on or off switch, and both directions are ignored when the map is
    // already in that state.
    EXPECT_EQ(sa("SA_DisplayNavMap", {0}), 0);
    EXPECT_EQ(gNavMapState, 0) << "off while hidden does nothing";
    EXPECT_EQ(sa("SA_DisplayNavMap", {1}), 0);
    EXPECT_EQ(gNavMapState, kPanelComingIn);
    EXPECT_EQ(gNavMapStart, 10);
    EXPECT_EQ(calls_,
        (std::vector<HudCall> {
            {"show I_NAVMAP1", 20, 258}, {"show I_NAVMAP2", 21, 60}, {"show I_NAVMAP3", 22, 482}}));
    EXPECT_TRUE(textBlocks_.empty());
    // The map draws on the same texture as the message panel, so whatever stood there has to be
    // wiped before the map appears.
    EXPECT_TRUE(filled(kPanelTexture, 0, 0, 256, 256, kBlack));
    calls_.clear();
    setGameTime(20);
    EXPECT_EQ(sa("SA_DisplayNavMap", {1}), 0);
    EXPECT_TRUE(calls_.empty());
    // A repeated switch-on does not restart the fly-in, unlike a message, which resets its time on
    // each call.
    EXPECT_EQ(gNavMapStart, 10);
    EXPECT_EQ(sa("SA_DisplayNavMap", {0}), 0);
    EXPECT_EQ(gNavMapState, kPanelGoingOut);
    EXPECT_EQ(gNavMapStart, 20);
}

TEST_F(CockpitDisplays, TheStaticTextKeepsFourteenCharacters)
{
    struct Case {
        const char* text; // null: handle 0
        const char* stored;
    };
    // The lengths run around the limit: 13 and 14 letters are kept whole, while 15 lose the O and
    // 20 are cut to the same 14. Handle 0 stores an empty text.
    const Case cases[] = {
        {"ABCDEFGHIJKLM", "ABCDEFGHIJKLM"},
        {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"},
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMN"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMN"},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        // Reset for each case, since every call has to raise the mark again, the one with an empty
        // text included.
        gStaticTextChanged = 0;
        EXPECT_EQ(sa("SA_DisplayStaticText", {c.text ? text(c.text) : 0}), 0);
        EXPECT_STREQ(gStaticText, c.stored);
        EXPECT_EQ(gStaticTextChanged, 1);
    }
}

TEST_F(CockpitDisplays, NoTextClearsTheMessageLinesAndAnswersTheirWaitingCallers)
{
    ASSERT_NE(R3D_LockTexture(65, 1), nullptr) << "the message band";
    // An empty optional means that the call gave no immediate result. Its caller, here handle 7,
    // stays waiting until the line is answered.
    EXPECT_EQ(sa("SA_DisplayText", {text("First line"), 0}, 7), std::nullopt) << "waits until shown";
    EXPECT_EQ(sa("SA_DisplayText", {text("Second line"), 0, 300}, 8), std::nullopt);
    ListNode* first = SYS_FirstNode(&gMessageLines);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(SYS_NextNode(first), nullptr);
    // Without a third argument the line takes the default value; the second call passes 300 and
    // that is stored instead. The cast relies on the list node standing at the start of
    // MessageLine.
    EXPECT_EQ(reinterpret_cast<const MessageLine*>(first)->callerValue, kMessageLineCallerValue);
    EXPECT_EQ(reinterpret_cast<const MessageLine*>(SYS_NextNode(first))->callerValue, 300);
    // The clearing call itself returns 0 at once, so its handle 9 does not appear among the
    // replies below.
    EXPECT_EQ(sa("SA_DisplayText", {0, 0}, 9), 0);
    std::vector<WorldReply> answered = frame();
    // Sorted by handle so that the test does not depend on the order in which the lines are
    // answered.
    std::sort(answered.begin(), answered.end(), [](auto& a, auto& b) { return a.handle < b.handle; });
    EXPECT_EQ(answered, (std::vector<WorldReply> {{7, 0}, {8, 0}}));
    EXPECT_TRUE(SYS_IsListEmpty(&gMessageLines));
}

TEST_F(CockpitDisplays, TheTrackingAimLocksOnTheObjectOrLosesIt)
{
    SAObject* ship = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_SetTrackingAim", {ship->id}), ship->id);
    EXPECT_EQ(sa("SA_SetTrackingAim", {0}), 0);
    EXPECT_FALSE(scriptError());
    // Both 0 and an unknown id return 0, so only the script error tells them apart. The 0 releases
    // the lock with state 1, while the unknown id never reaches the hook.
    EXPECT_EQ(sa("SA_SetTrackingAim", {54321}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(calls_, (std::vector<HudCall> {{"lock", 3, ship->id}, {"lock", 1, 0}}))
        << "an unknown id changes nothing";
}

TEST_F(CockpitDisplays, SwitchingTheRadarOffClearsItsTexture)
{
    RBM* radar = R3D_LockTexture(kRadarTexture, 1);
    ASSERT_NE(radar, nullptr);
    // White beforehand, so that switching on can be seen to leave the pixels alone and switching
    // off to blacken them.
    RBM_RectFill(radar, 0, 0, radar->width, radar->height, 2);
    EXPECT_EQ(sa("SA_DrawRadar", {1}), 0);
    EXPECT_EQ(gScannerOn, 1);
    EXPECT_TRUE(filled(kRadarTexture, 0, 0, 128, 128, kWhite)) << "left as it was";
    EXPECT_EQ(sa("SA_DrawRadar", {0}), 0);
    EXPECT_EQ(gScannerOn, 0);
    // The fill is width - 1 by height - 1: the last column and row keep their pixels.
    EXPECT_TRUE(filled(kRadarTexture, 0, 0, 127, 127, kBlack));
    EXPECT_EQ(pixel(kRadarTexture, 127, 0), kWhite);
    EXPECT_EQ(pixel(kRadarTexture, 0, 127), kWhite);
    EXPECT_EQ(gTextureSlots[kRadarTexture].changed & 1, 1u);
}

TEST_F(CockpitDisplays, TheNearestPenIsTheFirstOfTheSmallestDistance)
{
    BitmapPtr bitmap(RBM_AllocBitmap(4, 4, 8, RBMF_CHUNKY | RBMF_OWNPALETTE));
    auto set = [&](uint32_t pen, uint8_t r, uint8_t g, uint8_t b) {
        uint32_t* entry = RBM_PaletteEntry(bitmap->palette, pen);
        // Palette channels are 32 bits wide. The multiplication repeats the byte in all four
        // places, so 10 becomes 0x0A0A0A0A and 255 becomes 0xFFFFFFFF.
        entry[0] = r * 0x01010101u;
        entry[1] = g * 0x01010101u;
        entry[2] = b * 0x01010101u;
    };
    // A grey ground for the pens not set below; 252 of them keep it, so a search for 128 has many
    // exact matches and must return pen 0.
    for (uint32_t pen = 0; pen < 256; ++pen)
        set(pen, 128, 128, 128);
    set(3, 10, 10, 10);
    set(5, 255, 255, 255);
    set(6, 255, 255, 255);
    set(7, 12, 12, 12);
    struct Case {
        int32_t r, g, b;
        int16_t pen;
    };
    // For 13 the distance per channel is 1 to pen 7 and 3 to pen 3, so pen 7 wins although pen 3
    // comes first.
    const Case cases[] = {
        {255, 255, 255, 5}, // white twice: the first
        {11, 11, 11, 3}, // equally far from pens 3 and 7: the lower
        {12, 12, 12, 7},
        {13, 13, 13, 7},
        {128, 128, 128, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SA_TexturePen(bitmap.get(), c.r, c.g, c.b), c.pen) << c.r;
    // Without a bitmap there is no palette to search, and the answer is pen 0.
    EXPECT_EQ(SA_TexturePen(nullptr, 1, 1, 1), 0);
}

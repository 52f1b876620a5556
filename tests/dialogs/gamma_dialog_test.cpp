// The gamma dialog: the channel curve, the sliders shown from the ramp, linking, the resets, OK and
// Cancel.
#include "dialogs/gamma_dialog.h"

#include <cmath>
#include <cstring>

#include "dialogs/layouts.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

// Recomputes the gamma curve by its own formula and runs the gamma dialog through scripted steps
// against it. GammaDialog turns the display's gamma control off, fills gGammaRamp before the
// dialog opens and keeps a copy in stored. The steps run inside DLG_OpenGamma, so a test reads its
// results afterwards, from gGammaRamp and from the views that DlgLook recorded, numbered from 0.
// GammaOnScreen opens a screen with gamma control instead and reads the ramp back from the
// display.
uint16_t expected_entry(int32_t position, int k)
{
    const double e = position - 15000;
    // x is -1 at entry 0 and 0 at entry 128, so the added term vanishes at the bottom and is the
    // full e in the middle. Position 1 gives e = -14999 and 32768 - 14999 = 17769 there.
    const double x = (k - 128) / 128.0;
    return static_cast<uint16_t>(std::trunc(256.0 * k + e * (1 - x * x)));
}

// Entry 128 lies on the straight ramp plus e; the boundary positions and their neighbours.
TEST(GammaCurve, EntriesFollowTheCurve)
{
    const std::pair<int32_t, uint16_t> cases[] = {{1, 17769}, {2, 17770}, {14999, 32767}, {15000, 32768},
        {15001, 32769}, {29999, 47767}, {30000, 47768}};
    for (auto [position, entry128] : cases) {
        uint16_t channel[256];
        DLG_GammaCurve(position, channel);
        EXPECT_EQ(channel[128], entry128) << position;
        EXPECT_EQ(channel[0], 0) << position;
        for (int k : {1, 64, 127, 200, 255})
            EXPECT_EQ(channel[k], expected_entry(position, k)) << position << " " << k;
    }
}

TEST(GammaCurve, TheShownPositionIsEntry127Less17768)
{
    uint16_t channel[256];
    DLG_GammaCurve(15000, channel);
    // Entry 127 lies a step of 256 below entry 128, so the position read back is not the one set:
    // 15000 comes back as 32512 - 17768 = 14744.
    EXPECT_EQ(DLG_GammaPosition(channel), 256 * 127 - 17768);
}

class GammaDialog : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        gGammaControl = false;
        // Position 20000 lies off the straight ramp, so a kept ramp can be told from a default
        // one.
        for (int c = 0; c < 3; ++c)
            DLG_GammaCurve(20000, gGammaRamp[c]);
        std::memcpy(stored, gGammaRamp, sizeof stored);
    }
    uint16_t stored[3][256];
};

TEST_F(GammaDialog, TheSlidersShowTheStoredRamp)
{
    script({DlgLook(), DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenGamma(0), 1);
    const DialogItem* red = seenItem(0, IDC_GAMMA_RED);
    // Entry 127 of the 20000 curve is 37511 after truncation, so the slider stands at 19743 and
    // not at 20000.
    EXPECT_EQ(red->position, gGammaRamp[0][127] - 17768);
    EXPECT_EQ(red->minimum, 1);
    EXPECT_EQ(red->maximum, 30000);
    EXPECT_EQ(red->page, 1000);
    EXPECT_EQ(seenItem(0, IDC_LINK_SLIDERS)->check, 1);
    EXPECT_EQ(std::memcmp(gGammaRamp, stored, sizeof stored), 0);
}

TEST_F(GammaDialog, ALinkedSliderMovesAllThreeAndOkStoresTheRamp)
{
    script({DlgSlide(IDC_GAMMA_GREEN, 30000), DlgLook(), DlgClick(IDOK)});
    DLG_OpenGamma(0);
    // The linked sliders take the position itself. Reading it back from entry 127 of the new curve
    // would give 29743.
    EXPECT_EQ(seenItem(0, IDC_GAMMA_RED)->position, 30000);
    EXPECT_EQ(seenItem(0, IDC_GAMMA_BLUE)->position, 30000);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(gGammaRamp[c][128], 47768) << c;
}

TEST_F(GammaDialog, AnUnlinkedSliderChangesOnlyItsChannel)
{
    // The link box starts ticked, so this click unticks it. It has to come before the slide, which
    // would otherwise move all three channels.
    script({DlgClick(IDC_LINK_SLIDERS), DlgSlide(IDC_GAMMA_RED, 1), DlgLook(), DlgClick(IDOK)});
    DLG_OpenGamma(0);
    EXPECT_EQ(seenItem(0, IDC_LINK_SLIDERS)->check, 0);
    EXPECT_EQ(gGammaRamp[0][128], 17769);
    EXPECT_EQ(std::memcmp(gGammaRamp[1], stored[1], sizeof stored[1]), 0);
    EXPECT_EQ(std::memcmp(gGammaRamp[2], stored[2], sizeof stored[2]), 0);
}

TEST_F(GammaDialog, LinkingAgainTakesTheMeanOfTheThreePositions)
{
    script({DlgClick(IDC_LINK_SLIDERS), DlgSlide(IDC_GAMMA_RED, 10000), DlgSlide(IDC_GAMMA_GREEN, 20000),
        DlgSlide(IDC_GAMMA_BLUE, 20001), DlgClick(IDC_LINK_SLIDERS), DlgLook(), DlgClick(IDOK)});
    DLG_OpenGamma(0);
    uint16_t mean[256];
    // The mean is that of the positions slid to, 50001 / 3 = 16667. The slider is then set from
    // the new ramp, so it shows 34178 - 17768 = 16410.
    DLG_GammaCurve(50001 / 3, mean);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(std::memcmp(gGammaRamp[c], mean, sizeof mean), 0) << c;
    EXPECT_EQ(seenItem(0, IDC_LINK_SLIDERS)->check, 1);
    EXPECT_EQ(seenItem(0, IDC_GAMMA_RED)->position, DLG_GammaPosition(mean));
}

TEST_F(GammaDialog, CancelKeepsTheStoredRamp)
{
    script({DlgSlide(IDC_GAMMA_RED, 1), DlgClick(IDCANCEL)});
    // Cancel answers 1 just as OK does, so only the ramp tells the two apart.
    EXPECT_EQ(DLG_OpenGamma(0), 1);
    EXPECT_EQ(std::memcmp(gGammaRamp, stored, sizeof stored), 0);
}

TEST_F(GammaDialog, ResetGoesBackToTheStoredRampAndDefaultToTheStartingOne)
{
    script({DlgSlide(IDC_GAMMA_RED, 1), DlgClick(IDC_GAMMA_RESET), DlgLook(), DlgClick(IDC_GAMMA_DEFAULT),
        DlgLook(), DlgClick(IDOK)});
    DLG_OpenGamma(0);
    // After the reset the slider is back at 19743; the default of the straight ramp puts it at
    // 14744.
    EXPECT_EQ(seenItem(0, IDC_GAMMA_RED)->position, stored[0][127] - 17768);
    // Without the display's gamma control the starting ramp is the straight one.
    EXPECT_EQ(seenItem(1, IDC_GAMMA_RED)->position, 256 * 127 - 17768);
    EXPECT_EQ(gGammaRamp[2][128], 32768);
}

} // namespace

namespace {

// On an open screen the display's gamma control shows every change at once.
class GammaOnScreen : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        std::memset(gGammaRamp, 0, sizeof gGammaRamp);
        gDisplay = GUI_OpenScreen(64, 32, 16, VIDF_WINDOW);
        ASSERT_NE(gDisplay, nullptr);
        // A failed assertion here keeps the test body from running, as its checks need the
        // control.
        ASSERT_TRUE(gGammaControl);
    }
    void TearDown() override
    {
        GUI_CloseScreen(1);
        DialogTest::TearDown();
    }
    static DDGammaRamp shown()
    {
        DDGammaRamp ramp = {};
        gDDraw->getGammaRamp(gDirectDraw, &ramp);
        return ramp;
    }
};

TEST_F(GammaOnScreen, ASliderIsAppliedAtOnceAndCancelPutsTheStoredRampBack)
{
    const DDGammaRamp before = shown();
    // Static, because the procedure below must be a lambda without captures to serve as a plain
    // function pointer.
    static DDGammaRamp during = {};
    script({DlgSlide(IDC_GAMMA_BLUE, 30000), DlgLook(), DlgClick(IDCANCEL)});
    // The look step runs after the slider was applied; the display is read there through the procedure.
    DLG_RunModal(kTemplateGamma, 0, [](PlatWindow w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        intptr_t r = DLG_GammaProc(w, m, wp, lp);
        // Reading on the scroll message alone keeps the ramp of the slide; a read at every message
        // would end with the one Cancel puts back.
        if (m == WM_HSCROLL)
            gDDraw->getGammaRamp(gDirectDraw, &during);
        return r;
    });
    EXPECT_EQ(during.red[128], 47768);
    EXPECT_EQ(during.blue[128], 47768);
    EXPECT_EQ(std::memcmp(shown().red, before.red, sizeof before.red), 0);
    EXPECT_EQ(std::memcmp(shown().blue, before.blue, sizeof before.blue), 0);
}

TEST_F(GammaOnScreen, DefaultTakesTheRampTheDisplayStartedWith)
{
    // The stored ramp starts at the lowest position, so it has to change for the comparison with
    // the saved ramp to hold.
    for (int c = 0; c < 3; ++c)
        DLG_GammaCurve(1, gGammaRamp[c]);
    script({DlgClick(IDC_GAMMA_DEFAULT), DlgClick(IDOK)});
    DLG_OpenGamma(0);
    EXPECT_EQ(std::memcmp(gGammaRamp[0], gSavedGammaRamp.red, sizeof gSavedGammaRamp.red), 0);
    EXPECT_EQ(std::memcmp(shown().green, gSavedGammaRamp.green, sizeof gSavedGammaRamp.green), 0);
}

} // namespace

// The advanced 3-D dialog: its boxes and the frame-rate bounds.
#include "dialogs/advanced3d_dialog.h"

#include "dialogs/layouts.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

// Runs the advanced 3-D dialog from scripted steps and compares the settings in gSystemBase before
// and after. Each test queues its clicks and typing first, because DLG_OpenAdvanced3D returns only
// once the script has closed the dialog. A DlgLook step records the controls as they stand at that
// moment, and seenItem reads them back afterwards by the number of the look.
class Advanced3D : public DialogTest { };

TEST_F(Advanced3D, OkWithoutChangesKeepsEveryBitAndBothBounds)
{
    gSystemBase->runFlags2 = RUN2_STATISTICS_3D | RUN2_PROFI;
    // The words start with several bits set, so an OK that rebuilt a word and dropped a bit would
    // show up.
    gSystemBase->d3dFlags = kD3DNormals | kD3DClipping | 0x100;
    gSystemBase->videoFlags = kVideoScaleToWindow | VIDF_WINDOW;
    gSystemBase->lowerFrameRate = 13.0;
    gSystemBase->upperFrameRate = 17.0;
    script({DlgLook(), DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenAdvanced3D(0), 1);
    // The bound is shown with six decimals and read back on OK, so an untouched 13.0 has to
    // survive the trip through text.
    EXPECT_EQ(seenItem(0, IDC_MIN_FRAMERATE)->text, "13.000000");
    EXPECT_EQ(seenItem(0, IDC_NORMALS)->check, 1);
    // A disabled box still shows the state of its bit.
    EXPECT_FALSE(seenItem(0, IDC_NORMALS)->enabled);
    EXPECT_EQ(gSystemBase->runFlags2, RUN2_STATISTICS_3D | RUN2_PROFI);
    EXPECT_EQ(gSystemBase->d3dFlags, kD3DNormals | kD3DClipping | 0x100);
    EXPECT_EQ(gSystemBase->videoFlags, kVideoScaleToWindow | VIDF_WINDOW);
    EXPECT_EQ(gSystemBase->lowerFrameRate, 13.0);
    EXPECT_EQ(gSystemBase->upperFrameRate, 17.0);
}

TEST_F(Advanced3D, EachBoxSetsItsBit)
{
    const std::tuple<int32_t, uint32_t SystemBase::*, uint32_t> cases[] = {
        {IDC_FRAMERATE_OUTPUT, &SystemBase::runFlags2, RUN2_STATISTICS},
        {IDC_D3D_STATISTICS, &SystemBase::runFlags2, RUN2_STATISTICS_3D},
        {IDC_FAN_OPTIMIZATION, &SystemBase::d3dFlags, kD3DFanOptimization},
        {IDC_POLYGON_OPTIMIZER, &SystemBase::d3dFlags, kD3DPolygonOptimizer},
        {IDC_PERSPECTIVE, &SystemBase::d3dFlags, kD3DPerspective},
        {IDC_CLIPPING, &SystemBase::d3dFlags, kD3DClipping},
    };
    for (auto [id, word, bit] : cases) {
        scripted_dialogs_reset();
        // Starting from zero lets the comparison with the single bit also catch a stray second bit
        // in the same word.
        gSystemBase->runFlags2 = gSystemBase->d3dFlags = gSystemBase->videoFlags = 0;
        script({DlgClick(id), DlgClick(IDOK)});
        DLG_OpenAdvanced3D(0);
        EXPECT_EQ(gSystemBase->*word, bit) << id;
    }
}

TEST_F(Advanced3D, TheDisabledBoxesCannotBeChanged)
{
    gSystemBase->d3dFlags = 0;
    script({DlgClick(IDC_NORMALS), DlgClick(IDC_SCALE_TO_WINDOW), DlgClick(IDOK)});
    DLG_OpenAdvanced3D(0);
    // Both clicks on disabled boxes are counted as refused; the OK click is not among them.
    EXPECT_EQ(scripted_dialogs().refused.size(), 2u);
    EXPECT_EQ(gSystemBase->d3dFlags, 0u);
}

TEST_F(Advanced3D, TheBoundsAreStoredAsTyped)
{
    // The number at the start of the text counts and the rest is ignored: "12.5fps" gives 12.5,
    // "1e1" gives 10, and text without a number gives 0.
    const std::tuple<const char*, const char*, double, double> cases[] = {
        {"20", "10", 20.0, 10.0}, // a minimum above the maximum stays
        {"abc", "1e1", 0.0, 10.0},
        {"12.5fps", "", 12.5, 0.0},
    };
    for (auto [low, high, lower, upper] : cases) {
        scripted_dialogs_reset();
        script({DlgType(IDC_MIN_FRAMERATE, low), DlgType(IDC_MAX_FRAMERATE, high), DlgClick(IDOK)});
        DLG_OpenAdvanced3D(0);
        EXPECT_EQ(gSystemBase->lowerFrameRate, lower) << low;
        EXPECT_EQ(gSystemBase->upperFrameRate, upper) << high;
    }
}

TEST_F(Advanced3D, CancelChangesNothingAndAnswersOne)
{
    gSystemBase->lowerFrameRate = 13.0;
    gSystemBase->d3dFlags = 0;
    script({DlgType(IDC_MIN_FRAMERATE, "99"), DlgClick(IDC_CLIPPING), DlgClick(IDCANCEL)});
    // Cancel answers 1 just as OK does, so the result does not tell a caller whether anything was
    // stored.
    EXPECT_EQ(DLG_OpenAdvanced3D(0), 1);
    EXPECT_EQ(gSystemBase->lowerFrameRate, 13.0);
    EXPECT_EQ(gSystemBase->d3dFlags, 0u);
}

} // namespace

// The graphics dialog: its lists from the device table, the grey entries, the options and the change
// test at OK.
#include "dialogs/graphics_dialog.h"

#include <cstring>

#include "dialogs/layouts.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

// Builds a display table by hand and runs the graphics dialog on it with scripted clicks and
// selections. The fixture sets the table and the stored settings so that they agree with each
// other, and a test then changes just the part it is about. Most runs call the procedure directly
// through run(); a few go through DLG_OpenGraphicsDialog, which also picks the template. The
// answer, the global settings and the recorded views are checked once the dialog has ended. Loops
// over several cases reset the script harness in each round, because the views are looked up by
// number from 0.
DDPixelFormat rgb(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0)
{
    // The alpha flag follows the mask, so a format without an alpha mask does not claim alpha
    // pixels.
    return {DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0u), bits, r, g, b, a, 0};
}

DDSurfaceDesc mode(int32_t w, int32_t h, uint32_t bits)
{
    // The colour masks stay zero; the mode tests need only the size, the RGB flag and the bit
    // count.
    DDSurfaceDesc m {};
    m.width = w;
    m.height = h;
    m.format.flags = DDPF_RGB;
    m.format.bitCount = bits;
    return m;
}

class Graphics : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // record_ has no initializer in its declaration, unlike the other table members, so it is
        // cleared before its fields are filled.
        std::memset(&record_, 0, sizeof record_);
        // Device 0 renders into a window; its first 3-D device is not usable.
        modes0_[0] = mode(320, 240, 16); // grey: below 480 lines
        modes0_[1] = mode(640, 480, 16);
        modes0_[2] = mode(800, 600, 16);
        modes0_[3] = mode(1024, 768, 8); // grey: a depth the 3-D device cannot render
        modes0_[4] = mode(1024, 768, 16);
        info0_.driverCaps.caps2 = DDCAPS2_CANRENDERWINDOWED;
        info0_.modeCount = 5;
        info0_.modes = modes0_;
        // Rows 0 and 3 are grey, the palette format and the 8 bit RGB one. This leaves 1, 2 and 4
        // usable, with a grey row both at the start and between usable ones.
        formats_[0] = {DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0, 0};
        formats_[1] = rgb(16, 0xF800, 0x07E0, 0x001F);
        formats_[2] = rgb(16, 0x7C00, 0x03E0, 0x001F);
        formats_[3] = rgb(8, 0xE0, 0x1C, 0x03);
        formats_[4] = rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
        software_.hardware.colorModel = 0;
        hardware_.hardware.colorModel = 1;
        // 8 bit is left out of the depths, which makes mode row 3 grey.
        hardware_.hardware.renderBitDepths = DDBD_16 | DDBD_32;
        hardware_.hardware.triCaps.textureFilterCaps = D3DPTFILTERCAPS_LINEAR;
        // These three caps together make alpha blending the one usable blending row of the
        // transparency list.
        hardware_.hardware.triCaps.textureCaps = D3DPTEXTURECAPS_ALPHA;
        hardware_.hardware.triCaps.srcBlendCaps = D3DPBLENDCAPS_SRCALPHA;
        hardware_.hardware.triCaps.destBlendCaps = D3DPBLENDCAPS_INVSRCALPHA;
        hardware_.textureFormatCount = 5;
        hardware_.textureFormats = formats_;
        software_.textureFormatCount = 5;
        software_.textureFormats = formats_;
        DisplayDevice& d0 = record_.devices[0];
        d0.description = desc0_;
        d0.info = &info0_;
        d0.d3dCount = 2;
        d0.d3d[0] = {0, soft_, &software_};
        d0.d3d[1] = {1, hard_, &hardware_};
        // Device 1 cannot render into a window.
        modes1_[0] = mode(640, 480, 16);
        info1_.modeCount = 1;
        info1_.modes = modes1_;
        DisplayDevice& d1 = record_.devices[1];
        d1.index = 1;
        d1.description = desc1_;
        d1.info = &info1_;
        d1.d3dCount = 1;
        d1.d3d[0] = {0, hard_, &hardware_};
        record_.deviceCount = 2;
        record_.flags = 0;
        gDisplay = &record_;
        // The stored choice names usable rows only: device 0, its second 3-D device, formats 1 and
        // 4 and the mode of row 1. An OK without any step therefore finds nothing changed.
        gDisplayDeviceIndex = 0;
        gD3DDriverIndex = 1;
        gDeviceSettings.textureFormat = 1;
        gDeviceSettings.texture2Format = 4;
        gSystemBase->videoMode = {640, 480, 16, {}};
        gSystemBase->videoFlags = 0;
        // The chosen bit is set from the start, because an OK that has to add it counts as a
        // change.
        gSystemBase->d3dFlags = kD3DChosen;
        gSystemBase->runFlags2 = 0;
    }
    void TearDown() override
    {
        // gDisplay points into this fixture, so it must not outlive record_.
        gDisplay = nullptr;
        DialogTest::TearDown();
    }
    // Runs the procedure without the modal run, so the re-open request stays to be seen.
    static intptr_t run(int32_t number = kTemplateGraphics)
    {
        // Set before the run so that a test can see it fall back to 0 when the dialog ends.
        gDialogOpen = 1;
        return DialogBoxParam(number, 0, DLG_GraphicsProc, 0);
    }

    DisplayRecord record_;
    DisplayDeviceInfo info0_ {}, info1_ {};
    DDSurfaceDesc modes0_[5] {}, modes1_[1] {};
    DDPixelFormat formats_[5] {};
    D3DDeviceRecord software_ {}, hardware_ {};
    char desc0_[16] = "Primary";
    char desc1_[16] = "Second";
    char soft_[16] = "Software";
    char hard_[16] = "Hardware";
};

TEST(GraphicsTexts, TextureFormatEntries)
{
    // The 3 is the row number passed in, and a leading "!" marks a grey entry. Of the RGB formats
    // only those with 16, 24 or 32 bits are usable; the depths next to them pin that down. The
    // mask 0xB800 has bits 11 to 13 and 15 set, so its red count stops at 3.
    const std::pair<DDPixelFormat, const char*> cases[] = {
        {{DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0, 0}, "!3: 256 color"},
        {{DDPF_PALETTEINDEXED4, 4, 0, 0, 0, 0, 0}, "!3: 16 color"},
        {rgb(16, 0x7C00, 0x03E0, 0x001F), "3: 16 Bit RGB, R:5, G:5, B:5, A:0"},
        {rgb(16, 0xF800, 0x07E0, 0x001F), "3: 16 Bit RGB, R:5, G:6, B:5, A:0"},
        {rgb(15, 0x7C00, 0x03E0, 0x001F), "!3: 15 Bit RGB, R:5, G:5, B:5, A:0"},
        {rgb(17, 0x7C00, 0x03E0, 0x001F), "!3: 17 Bit RGB, R:5, G:5, B:5, A:0"},
        {rgb(23, 0xFF0000, 0xFF00, 0xFF), "!3: 23 Bit RGB, R:8, G:8, B:8, A:0"},
        {rgb(24, 0xFF0000, 0xFF00, 0xFF), "3: 24 Bit RGB, R:8, G:8, B:8, A:0"},
        {rgb(25, 0xFF0000, 0xFF00, 0xFF), "!3: 25 Bit RGB, R:8, G:8, B:8, A:0"},
        {rgb(31, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), "!3: 31 Bit RGB, R:8, G:8, B:8, A:8"},
        {rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), "3: 32 Bit RGB, R:8, G:8, B:8, A:8"},
        {rgb(33, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), "!3: 33 Bit RGB, R:8, G:8, B:8, A:8"},
        {rgb(8, 0xE0, 0x1C, 0x03), "!3: 8 Bit RGB, R:3, G:3, B:2, A:0"},
        // Only the consecutive bits from the lowest set one count.
        {rgb(16, 0xB800, 0x07E0, 0x001F), "3: 16 Bit RGB, R:3, G:6, B:5, A:0"},
        {{DDPF_ZBUFFER, 16, 0, 0, 0, 0, 16},
            "!3: Some strange format, K will most likely support in the next version"},
    };
    for (const auto& [format, expected] : cases) {
        char text[128];
        DLG_TextureFormatText(format, 3, text, sizeof text);
        EXPECT_STREQ(text, expected);
    }
}

TEST(GraphicsTexts, DisplayModeEntries)
{
    // A mode needs at least 480 lines and a depth that is in the device's mask. A depth of 15 has
    // no bit of its own, so it stays grey even when the whole mask is set.
    const std::tuple<int32_t, uint32_t, uint32_t, const char*> cases[] = {
        {479, 16, DDBD_16, "!2: 640 * 479 * 16"},
        {480, 16, DDBD_16, "2: 640 * 480 * 16"},
        {481, 16, DDBD_16, "2: 640 * 481 * 16"},
        {480, 24, DDBD_16, "!2: 640 * 480 * 24"},
        {480, 24, DDBD_16 | DDBD_24, "2: 640 * 480 * 24"},
        {480, 15, 0xFFFFFFFF, "!2: 640 * 480 * 15"},
        {480, 32, DDBD_32, "2: 640 * 480 * 32"},
        {480, 8, DDBD_8, "2: 640 * 480 * 8"},
    };
    for (auto [height, bits, depths, expected] : cases) {
        char text[128];
        DLG_DisplayModeText(mode(640, height, bits), depths, 2, text, sizeof text);
        EXPECT_STREQ(text, expected);
    }
}

TEST_F(Graphics, ListsShowTheTableWithGreyEntries)
{
    // -1 stands for no stored 3-D device, which makes the dialog search for the first usable one.
    gD3DDriverIndex = -1;
    script({DlgLook(), DlgClick(IDC_GRAPHICS_CANCEL)});
    EXPECT_EQ(run(), 0);
    const DialogItem* devices = seenItem(0, IDC_DISPLAY_DEVICE);
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->rows, (std::vector<std::string> {"Primary", "Second"}));
    EXPECT_EQ(devices->selection, 0);
    const DialogItem* d3d = seenItem(0, IDC_3D_DEVICE);
    EXPECT_EQ(d3d->rows, (std::vector<std::string> {"!Software", "Hardware"}));
    EXPECT_EQ(d3d->selection, 1); // "the first usable" skips the grey one
    EXPECT_EQ(seenItem(0, IDC_RESOLUTION)->rows[0], "!0: 320 * 240 * 16");
    // Row 1 is the current mode, 640 by 480 at 16 bits.
    EXPECT_EQ(seenItem(0, IDC_RESOLUTION)->selection, 1);
    EXPECT_EQ(seenItem(0, IDC_TEXTURE_FORMAT)->selection, 1);
    EXPECT_EQ(seenItem(0, IDC_TEXTURE2_FORMAT)->selection, 4);
    EXPECT_EQ(seenItem(0, IDC_RADIO_FULLSCREEN)->check, 1);
    EXPECT_FALSE(seenItem(0, IDC_GAMMA_CONTROL)->enabled); // no gamma control
    EXPECT_EQ(gReopenRequest, 0u);
}

TEST_F(Graphics, StoredSelectionsOutsideTheListsStartAtTheFirstUsable)
{
    // An index outside rows 0 to 4 falls back to row 0, and a grey row then moves on to the next
    // usable one. So 5 becomes 0 and then 1, while 3 goes straight to 4.
    const std::tuple<int32_t, int32_t> cases[] = {
        {-1, 1},
        {0, 1},
        {1, 1},
        {2, 2},
        {3, 4},
        {4, 4},
        {5, 1},
    };
    for (auto [stored, shown] : cases) {
        scripted_dialogs_reset();
        gDeviceSettings.textureFormat = stored;
        script({DlgLook(), DlgClick(IDC_GRAPHICS_CANCEL)});
        run();
        EXPECT_EQ(seenItem(0, IDC_TEXTURE_FORMAT)->selection, shown) << stored;
    }
}

TEST_F(Graphics, TheCurrentModeIsSelected)
{
    // Width, height and depth all have to match: rows 3 and 4 differ only in their depth.
    const std::tuple<VideoMode, int32_t> cases[] = {
        {{800, 600, 16, {}}, 2}, {{1024, 768, 16, {}}, 4},
        {{1024, 768, 8, {}}, 4}, // the grey match moves forward
        {{1024, 768, 32, {}}, 1}, // no match: the first entry, then past the grey one
    };
    for (auto [current, row] : cases) {
        scripted_dialogs_reset();
        gSystemBase->videoMode = current;
        script({DlgLook(), DlgClick(IDC_GRAPHICS_CANCEL)});
        run();
        EXPECT_EQ(seenItem(0, IDC_RESOLUTION)->selection, row) << current.width << "x" << current.depth;
    }
}

TEST_F(Graphics, OkWithoutChangesAnswersZeroAndRequestsNothing)
{
    gReopenRequest = 0;
    script({DlgClick(IDC_GRAPHICS_OK)});
    EXPECT_EQ(run(), 0);
    // Answer 0 goes with an untouched request, so the caller has no reason to open the video
    // again.
    EXPECT_EQ(gReopenRequest, 0u);
    EXPECT_EQ(gDialogOpen, 0);
    EXPECT_EQ(gDisplayDeviceIndex, 0);
    EXPECT_EQ(gD3DDriverIndex, 1);
    EXPECT_EQ(gDeviceSettings.textureFormat, 1);
    EXPECT_EQ(gDeviceSettings.texture2Format, 4);
    EXPECT_EQ(gSystemBase->d3dFlags, kD3DChosen);
}

TEST_F(Graphics, EachChangeAnswersOneAndAddsTheVideoReopen)
{
    // Each case holds the step, then the d3dFlags and the videoFlags expected after OK.
    const std::tuple<ScriptedStep, uint32_t, uint32_t> cases[] = {
        {DlgClick(IDC_AUTOMATIC_QUALITY), kD3DChosen | kD3DAutoQuality, 0},
        {DlgClick(IDC_MULTI_TEXTURING), kD3DChosen | kD3DMultiTexture, 0},
        {DlgClick(IDC_MOTION_BLUR), kD3DChosen | kD3DMotionBlur, 0},
        {DlgClick(IDC_RADIO_WINDOW), kD3DChosen, kVideoWindow},
        {DlgSelect(IDC_RESOLUTION, 2), kD3DChosen, 0},
        {DlgSelect(IDC_TEXTURE_FORMAT, 2), kD3DChosen, 0},
    };
    for (const auto& [step, d3d, video] : cases) {
        scripted_dialogs_reset();
        // The OK of the round before has stored its change, so the settings go back to their
        // starting values; otherwise a second change would be mixed into this round.
        gSystemBase->d3dFlags = kD3DChosen;
        gSystemBase->videoFlags = 0;
        gSystemBase->videoMode = {640, 480, 16, {}};
        gDeviceSettings.textureFormat = 1;
        gReopenRequest = REOPEN_INPUT; // an earlier dialog's request stays
        script({step, DlgClick(IDC_GRAPHICS_OK)});
        EXPECT_EQ(run(), 1) << step.id;
        EXPECT_EQ(gReopenRequest, REOPEN_INPUT | REOPEN_VIDEO) << step.id;
        EXPECT_EQ(gSystemBase->d3dFlags, d3d) << step.id;
        EXPECT_EQ(gSystemBase->videoFlags, video) << step.id;
    }
    // Only the last case touches the format, and its value stays since no round follows to set it
    // back.
    EXPECT_EQ(gDeviceSettings.textureFormat, 2);
}

TEST_F(Graphics, TheFirstOkSetsTheChosenBit)
{
    gSystemBase->d3dFlags = 0;
    script({DlgClick(IDC_GRAPHICS_OK)});
    // Nothing was clicked but OK, yet the answer is 1, as the added bit is itself a change.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(gSystemBase->d3dFlags, kD3DChosen);
}

TEST_F(Graphics, AGreyRowChosenMovesForward)
{
    // Each case holds the list, the row chosen and the row that stays selected. Row 2 of the modes
    // is usable, so it is kept as chosen.
    const std::tuple<int32_t, int32_t, int32_t> cases[] = {
        {IDC_RESOLUTION, 3, 4},
        {IDC_RESOLUTION, 0, 1},
        {IDC_RESOLUTION, 2, 2},
        {IDC_TEXTURE_FORMAT, 3, 4},
        {IDC_TEXTURE_FORMAT, 0, 1},
        {IDC_TEXTURE2_FORMAT, 3, 4},
    };
    for (auto [list, chosen, kept] : cases) {
        scripted_dialogs_reset();
        script({DlgSelect(list, chosen), DlgLook(), DlgClick(IDC_GRAPHICS_CANCEL)});
        run();
        EXPECT_EQ(seenItem(0, list)->selection, kept) << list << " " << chosen;
    }
}

TEST_F(Graphics, OkStoresTheChosenModeWithZeros)
{
    // The six trailing values start out nonzero, so the comparison of the whole structure shows
    // that OK clears them and does not just replace the size and depth.
    gSystemBase->videoMode = {640, 480, 16, {1, 2, 3, 4, 5, 6}};
    script({DlgSelect(IDC_RESOLUTION, 4), DlgClick(IDC_GRAPHICS_OK)});
    EXPECT_EQ(run(), 1);
    const VideoMode expected {1024, 768, 16, {}};
    EXPECT_EQ(std::memcmp(&gSystemBase->videoMode, &expected, sizeof expected), 0);
}

TEST_F(Graphics, WindowOnADeviceWithoutWindowedRenderingStoresFullScreen)
{
    // The device is chosen first, so the window button is clicked while device 1 is selected,
    // which lacks the windowed caps bit.
    script(
        {DlgSelect(IDC_DISPLAY_DEVICE, 1), DlgClick(IDC_RADIO_WINDOW), DlgLook(), DlgClick(IDC_GRAPHICS_OK)});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(gSystemBase->videoFlags & kVideoWindow, 0u);
    EXPECT_EQ(gDisplayDeviceIndex, 1);
    // The stored index was 1, but device 1 has a single 3-D device, so the choice becomes 0.
    EXPECT_EQ(gD3DDriverIndex, 0);
    // The 3-D list was filled again for the second device.
    EXPECT_EQ(seenItem(0, IDC_3D_DEVICE)->rows, (std::vector<std::string> {"Hardware"}));
    EXPECT_EQ(seenItem(0, IDC_RESOLUTION)->rows, (std::vector<std::string> {"0: 640 * 480 * 16"}));
}

TEST_F(Graphics, FullscreenClearsWindowAndOverlay)
{
    // 0x20 is neither the window nor the overlay bit, so it has to survive the change to full
    // screen.
    gSystemBase->videoFlags = kVideoWindow | kVideoOverlay | 0x20;
    record_.flags = kVideoWindow;
    script({DlgClick(IDC_RADIO_FULLSCREEN), DlgClick(IDC_GRAPHICS_OK)});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(gSystemBase->videoFlags, 0x20u);
}

TEST_F(Graphics, CancelChangesNothing)
{
    // With the flags at 0 this also shows that Cancel does not add the chosen bit.
    gSystemBase->d3dFlags = 0;
    script({DlgClick(IDC_AUTOMATIC_QUALITY), DlgSelect(IDC_RESOLUTION, 4), DlgClick(IDC_GRAPHICS_CANCEL)});
    EXPECT_EQ(DLG_OpenGraphicsDialog(0), 0);
    EXPECT_EQ(gSystemBase->d3dFlags, 0u);
    EXPECT_EQ(gSystemBase->videoMode.width, 640);
    EXPECT_EQ(gDialogOpen, 0);
}

TEST_F(Graphics, EscIsCancel)
{
    // Closing the dialog drops the motion blur click and gives the same answer as Cancel.
    script({DlgClick(IDC_MOTION_BLUR), DlgClose()});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(gSystemBase->d3dFlags, kD3DChosen);
}

TEST_F(Graphics, AnEmptyTableEndsAtOnceWithOne)
{
    record_.deviceCount = 0;
    // No script is needed, because no dialog is shown. The 1 does not mean a change here: the
    // flags stay as they were. A null gDisplay ends the same way.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(gDialogOpen, 0);
    EXPECT_EQ(gSystemBase->d3dFlags, kD3DChosen);
    EXPECT_EQ(scripted_dialogs().shown.size(), 0u);
    gDisplay = nullptr;
    EXPECT_EQ(run(), 1);
}

TEST_F(Graphics, APairWithoutFormatsOrModesEndsAtOnceWithOne)
{
    // The count of the selected 3-D device decides: software_ still has its five formats, but the
    // run ends all the same.
    hardware_.textureFormatCount = 0;
    EXPECT_EQ(run(), 1);
    hardware_.textureFormatCount = 5;
    info0_.modeCount = 0;
    EXPECT_EQ(run(), 1);
    // One mode is enough to open the dialog, even though it is the grey 320 by 240 row.
    info0_.modeCount = 1;
    script({DlgClick(IDC_GRAPHICS_CANCEL)});
    EXPECT_EQ(run(), 0);
}

TEST_F(Graphics, AdvancedOpensTheAdvancedDialogOverIt)
{
    // The IDOK goes to the advanced dialog, which is on top by then; the last click reaches the
    // graphics dialog again.
    script({DlgClick(IDC_ADVANCED), DlgClick(IDOK), DlgClick(IDC_GRAPHICS_CANCEL)});
    EXPECT_EQ(run(kTemplateGraphicsExtended), 0);
    ASSERT_EQ(scripted_dialogs().shown.size(), 2u);
    EXPECT_EQ(scripted_dialogs().shown[1], "Advanced 3D");
}

TEST_F(Graphics, TheNormalTemplateHasNoAdvancedButton)
{
    script({DlgClick(IDC_ADVANCED), DlgClick(IDC_GRAPHICS_CANCEL)});
    run();
    // The harness notes a step whose control is missing as refused and goes on with the next one.
    EXPECT_EQ(scripted_dialogs().refused.size(), 1u);
}

TEST_F(Graphics, ResetToDefaultAnsweredNoChangesNothing)
{
    // The reset asks first, and IDNO answers that question, so the graphics dialog is still there
    // for the Cancel.
    script({DlgClick(IDC_GRAPHICS_RESET), DlgClick(IDNO), DlgClick(IDC_GRAPHICS_CANCEL)});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(gExiting, 0);
}

TEST_F(Graphics, ExtendedTemplateReadsItsBoxesAndTransparency)
{
    gSystemBase->runFlags2 = RUN2_PROFI;
    // The stored destination blending selects row 1 on opening although that row is grey; only a
    // row chosen by hand moves forward.
    gSystemBase->d3dFlags = kD3DChosen | kD3DZBuffer | kD3DDestBlending;
    gSystemBase->videoFlags = VIDEO_NOSIZEMATCH;
    script({DlgLook(), DlgClick(IDC_ANTIALIASING), DlgClick(IDC_SPECULAR), DlgSelect(IDC_TRANSPARENCY, 2),
        DlgClick(IDC_GRAPHICS_OK)});
    EXPECT_EQ(run(kTemplateGraphicsExtended), 1);
    const DialogItem* list = seenItem(0, IDC_TRANSPARENCY);
    EXPECT_EQ(list->rows,
        (std::vector<std::string> {"None", "!Dest blending", "Alpha blending", "!Stippled Transp."}));
    EXPECT_EQ(list->selection, 1);
    EXPECT_FALSE(seenItem(0, IDC_ZBUFFER)->visible);
    // Filtering is enabled by the linear filter cap. The fixture sets no cap for dithering or
    // perspective correction, so those boxes are grey.
    EXPECT_TRUE(seenItem(0, IDC_FILTERING)->enabled);
    EXPECT_FALSE(seenItem(0, IDC_DITHERING)->enabled);
    EXPECT_FALSE(seenItem(0, IDC_PERSP_CORRECT)->enabled);
    // The hidden z-buffer box keeps its bit; the scale-to-window video flag is cleared.
    EXPECT_EQ(gSystemBase->d3dFlags,
        kD3DChosen | kD3DZBuffer | kD3DAntialiasing | kD3DSpecular | kD3DAlphaBlending);
    EXPECT_EQ(gSystemBase->videoFlags, 0u);
}

TEST_F(Graphics, AGreyTransparencyRowGivesNoBit)
{
    gSystemBase->runFlags2 = RUN2_PROFI;
    // Grey row 1 moves forward to row 2 and stores the alpha bit. Grey row 3 is the last, so there
    // is nothing to move to and no bit is stored.
    const std::tuple<int32_t, uint32_t> cases[]
        = {{0, 0}, {1, kD3DAlphaBlending}, {2, kD3DAlphaBlending}, {3, 0}};
    for (auto [row, bit] : cases) {
        scripted_dialogs_reset();
        gSystemBase->d3dFlags = kD3DChosen;
        script({DlgSelect(IDC_TRANSPARENCY, row), DlgClick(IDC_GRAPHICS_OK)});
        run(kTemplateGraphicsExtended);
        EXPECT_EQ(gSystemBase->d3dFlags & (kD3DDestBlending | kD3DAlphaBlending | kD3DStippled), bit) << row;
    }
}

TEST_F(Graphics, OverlayStoresWindowAndOverlay)
{
    gSystemBase->runFlags2 = RUN2_PROFI;
    script({DlgClick(IDC_RADIO_OVERLAY), DlgClick(IDC_GRAPHICS_OK)});
    EXPECT_EQ(run(kTemplateGraphicsExtended), 1);
    // Overlay is stored as a kind of window, so both bits are set together.
    EXPECT_EQ(gSystemBase->videoFlags, kVideoWindow | kVideoOverlay);
}

TEST_F(Graphics, TheTemplateFollowsLanguageAndRunFlag)
{
    // RUN2_PROFI brings up the extended template whatever the language; German has its own
    // template only without that flag. Two cases share the title "Graphics", so the advanced
    // button tells them apart.
    const std::tuple<int32_t, uint32_t, const char*> cases[] = {
        {kLanguageGerman, 0, "Grafik"},
        {kLanguageGerman, RUN2_PROFI, "Graphics"},
        {0, 0, "Graphics"},
    };
    for (auto [language, run2, title] : cases) {
        scripted_dialogs_reset();
        gSystemBase->language = language;
        gSystemBase->runFlags2 = run2;
        script({DlgLook(), DlgClick(IDC_GRAPHICS_CANCEL)});
        DLG_OpenGraphicsDialog(0);
        ASSERT_EQ(scripted_dialogs().seen.size(), 1u);
        EXPECT_EQ(scripted_dialogs().seen[0].title, title);
        EXPECT_EQ(seenItem(0, IDC_ADVANCED) != nullptr, run2 != 0);
    }
}

} // namespace

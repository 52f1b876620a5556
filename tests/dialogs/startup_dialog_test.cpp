// The start-up dialog: its boxes from the stored settings, and what Start and Cancel do to the flags.
#include "dialogs/startup_dialog.h"

#include <cstdio>

#include "dialogs/layouts.h"
#include "platform/settings_store/settings_store.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

// Fills the settings store, runs the start-up dialog and checks which run, video and Direct3D
// flags change. store() writes the two flag words that DLG_ReadWindowFlags and the dialog's boxes
// start from; OK then carries the boxes into gSystemBase, while Cancel leaves it as it was. The
// dialog answers 1 to start and 0 for Cancel, and also 1 when no dialog can be shown.
constexpr uint32_t kOtherD3D = 0x1; // a Direct3D flag the dialog never touches

class StartupDialog : public DialogTest {
protected:
    // The path has to match the one the dialog reads, so it is built from the product name in
    // gSystemBase. A failed ASSERT here leaves only this helper, and the calling test goes on.
    void store(uint32_t video, uint32_t d3d)
    {
        char path[128];
        std::snprintf(path, sizeof path, "Software\\Talvane\\%s", gSystemBase->description->productName);
        SettingsKey* key = PLAT_CreateSettingsKey(path);
        ASSERT_NE(key, nullptr);
        uint8_t bytes[4];
        SYS_PutLE32(bytes, video);
        PLAT_SetSettingsValue(key, "SYSVIDEOFLAGS", SETTINGS_BINARY, bytes, 4);
        SYS_PutLE32(bytes, d3d);
        PLAT_SetSettingsValue(key, "SYSD3DFLAGS", SETTINGS_BINARY, bytes, 4);
        ASSERT_TRUE(PLAT_CloseSettingsKey(key));
    }
    void TearDown() override
    {
        // Bits written by store() would otherwise tick boxes in the next test.
        SYS_DeleteSettings();
        DialogTest::TearDown();
    }
};

TEST_F(StartupDialog, WithoutStoredSettingsOnlyUseSettingsIsOn)
{
    SYS_DeleteSettings();
    EXPECT_EQ(DLG_ReadWindowFlags(), 0u);
    script({DlgLook(), DlgClick(IDOK)});
    EXPECT_EQ(DLG_RunStartupDialog(), 1);
    EXPECT_EQ(seenItem(0, IDC_USE_SETTINGS)->check, 1);
    EXPECT_EQ(seenItem(0, IDC_IN_WINDOW)->check, 0);
    EXPECT_EQ(seenItem(0, IDC_COMPATIBILITY)->check, 0);
    EXPECT_EQ(scripted_dialogs().owners.front(), 0u); // a window of its own
}

TEST_F(StartupDialog, TheStoredWindowAndCompatibilityBitsSetTheirBoxes)
{
    // The extra bits, 0x20 and kOtherD3D, must be filtered out. DLG_ReadWindowFlags returns what
    // is left of both words merged into one, which works only because the window and compatibility
    // bits differ.
    store(VIDF_WINDOW | 0x20, D3DF_COMPATIBILITY | kOtherD3D);
    EXPECT_EQ(DLG_ReadWindowFlags(), VIDF_WINDOW | D3DF_COMPATIBILITY);
    script({DlgLook(), DlgClick(IDCANCEL)});
    EXPECT_EQ(DLG_RunStartupDialog(), 0);
    EXPECT_EQ(seenItem(0, IDC_IN_WINDOW)->check, 1);
    EXPECT_EQ(seenItem(0, IDC_COMPATIBILITY)->check, 1);
}

TEST_F(StartupDialog, CancelLeavesEveryFlag)
{
    const SystemBase before = *gSystemBase;
    // Flips all three boxes first, so a flag written in spite of Cancel would show.
    script({DlgClick(IDC_USE_SETTINGS), DlgClick(IDC_IN_WINDOW), DlgClick(IDC_COMPATIBILITY),
        DlgClick(IDCANCEL)});
    EXPECT_EQ(DLG_RunStartupDialog(), 0);
    EXPECT_EQ(gSystemBase->runFlags2, before.runFlags2);
    EXPECT_EQ(gSystemBase->videoFlags, before.videoFlags);
    EXPECT_EQ(gSystemBase->d3dFlags, before.d3dFlags);
}

TEST_F(StartupDialog, StartAppliesTheBoxes)
{
    struct Case {
        std::vector<ScriptedStep> clicks;
        bool skipRegistry, window, compatibility;
    };
    // The settings box starts ticked, so a click on it unticks it and sets RUN2_SKIP_REGISTRY; the
    // other two start off, and a click ticks them.
    const Case cases[] = {
        {{}, false, false, false},
        {{DlgClick(IDC_USE_SETTINGS)}, true, false, false},
        {{DlgClick(IDC_IN_WINDOW)}, false, true, false},
        {{DlgClick(IDC_COMPATIBILITY)}, false, false, true},
    };
    const uint32_t switchedOff = kD3DAutoQuality | kD3DMultiTexture | kD3DMotionBlur;
    for (const Case& c : cases) {
        scripted_dialogs_reset();
        // Every bit the dialog may clear starts set, next to one in each word that it must keep.
        // The boxes come from the store and not from these flags, so with no clicks VIDF_WINDOW
        // goes off although it was set here.
        gSystemBase->runFlags2 = RUN2_SKIP_REGISTRY | RUN2_PROFI;
        gSystemBase->videoFlags = VIDF_WINDOW | VIDF_DOUBLE;
        gSystemBase->d3dFlags = D3DF_COMPATIBILITY | switchedOff | kOtherD3D;
        std::vector<ScriptedStep> steps = c.clicks;
        steps.push_back(DlgClick(IDOK));
        script(steps);
        EXPECT_EQ(DLG_RunStartupDialog(), 1);
        EXPECT_EQ(gSystemBase->runFlags2, RUN2_PROFI | (c.skipRegistry ? RUN2_SKIP_REGISTRY : 0u));
        EXPECT_EQ(gSystemBase->videoFlags, VIDF_DOUBLE | (c.window ? VIDF_WINDOW : 0u));
        // Compatibility on switches the three off; off clears its own bit only.
        EXPECT_EQ(gSystemBase->d3dFlags,
            c.compatibility ? D3DF_COMPATIBILITY | kOtherD3D : switchedOff | kOtherD3D);
        EXPECT_EQ(gDialogOpen, 0);
    }
}

TEST_F(StartupDialog, WithoutADisplayTheStartGoesOnWithTheSettingsAsTheyAre)
{
    // No steps are needed, since nothing is shown. The 1 is the same answer as for Start, but the
    // boxes aren't applied: a real Start with nothing stored would have cleared VIDF_WINDOW.
    scripted_dialogs().unavailable = true;
    gSystemBase->runFlags2 = RUN2_PROFI;
    gSystemBase->videoFlags = VIDF_WINDOW;
    gSystemBase->d3dFlags = kOtherD3D;
    EXPECT_EQ(DLG_RunStartupDialog(), 1);
    EXPECT_EQ(gSystemBase->runFlags2, RUN2_PROFI);
    EXPECT_EQ(gSystemBase->videoFlags, VIDF_WINDOW);
    EXPECT_EQ(gSystemBase->d3dFlags, kOtherD3D);
}

TEST_F(StartupDialog, TheGermanLayoutIsUsedForLanguage49)
{
    gSystemBase->language = kLanguageGerman;
    script({DlgLook(), DlgClick(IDOK)});
    DLG_RunStartupDialog();
    EXPECT_EQ(seenItem(0, IDCANCEL)->text, "Abbruch");
    // A hex escape takes in every hex digit that follows it; the t after E4 isn't one, so the
    // literal needs no split.
    EXPECT_EQ(seenItem(0, IDC_COMPATIBILITY)->text, "Kompatibilit\xE4tsmodus");
}

} // namespace

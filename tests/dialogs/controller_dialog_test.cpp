// The controller dialog: the sorted joystick list and its opening, the force-feedback strengths, the
// dead zone, the option boxes, OK and Cancel, with and without the input service.
#include "dialogs/controller_dialog.h"

#include "dialogs/layouts.h"
#include "input/services.h"
#include "platform/dinput/scripted_dinput.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

// Drives the controller dialog against a scripted DirectInput with two joysticks and checks what
// reaches gDeviceSettings, the stored input flags and the live gInputBase. SetUp opens the screen
// and registers the joysticks; each test then opens the input itself, so it can change settings or
// availability beforehand. Tests that run the dialog more than once reset the dialog script and
// reopen the input before each run. Two tests wrap the dialog procedure to observe state while the
// dialog is still running.
class Controller : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        gDisplay = GUI_OpenScreen(640, 480, 16, VIDF_WINDOW);
        ASSERT_NE(gDisplay, nullptr);
        // The scripted state is global, so joysticks left by an earlier test would otherwise join
        // the list.
        scripted_dinput_reset();
        scripted_dinput().available = true;
        // Registered in the opposite of the expected order. The lower-case "alpha" also shows that
        // sorting ignores case, since a plain byte comparison would put "Zeta" first.
        add_stick(2, "Zeta Pad");
        add_stick(1, "alpha Stick");
        SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, nullptr);
        gDeviceSettings.forceFeedbackGain = 2;
        gDeviceSettings.joystickDeadZone = 20;
    }
    void TearDown() override
    {
        // The input closes while its scripted devices and the screen still exist, the reverse of
        // the order they were set up in.
        IN_Close();
        scripted_dinput_reset();
        SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, nullptr);
        GUI_CloseScreen(1);
        DialogTest::TearDown();
    }
    static void add_stick(uint8_t id, const char* name)
    {
        ScriptedJoystick stick;
        // The id goes into the first GUID byte, the one stored_joystick reads back.
        stick.guid[0] = id;
        stick.name = name;
        scripted_dinput().joysticks.push_back(stick);
    }
    static void open_input()
    {
        if (gInputBase)
            IN_Close();
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_NE(IN_Open(gSystemBase->inputFlags), nullptr);
    }
    static int stored_joystick()
    {
        return gDeviceSettings.joystickGuid ? gDeviceSettings.joystickGuid->bytes[0] : -1;
    }
    // Counts the logged cooperative-level calls for a joystick as a measure of openings. The log
    // accumulates, so compare two counts or clear it first.
    static int joystick_opens()
    {
        int n = 0;
        for (const std::string& call : scripted_dinput().calls)
            n += call.starts_with("cooperative joystick");
        return n;
    }
};

TEST_F(Controller, ListsTheJoysticksSortedAndTakesTheFirstWhenNoneIsStored)
{
    open_input();
    // Cleared again after the input is open, so the dialog itself has to supply the choice.
    SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, nullptr);
    script({DlgLook(), DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenControllerDialog(0), 1);
    const DialogItem* list = seenItem(0, IDC_JOYSTICK);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rows, (std::vector<std::string> {"alpha Stick", "Zeta Pad"}));
    EXPECT_EQ(list->selection, 0);
    // Row 0 is "alpha Stick" with id 1, although it was registered second: the row must be mapped
    // back to its device, not used as the registration index.
    EXPECT_EQ(stored_joystick(), 1);
    EXPECT_EQ(
        seenItem(0, IDC_FF_STRENGTH)->rows, (std::vector<std::string> {"Adult", "Bodybuilder", "Child"}));
}

TEST_F(Controller, TheStoredJoystickIsPreselectedAndAChoiceOpensAtOnce)
{
    // The remaining bytes are zero, which makes this the GUID of "Zeta Pad".
    const uint8_t zeta[kGuidBytes] = {2};
    SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, zeta);
    open_input();
    scripted_dinput().calls.clear();
    script({DlgLook(), DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenControllerDialog(0), 1);
    EXPECT_EQ(seenItem(0, IDC_JOYSTICK)->selection, 1);
    EXPECT_EQ(stored_joystick(), 2);

    scripted_dialogs_reset();
    open_input();
    script({DlgSelect(IDC_JOYSTICK, 0), DlgClick(IDCANCEL)});
    // Static because the lambda below captures nothing and can reach only static locals. It is set
    // separately, as a static initializer would run just once.
    static int opensAtChoice;
    opensAtChoice = -1;
    // Counting around the single selection message leaves out openings made when the dialog starts
    // or closes.
    DLG_RunModal(kTemplateController, 0, [](PlatWindow w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        const int before = joystick_opens();
        intptr_t r = DLG_ControllerProc(w, m, wp, lp);
        if (m == WM_COMMAND && HIWORD(wp) == CBN_SELCHANGE)
            opensAtChoice = joystick_opens() - before;
        return r;
    });
    EXPECT_EQ(opensAtChoice, 1);
    EXPECT_EQ(stored_joystick(), 2); // Cancel keeps the stored one
}

TEST_F(Controller, TheStrengthListShowsTheStoredLevel)
{
    struct Case {
        int32_t stored;
        int32_t row; // -1: none shown
        int32_t afterOk;
    };
    // The rows are sorted by name, so they do not follow the levels: level 1 is Child in row 2,
    // level 2 Adult in row 0, level 3 Bodybuilder in row 1. Levels 0 and 4 have no row, and OK
    // without a selection must leave them alone.
    const Case cases[] = {{0, -1, 0}, {1, 2, 1}, {2, 0, 2}, {3, 1, 3}, {4, -1, 4}};
    for (const Case& c : cases) {
        scripted_dialogs_reset();
        open_input();
        gDeviceSettings.forceFeedbackGain = c.stored;
        script({DlgLook(), DlgClick(IDOK)});
        EXPECT_EQ(DLG_OpenControllerDialog(0), 1);
        EXPECT_EQ(seenItem(0, IDC_FF_STRENGTH)->selection, c.row) << c.stored;
        EXPECT_EQ(gDeviceSettings.forceFeedbackGain, c.afterOk) << c.stored;
    }
    scripted_dialogs_reset();
    open_input();
    script({DlgSelect(IDC_FF_STRENGTH, 1), DlgClick(IDOK)});
    DLG_OpenControllerDialog(0);
    EXPECT_EQ(gDeviceSettings.forceFeedbackGain, 3); // Bodybuilder
}

TEST_F(Controller, TheDeadZoneTextFollowsTheSliderAndCancelKeepsIt)
{
    // Positions are limited to 5 through 50: 4 becomes 5 and 51 becomes 50, while values inside
    // pass unchanged.
    const std::pair<int32_t, int32_t> cases[]
        = {{4, 5}, {5, 5}, {6, 6}, {35, 35}, {49, 49}, {50, 50}, {51, 50}};
    for (auto [position, kept] : cases) {
        scripted_dialogs_reset();
        open_input();
        script({DlgSlide(IDC_DEAD_ZONE, position), DlgLook(), DlgClick(IDCANCEL)});
        EXPECT_EQ(DLG_OpenControllerDialog(0), 0);
        // The slider writes the setting as it moves and Cancel does not take it back, unlike the
        // joystick choice.
        EXPECT_EQ(gDeviceSettings.joystickDeadZone, kept);
        EXPECT_EQ(seenItem(0, IDC_DEAD_ZONE_TEXT)->text, std::to_string(kept) + "%");
        EXPECT_EQ(seenItem(0, IDC_DEAD_ZONE)->page, 5);
    }
}

TEST_F(Controller, TheBoxesShowAndSetTheEightOptionBitsInTheSettingsAndTheInputBase)
{
    // Clears the controller bits first, so exactly two of them are set whatever the defaults are.
    gSystemBase->inputFlags
        = (gSystemBase->inputFlags & ~kControllerFlags) | INF_JOY_SWAP_RUDDER | INF_WISH_POV;
    open_input();
    // Bits that belong to no box, taken before the dialog runs; OK has to leave them as they are
    // in the live input base.
    const uint32_t otherBits = gInputBase->flags & ~kControllerFlags;
    script({DlgLook(), DlgClick(IDC_JOY_SWAP_RUDDER), DlgClick(IDC_USE_THROTTLE),
        DlgClick(IDC_MOUSE_INVERT_TILT), DlgClick(IDOK)});
    int32_t flagsAtOk = -1;
    static int32_t* seen;
    seen = &flagsAtOk;
    DLG_RunModal(kTemplateController, 0, [](PlatWindow w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        intptr_t r = DLG_ControllerProc(w, m, wp, lp);
        // Read after the procedure has handled OK but before the dialog returns, so the check
        // covers the OK handling itself.
        if (m == WM_COMMAND && LOWORD(wp) == IDOK)
            *seen = static_cast<int32_t>(gInputBase->flags);
        return r;
    });
    EXPECT_EQ(seenItem(0, IDC_JOY_SWAP_RUDDER)->check, 1);
    EXPECT_EQ(seenItem(0, IDC_USE_POV)->check, 1);
    EXPECT_EQ(seenItem(0, IDC_USE_RUDDER)->check, 0);
    // The click on the swap box clears a bit that was set, the other two clicks set theirs, and
    // the POV bit stays because its box was not touched.
    const uint32_t expected = INF_WISH_POV | INF_WISH_THROTTLE | INF_MOUSE_INVERT_TILT;
    EXPECT_EQ(gSystemBase->inputFlags & kControllerFlags, expected);
    EXPECT_EQ(static_cast<uint32_t>(flagsAtOk), otherBits | expected);
}

TEST_F(Controller, WithoutTheInputServiceTheListsAreOffAndOkKeepsTheOptions)
{
    // Must come before open_input, which still has to deliver an input base without the service.
    scripted_dinput().available = false;
    open_input();
    gSystemBase->inputFlags |= (INF_WISH_RUDDER | INF_MOUSE_SWAP_RUDDER);
    script({DlgLook(), DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenControllerDialog(0), 1);
    EXPECT_FALSE(seenItem(0, IDC_JOYSTICK)->enabled);
    EXPECT_FALSE(seenItem(0, IDC_FF_STRENGTH)->enabled);
    // Empty even though SetUp registered two joysticks.
    EXPECT_TRUE(seenItem(0, IDC_JOYSTICK)->rows.empty());
    EXPECT_EQ(gDeviceSettings.joystickDeadZone, 20);
    EXPECT_EQ(gSystemBase->inputFlags & (INF_WISH_RUDDER | INF_MOUSE_SWAP_RUDDER),
        (INF_WISH_RUDDER | INF_MOUSE_SWAP_RUDDER));
    // With the strength list disabled there is no selection to read, so OK must keep the stored
    // level.
    EXPECT_EQ(gDeviceSettings.forceFeedbackGain, 2);
}

TEST_F(Controller, TheGermanLayoutIsUsedForLanguage49)
{
    gSystemBase->language = kLanguageGerman;
    open_input();
    script({DlgLook(), DlgClick(IDCANCEL)});
    EXPECT_EQ(DLG_OpenControllerDialog(0), 0);
    EXPECT_EQ(scripted_dialogs().seen.at(0).title, "Eingabeger\xE4te");
}

} // namespace

// The controls dialog: the names of each action's buttons, moving a captured button to an action, and
// the key-capture prompt on the scripted input device (settling polls, giving up, Esc).
#include "dialogs/controls_dialog.h"

#include "dialogs/layouts.h"
#include "input/services.h"
#include "platform/dinput/scripted_dinput.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

constexpr int kZoom = 13;
constexpr int kRocket = 1;
constexpr int kStrafe = 15;
constexpr int kAccel = 4;

const ActionRow& row_of(int32_t action)
{
    for (const ActionRow& row : kActionRows)
        if (row.action == action)
            return row;
    return kActionRows[0];
}

class Controls : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        for (int i = 0; i < kKeyMappingEntries; ++i)
            gSystemBase->keyMapping[i] = i < kKeyMappingActions ? kDefaults[i] : 0;
        gDisplay = GUI_OpenScreen(640, 480, 16, VIDF_WINDOW);
        ASSERT_NE(gDisplay, nullptr);
        scripted_dinput_reset();
        scripted_dinput().available = true;
        ASSERT_NE(IN_Open(gSystemBase->inputFlags), nullptr);
    }
    void TearDown() override
    {
        IN_Close();
        scripted_dinput_reset();
        GUI_CloseScreen(1);
        DialogTest::TearDown();
    }
    // The key held in poll `from` up to poll `to` (counted from 1) of the prompt, nothing else.
    static void hold_key(int key, int from, int to)
    {
        auto& frames = scripted_dinput().frames;
        frames.clear();
        for (int poll = 1; poll <= to; ++poll) {
            ScriptedInputFrame frame;
            if (poll >= from)
                frame.held = {key};
            frames.push_back(frame);
        }
        frames.push_back({}); // released afterwards
    }
    static constexpr uint32_t kDefaults[kKeyMappingActions] = {0x20021, 0x80, 0, 0x8040, 0, 0, 0x2000, 0x200,
        0, 0x400, 0, 0, 0, 0x44002, 0x1000, 0x180110, 0x10800, 0, 0, 0, 0, 0};
};

TEST_F(Controls, ShowsTheFirstNameOfEachColumnOrABlank)
{
    gSystemBase->keyMapping[kAccel] = 0x200000; // F8 has no name
    script({DlgLook(), DlgClick(IDC_CONTROLS_CANCEL)});
    EXPECT_EQ(DLG_OpenControlsDialog(0), 0);
    struct Case {
        int32_t action;
        const char *mouse, *keyboard, *joystick;
    };
    const Case cases[] = {
        {0, "Left", "LCtrl", "Button 1"},
        {kRocket, " ", " ", "Button 3"},
        {3, " ", "Space", "Button 2"},
        {kAccel, " ", " ", " "},
        {kZoom, "Mid", "LAlt", "Button 10"},
        {kStrafe, "Right", "RAlt", "Button 4"}, // right Ctrl is bound too but comes after
        {16, " ", "Return", "Button 7"},
    };
    for (const Case& c : cases) {
        const ActionRow& row = row_of(c.action);
        EXPECT_EQ(seenItem(0, row.mouse)->text, c.mouse) << c.action;
        EXPECT_EQ(seenItem(0, row.keyboard)->text, c.keyboard) << c.action;
        EXPECT_EQ(seenItem(0, row.joystick)->text, c.joystick) << c.action;
    }
    EXPECT_EQ(std::size(kActionRows), 21u); // action 2 has no row
    EXPECT_EQ(gReopenRequest, 0u); // the input re-open was served as the dialog closed
}

TEST_F(Controls, ACapturedButtonMovesToTheActionAndReplacesItsGroup)
{
    struct Case {
        uint32_t captured;
        uint32_t zoom; // the Zoom mask afterwards (before: Mid, Button 10, LAlt)
    };
    const Case cases[] = {
        {0x0, 0x44002}, {0x1, 0x44001}, // mouse group: Mid goes
        {0x10, 0x44010}, // the last mouse value
        {0x20, 0x40022}, // the first joystick value: Button 10 goes
        {0x80, 0x40082}, {0x7FFF, 0x47FFF}, // the last joystick value (several buttons held)
        {0x8000, 0xC002}, // the first keyboard value: LAlt goes
        {0x20001, 0x24003}, // left mouse and left Ctrl: a keyboard value, Mid stays
        {0x20000000, 0x20004002}, // the last keyboard value
        {0x20000001, 0x20044003}, // above: nothing of the action goes
    };
    for (const Case& c : cases) {
        uint32_t mapping[kKeyMappingEntries] = {};
        std::copy(std::begin(kDefaults), std::end(kDefaults), mapping);
        mapping[2] = 0x80; // action 2 has no row but loses the button too
        DLG_BindCaptured(mapping, kZoom, c.captured);
        EXPECT_EQ(mapping[kZoom], c.zoom) << std::hex << c.captured;
        for (int i = 0; i < kKeyMappingActions; ++i) {
            if (i != kZoom) {
                EXPECT_EQ(mapping[i] & c.captured, 0u) << i << " " << std::hex << c.captured;
            }
        }
    }
    uint32_t mapping[kKeyMappingEntries] = {};
    std::copy(std::begin(kDefaults), std::end(kDefaults), mapping);
    DLG_BindCaptured(mapping, kZoom, 0x80); // joystick button 3 leaves the rocket
    EXPECT_EQ(mapping[kRocket], 0u);
    EXPECT_STREQ(DLG_MouseButtonName(0x20001), "Left");
}

// The prompt lets 20 polls pass, then takes the first capturable buttons held, and gives up at poll
// 1000.
TEST_F(Controls, ThePromptCapturesAfterItsSettlingPollsAndGivesUpAtTheEnd)
{
    struct Case {
        int heldFrom, heldTo;
        bool captured;
        int polls;
    };
    const Case cases[] = {
        {1, 20, false, 1000},
        {1, 21, true, 21},
        {21, 21, true, 21},
        {22, 22, true, 22},
        {998, 998, true, 998},
        {999, 999, true, 999},
        {1000, 1000, false, 1000},
    };
    for (const Case& c : cases) {
        scripted_dialogs_reset();
        std::copy(std::begin(kDefaults), std::end(kDefaults), gSystemBase->keyMapping);
        hold_key(DIK_SPACE, c.heldFrom, c.heldTo);
        script({DlgClick(row_of(kZoom).button), DlgWait(2000), DlgLook(), DlgClick(IDC_CONTROLS_OK)});
        EXPECT_EQ(DLG_OpenControlsDialog(0), 1);
        EXPECT_EQ(gSystemBase->keyMapping[kZoom], c.captured ? 0xC002u : 0x44002u) << c.heldFrom;
        EXPECT_EQ(gSystemBase->keyMapping[3], c.captured ? 0x40u : 0x8040u) << c.heldFrom;
        ASSERT_EQ(scripted_dialogs().seen.size(), 1u);
        EXPECT_EQ(seenItem(0, row_of(kZoom).keyboard)->text, c.captured ? "Space" : "LAlt") << c.heldFrom;
        EXPECT_EQ(scripted_dialogs().timers, c.polls) << c.heldFrom;
    }
}

TEST_F(Controls, KeysThatCannotBeBoundAreNotCapturedAndEscCancelsThePrompt)
{
    hold_key(DIK_RETURN, 1, 100);
    script({DlgClick(row_of(kZoom).button), DlgWait(50), DlgClose(), DlgClick(IDC_CONTROLS_CANCEL)});
    EXPECT_EQ(DLG_OpenControlsDialog(0), 0);
    EXPECT_EQ(gSystemBase->keyMapping[kZoom], 0x44002u);
    EXPECT_EQ(gSystemBase->keyMapping[16], 0x10800u);
    EXPECT_EQ(scripted_dialogs().shown.size(), 2u);
    EXPECT_EQ(scripted_dialogs().shown[1], "Press the key or button you want to associate!");
}

TEST_F(Controls, CancelKeepsWhatWasCapturedAndBothButtonsAskForTheInput)
{
    hold_key(DIK_LCONTROL, 1, 30);
    int32_t requestAtEnd = -1;
    script({DlgClick(row_of(kZoom).button), DlgWait(100), DlgClick(IDC_CONTROLS_CANCEL)});
    // Watch the request through a procedure wrapped around the dialog's.
    static int32_t* seen;
    seen = &requestAtEnd;
    DLG_RunModal(kTemplateControls, 0, [](PlatWindow w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        intptr_t r = DLG_ControlsProc(w, m, wp, lp);
        if (m == WM_COMMAND && LOWORD(wp) == IDC_CONTROLS_CANCEL)
            *seen = static_cast<int32_t>(gReopenRequest);
        return r;
    });
    EXPECT_EQ(requestAtEnd, 4);
    EXPECT_EQ(gSystemBase->keyMapping[kZoom], 0x24002u);
    EXPECT_EQ(gSystemBase->keyMapping[0], 0x21u);
}

TEST_F(Controls, WithoutAnInputBaseThePromptEndsAtOnce)
{
    IN_Close();
    script({DlgClick(row_of(kZoom).button), DlgWait(5), DlgClick(IDC_CONTROLS_OK)});
    EXPECT_EQ(DLG_OpenControlsDialog(0), 1);
    EXPECT_EQ(scripted_dialogs().timers, 1);
    EXPECT_EQ(gSystemBase->keyMapping[kZoom], 0x44002u);
    EXPECT_NE(gInputBase, nullptr); // opened again as the dialog closed
}

TEST_F(Controls, TheGermanLayoutHasEveryRow)
{
    gSystemBase->language = kLanguageGerman;
    script({DlgLook(), DlgClick(IDC_CONTROLS_OK)});
    EXPECT_EQ(DLG_OpenControlsDialog(0), 1);
    EXPECT_EQ(scripted_dialogs().seen.at(0).title, "Eingabebelegung");
    for (const ActionRow& row : kActionRows) {
        ASSERT_NE(seenItem(0, row.button), nullptr) << row.action;
        EXPECT_EQ(seenItem(0, row.button)->text, row.german);
        EXPECT_NE(seenItem(0, row.joystick), nullptr);
    }
}

} // namespace

/*
 * Shows which mouse button, key and joystick button is bound to each action, and rebinds an action
 * by waiting for a press. A click on an action's button runs DLG_CaptureBinding(), which opens a
 * nested prompt; a timer there polls the input until a button is held, the prompt is cancelled or
 * the polls run out. The prompt's result is the captured bit mask, with 0 for nothing, and
 * DLG_BindCaptured() merges it into the action's mapping word. Each word holds mouse, joystick and
 * key bits side by side. Bindings change as soon as they are captured, and both closing buttons
 * request an input re-open.
 */
#include "dialogs/controls_dialog.h"

#include "dialogs/device_reopen.h"
#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"
#include "dialogs/modal_dialogs.h"
#include "input/services.h"
#include "system/services.h"

namespace {

struct ButtonName {
    uint32_t bit;
    const char* name;
};

// Order matters in these tables, as first_name() stops at the first match: a mask of 0x12 holds
// Right and Mid and is shown as "Right".
constexpr ButtonName kMouseNames[] = {
    {0x1, "Left"},
    {0x10, "Right"},
    {0x2, "Mid"},
    {0x4, "Special"},
    {0x8, "Special2"},
};
constexpr ButtonName kKeyNames[] = {
    {0x8000, "Space"},
    {0x10000, "Return"},
    {0x20000, "LCtrl"},
    {0x40000, "LAlt"},
    {0x80000, "RAlt"},
    {0x100000, "RCtrl"},
};
constexpr ButtonName kJoystickNames[] = {
    {0x20, "Button 1"},
    {0x40, "Button 2"},
    {0x80, "Button 3"},
    {0x100, "Button 4"},
    {0x200, "Button 5"},
    {0x400, "Button 6"},
    {0x800, "Button 7"},
    {0x1000, "Button 8"},
    {0x2000, "Button 9"},
    {0x4000, "Button 10"},
};

// The bit groups a captured value replaces in its action, chosen by the value.
constexpr uint32_t kMouseGroup = 0x1F;
// Bits 0x20 to 0x4000, the ten buttons of kJoystickNames.
constexpr uint32_t kJoystickGroup = 0x7FE0;
// Wider than kKeyNames: rebinding a key also clears key bits that have no name and are shown as
// blank.
constexpr uint32_t kKeyGroup = 0x3FFF8000;
constexpr uint32_t kFirstJoystickValue = 0x20;
constexpr uint32_t kFirstKeyValue = 0x8000;
constexpr uint32_t kLastKeyValue = 0x20000000;

constexpr uintptr_t kCaptureTimer = 1;

template<size_t N> const char* first_name(const ButtonName (&names)[N], uint32_t mask)
{
    for (const ButtonName& n : names)
        if (mask & n.bit)
            return n.name;
    return " ";
}

// Compares the whole value, so with several buttons held the highest bit decides: 0x21 counts as a
// joystick value.
uint32_t group_of(uint32_t value)
{
    if (value < kFirstJoystickValue)
        return kMouseGroup;
    if (value < kFirstKeyValue)
        return kJoystickGroup;
    if (value <= kLastKeyValue)
        return kKeyGroup;
    return 0;
}

// The prompt's polls so far; the prompt is never nested in itself.
int32_t gCapturePolls = 0;

void end_capture(PlatWindow window, uint32_t captured)
{
    KillTimer(window, kCaptureTimer);
    gDialogOpen = 0;
    // The mask is handed back as the dialog's result, where DLG_CaptureBinding() picks it up.
    EndDialog(window, static_cast<intptr_t>(captured));
}

// One poll of the prompt: the settling polls take nothing, the later ones the capturable buttons held.
void capture_poll(PlatWindow window)
{
    // Done once, on the first poll, so that input is tied to the prompt's window before anything
    // is read.
    if (gCapturePolls == 0)
        IN_SetCooperativeWindow(window);
    IN_Poll();
    ++gCapturePolls;
    // Tested ahead of the mask below, which needs the input base. Giving up ends the prompt as if
    // it had been cancelled.
    if (!gInputBase || gCapturePolls >= kCaptureGiveUpPolls) {
        end_capture(window, 0);
        return;
    }
    // Keeps a button still held from opening the prompt from being captured as the new binding.
    if (gCapturePolls <= kCaptureSettlePolls)
        return;
    if (const uint32_t held = gInputBase->buttonMask & kCapturableButtons)
        end_capture(window, held);
}

const ActionRow* row_of_button(int32_t id)
{
    for (const ActionRow& row : kActionRows)
        if (row.button == id)
            return &row;
    return nullptr;
}

void end(PlatWindow window, intptr_t result)
{
    gReopenRequest = REOPEN_INPUT;
    gDialogOpen = 0;
    EndDialog(window, result);
}

} // namespace

const char* DLG_JoystickButtonName(uint32_t mask)
{
    return first_name(kJoystickNames, mask);
}

const char* DLG_SpecialKeyName(uint32_t mask)
{
    return first_name(kKeyNames, mask);
}

const char* DLG_MouseButtonName(uint32_t mask)
{
    return first_name(kMouseNames, mask);
}

void DLG_BindCaptured(uint32_t keyMapping[], int32_t action, uint32_t captured)
{
    // An action out of range changes nothing, not even the other actions.
    if (action < 0 || action >= kKeyMappingActions)
        return;
    // Takes the captured bits from all actions, so a button serves one action at a time. With
    // nothing captured this clears nothing.
    for (int i = 0; i < kKeyMappingActions; ++i)
        keyMapping[i] &= ~captured;
    // group_of(0) is the mouse group, so without this test a cancelled prompt would erase the
    // action's mouse button. For a capture, only its own kind is replaced: 0x8001 (Left and Space)
    // with 0x10000 (Return) becomes 0x10001.
    if (captured)
        keyMapping[action] &= ~group_of(captured);
    keyMapping[action] |= captured;
}

void DLG_ShowBindings()
{
    for (const ActionRow& row : kActionRows) {
        const uint32_t mask = gSystemBase->keyMapping[row.action];
        SetDlgItemText(gDialogWindow, row.mouse, DLG_MouseButtonName(mask));
        SetDlgItemText(gDialogWindow, row.keyboard, DLG_SpecialKeyName(mask));
        SetDlgItemText(gDialogWindow, row.joystick, DLG_JoystickButtonName(mask));
    }
}

void DLG_CaptureBinding(PlatWindow dialog, int32_t action)
{
    // The count is global and survives the last prompt, so it has to be reset before a new one
    // opens.
    gCapturePolls = 0;
    const intptr_t captured = DialogBoxParam(
        DLG_TemplateFor(kTemplateKeyCapture, kTemplateKeyCaptureGerman), dialog, DLG_KeyCaptureProc, 0);
    // The prompt cleared it, but the controls dialog is still open.
    gDialogOpen = 1;
    // DLG_ShowBindings() writes to gDialogWindow, so it must name the controls dialog again before
    // the call below.
    gDialogWindow = dialog;
    // Zero or a negative result, such as a dialog that failed to open, counts as nothing captured
    // and leaves the bindings as they were.
    DLG_BindCaptured(gSystemBase->keyMapping, action, captured > 0 ? static_cast<uint32_t>(captured) : 0);
    DLG_ShowBindings();
}

intptr_t DLG_KeyCaptureProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The timer drives the whole capture: each tick makes one call of capture_poll(), and
        // end_capture() stops it.
        SetTimer(window, kCaptureTimer, kCapturePollMs);
        return 0;
    case WM_TIMER:
        capture_poll(window);
        return 1;
    case WM_COMMAND:
        // Esc or closing the prompt captures nothing.
        if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
            end_capture(window, 0);
            return 1;
        }
        return 0;
    default:
        return DLG_HandleActivateApp(window, message, wParam, lParam);
    }
}

intptr_t DLG_ControlsProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        gDialogWindow = window;
        DLG_ShowBindings();
        return 1;
    case WM_COMMAND: {
        if (HIWORD(wParam) != BN_CLICKED)
            return 0;
        const auto id = static_cast<int32_t>(LOWORD(wParam));
        if (id == IDC_CONTROLS_OK) {
            end(window, 1);
            return 1;
        }
        // Esc and closing the window cancel.
        if (id == IDC_CONTROLS_CANCEL || id == IDCANCEL) {
            end(window, 0);
            return 1;
        }
        // Buttons that belong to no action row fall through and are reported as not handled.
        if (const ActionRow* row = row_of_button(id)) {
            DLG_CaptureBinding(window, row->action);
            return 1;
        }
        return 0;
    }
    default:
        return DLG_HandleActivateApp(window, message, wParam, lParam);
    }
}

intptr_t DLG_OpenControlsDialog(PlatWindow owner)
{
    gAppActive = 0;
    return DLG_RunModal(DLG_TemplateFor(kTemplateControls, kTemplateControlsGerman), owner, DLG_ControlsProc);
}

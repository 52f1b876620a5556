/*
 * Edits the joystick choice, force-feedback strength, dead zone and steering options. init() fills
 * the lists from the open input service and the remaining controls from the settings;
 * take_choices() carries the controls back into the settings on OK, and end() requests the input
 * re-open for either button. Joysticks are identified by GUID: the enumeration callback copies
 * each one into gJoystickGuids and stores its index with the list row. That list therefore has to
 * stay filled until the choice has been taken, and end() empties it last. Selecting a joystick
 * opens it at once, before OK.
 */
#include "dialogs/controller_dialog.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dialogs/device_reopen.h"
#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"
#include "dialogs/modal_dialogs.h"
#include "input/services.h"
#include "system/services.h"

namespace {

// The level travels as the row's item data, so the settings are matched by number and never by the
// displayed name.
struct Strength {
    const char* name;
    int32_t level;
};
constexpr Strength kStrengths[] = {{"Child", 1}, {"Adult", 2}, {"Bodybuilder", 3}};

struct OptionBox {
    int32_t id;
    uint32_t flag;
};
constexpr OptionBox kOptionBoxes[] = {
    {IDC_JOY_SWAP_RUDDER, INF_JOY_SWAP_RUDDER},
    {IDC_JOY_INVERT_TILT, INF_JOY_INVERT_TILT},
    {IDC_JOY_INVERT_RUDDER, INF_JOY_INVERT_RUDDER},
    {IDC_USE_THROTTLE, INF_WISH_THROTTLE},
    {IDC_USE_RUDDER, INF_WISH_RUDDER},
    {IDC_USE_POV, INF_WISH_POV},
    {IDC_MOUSE_SWAP_RUDDER, INF_MOUSE_SWAP_RUDDER},
    {IDC_MOUSE_INVERT_TILT, INF_MOUSE_INVERT_TILT},
};

// The GUIDs of the listed joysticks; each row's data is its index here.
std::vector<std::array<uint8_t, kGuidBytes>> gJoystickGuids;

bool direct_input_open()
{
    return gInputBase && gInputBase->directInput;
}

// Goes through the row's item data because a row's position need not equal its index in
// gJoystickGuids. Answers null for no row or an index out of range. The pointer leads into the
// vector and is valid only until the list is cleared or grows.
const uint8_t* guid_of_row(PlatWindow window, intptr_t row)
{
    const intptr_t index
        = SendDlgItemMessage(window, IDC_JOYSTICK, CB_GETITEMDATA, static_cast<uintptr_t>(row), 0);
    if (row == CB_ERR || index < 0 || static_cast<size_t>(index) >= gJoystickGuids.size())
        return nullptr;
    return gJoystickGuids[static_cast<size_t>(index)].data();
}

// With nothing selected, CB_GETCURSEL gives CB_ERR, which guid_of_row() turns into null.
const uint8_t* selected_guid(PlatWindow window)
{
    return guid_of_row(window, SendDlgItemMessage(window, IDC_JOYSTICK, CB_GETCURSEL, 0, 0));
}

// The stored joystick's row when it is listed, else the first row.
intptr_t preselected_row(PlatWindow window)
{
    // No stored GUID ends the loop before its first pass, which leaves the first row.
    const DeviceGuid* stored = gDeviceSettings.joystickGuid;
    const intptr_t rows = SendDlgItemMessage(window, IDC_JOYSTICK, CB_GETCOUNT, 0, 0);
    for (intptr_t row = 0; stored && row < rows; ++row) {
        const uint8_t* guid = guid_of_row(window, row);
        if (guid && std::memcmp(guid, stored->bytes, kGuidBytes) == 0)
            return row;
    }
    return 0;
}

void fill_joysticks(PlatWindow window)
{
    // Must precede the enumeration: the callback numbers its rows from the vector's size, so
    // leftovers would shift the indices.
    gJoystickGuids.clear();
    // The callback receives the address of the window handle and dereferences it, not the handle
    // itself.
    gDInput->enumJoysticks(gInputBase->directInput, DLG_AddJoystick, &window);
    if (SendDlgItemMessage(window, IDC_JOYSTICK, CB_GETCOUNT, 0, 0) <= 0)
        return;
    const intptr_t row = preselected_row(window);
    SendDlgItemMessage(window, IDC_JOYSTICK, CB_SETCURSEL, static_cast<uintptr_t>(row), 0);
    // Setting the selection by message sends no CBN_SELCHANGE, so the preselected joystick has to
    // be opened here.
    if (const uint8_t* guid = selected_guid(window))
        IN_OpenJoystick(guid);
}

// Answers false when the list stayed empty.
bool fill_strengths(PlatWindow window)
{
    for (const Strength& s : kStrengths) {
        const intptr_t row = SendDlgItemMessage(
            window, IDC_FF_STRENGTH, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(s.name));
        SendDlgItemMessage(window, IDC_FF_STRENGTH, CB_SETITEMDATA, static_cast<uintptr_t>(row), s.level);
    }
    const intptr_t rows = SendDlgItemMessage(window, IDC_FF_STRENGTH, CB_GETCOUNT, 0, 0);
    // Selects the row whose level equals the stored gain. If none does, nothing is selected, and
    // take_choices() then keeps the old gain.
    for (intptr_t row = 0; row < rows; ++row)
        if (SendDlgItemMessage(window, IDC_FF_STRENGTH, CB_GETITEMDATA, static_cast<uintptr_t>(row), 0)
            == gDeviceSettings.forceFeedbackGain)
            SendDlgItemMessage(window, IDC_FF_STRENGTH, CB_SETCURSEL, static_cast<uintptr_t>(row), 0);
    return rows > 0;
}

void end(PlatWindow window, intptr_t result)
{
    // Frees the GUIDs that selected_guid() points into, so take_choices() must have finished
    // before this runs.
    gJoystickGuids.clear();
    gReopenRequest = REOPEN_INPUT;
    gDialogOpen = 0;
    EndDialog(window, result);
}

void init(PlatWindow window)
{
    gDialogWindow = window;
    const bool open = direct_input_open();
    // Without an open input service the two lists stay empty, so they are disabled rather than
    // offered.
    EnableWindow(GetDlgItem(window, IDC_JOYSTICK), open);
    EnableWindow(GetDlgItem(window, IDC_FF_STRENGTH), open);
    if (open) {
        fill_joysticks(window);
        if (!fill_strengths(window)) {
            end(window, 1);
            return;
        }
    }
    // The slider and the boxes show the settings even without the input service, so that OK keeps them.
    SendDlgItemMessage(window, IDC_DEAD_ZONE, TBM_SETRANGE, 1, kDeadZoneMinimum | (kDeadZoneMaximum << 16));
    // The range packs the minimum into the low word and the maximum into the high word: 5 | (50 <<
    // 16) is 3276805.
    SendDlgItemMessage(window, IDC_DEAD_ZONE, TBM_SETPAGESIZE, 0, kDeadZonePage);
    DLG_ShowDeadZone(gDeviceSettings.joystickDeadZone);
    for (const OptionBox& box : kOptionBoxes)
        CheckDlgButton(window, box.id, (gSystemBase->inputFlags & box.flag) ? BST_CHECKED : BST_UNCHECKED);
}

void take_choices(PlatWindow window)
{
    const uint8_t* guid = selected_guid(window);
    // Null when no joystick is selected, as when the list is empty.
    SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, guid);
    const intptr_t strength = SendDlgItemMessage(window, IDC_FF_STRENGTH, CB_GETCURSEL, 0, 0);
    // Nothing is selected when the list was never filled because the input service is closed; the
    // stored gain then stays as it is.
    if (strength != CB_ERR)
        gDeviceSettings.forceFeedbackGain = static_cast<int32_t>(
            SendDlgItemMessage(window, IDC_FF_STRENGTH, CB_GETITEMDATA, static_cast<uintptr_t>(strength), 0));
    gDeviceSettings.joystickDeadZone
        = static_cast<int32_t>(SendDlgItemMessage(window, IDC_DEAD_ZONE, TBM_GETPOS, 0, 0));
    // Both branches are needed so that unchecking a box removes its bit; bits without a box are
    // not touched.
    for (const OptionBox& box : kOptionBoxes) {
        if (IsDlgButtonChecked(window, box.id))
            gSystemBase->inputFlags |= box.flag;
        else
            gSystemBase->inputFlags &= ~box.flag;
    }
    // Carries just the controller bits into the open input base and keeps its others: base flags
    // 0x101 with settings 0x20 give 0x121.
    if (gInputBase)
        gInputBase->flags
            = (gInputBase->flags & ~kControllerFlags) | (gSystemBase->inputFlags & kControllerFlags);
}

} // namespace

bool DLG_AddJoystick(const uint8_t guid[kGuidBytes], const char* name, void* dialog)
{
    const PlatWindow window = *static_cast<const PlatWindow*>(dialog);
    std::array<uint8_t, kGuidBytes> copy;
    std::memcpy(copy.data(), guid, kGuidBytes);
    const intptr_t row
        = SendDlgItemMessage(window, IDC_JOYSTICK, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name));
    // A GUID is stored only for a row that was really added. The index is the vector's size before
    // push_back, so the two steps must keep this order.
    if (row != CB_ERR) {
        SendDlgItemMessage(window, IDC_JOYSTICK, CB_SETITEMDATA, static_cast<uintptr_t>(row),
            static_cast<intptr_t>(gJoystickGuids.size()));
        gJoystickGuids.push_back(copy);
    }
    return true;
}

// Works on gDialogWindow instead of a parameter, so init() sets that first. The 1 sent with
// TBM_SETPOS asks for a redraw.
void DLG_ShowDeadZone(int32_t percent)
{
    SendDlgItemMessage(gDialogWindow, IDC_DEAD_ZONE, TBM_SETPOS, 1, percent);
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", percent);
    SetDlgItemText(gDialogWindow, IDC_DEAD_ZONE_TEXT, text);
}

intptr_t DLG_ControllerProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        init(window);
        return 1;
    case WM_HSCROLL:
        // WM_HSCROLL carries the handle of the control that sent it in lParam; scrolling from any
        // other control is ignored.
        if (static_cast<PlatWindow>(lParam) == GetDlgItem(window, IDC_DEAD_ZONE)) {
            gDeviceSettings.joystickDeadZone
                = static_cast<int32_t>(SendDlgItemMessage(window, IDC_DEAD_ZONE, TBM_GETPOS, 0, 0));
            DLG_ShowDeadZone(gDeviceSettings.joystickDeadZone);
        }
        return 1;
    case WM_COMMAND:
        // The new selection is opened immediately, as init() does with the preselected one.
        if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == IDC_JOYSTICK) {
            if (const uint8_t* guid = selected_guid(window))
                IN_OpenJoystick(guid);
            return 1;
        }
        if (HIWORD(wParam) != BN_CLICKED)
            return 0;
        if (LOWORD(wParam) == IDOK) {
            take_choices(window);
            end(window, 1);
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            end(window, 0);
            return 1;
        }
        return 0;
    default:
        return DLG_HandleActivateApp(window, message, wParam, lParam);
    }
}

intptr_t DLG_OpenControllerDialog(PlatWindow owner)
{
    gAppActive = 0;
    return DLG_RunModal(
        DLG_TemplateFor(kTemplateController, kTemplateControllerGerman), owner, DLG_ControllerProc);
}

#pragma once
// The dialog manager: dialogs built from layouts of controls with ids, driven by a procedure through
// window messages, run modally until the procedure ends them with a result. The controls are shown
// and operated by the dialog device (platform/dialog); the manager keeps their meaning: the messages,
// the item operations and the message box.

#include <cstdint>
#include <span>

#include "platform/dialog/dialog_device.h"

// Messages a dialog procedure receives (WM_COMMAND and WM_ACTIVATEAPP come with the window messages).
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_TIMER = 0x0113; // wParam: the timer's id
constexpr uint32_t WM_HSCROLL = 0x0114;
// WM_COMMAND notifications (high word of wParam; the low word is the control id).
constexpr uint32_t BN_CLICKED = 0;
constexpr uint32_t CBN_SELCHANGE = 1;
constexpr uint32_t EN_CHANGE = 0x0300;
// WM_HSCROLL request (low word of wParam; the high word is the position).
constexpr uint32_t TB_THUMBPOSITION = 4;
// Item messages.
constexpr uint32_t BM_GETCHECK = 0x00F0;
constexpr uint32_t BM_SETCHECK = 0x00F1;
constexpr uint32_t CB_ADDSTRING = 0x0143;
constexpr uint32_t CB_GETCOUNT = 0x0146;
constexpr uint32_t CB_GETCURSEL = 0x0147;
constexpr uint32_t CB_RESETCONTENT = 0x014B;
constexpr uint32_t CB_SETCURSEL = 0x014E;
constexpr uint32_t CB_GETITEMDATA = 0x0150;
constexpr uint32_t CB_SETITEMDATA = 0x0151;
constexpr uint32_t CB_FINDSTRINGEXACT = 0x0158;
constexpr uint32_t TBM_GETPOS = 0x0400;
constexpr uint32_t TBM_SETPOS = 0x0405;
constexpr uint32_t TBM_SETRANGE = 0x0406;
constexpr uint32_t TBM_SETPAGESIZE = 0x0415;
constexpr intptr_t CB_ERR = -1;
constexpr uint32_t BST_UNCHECKED = 0;
constexpr uint32_t BST_CHECKED = 1;
// Command ids of the standard buttons and the message box answers.
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;
// Message box types.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONWARNING = 0x30;
// ShowWindow commands for items.
constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOW = 5;

constexpr uintptr_t MAKEWPARAM(uint32_t low, uint32_t high)
{
    return (low & 0xFFFF) | (static_cast<uintptr_t>(high & 0xFFFF) << 16);
}
constexpr uint32_t LOWORD(uintptr_t value)
{
    return static_cast<uint32_t>(value & 0xFFFF);
}
constexpr uint32_t HIWORD(uintptr_t value)
{
    return static_cast<uint32_t>((value >> 16) & 0xFFFF);
}

using DialogProc = intptr_t (*)(PlatWindow dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Control styles of a layout.
constexpr uint32_t CTL_DISABLED = 0x1;
constexpr uint32_t CTL_HIDDEN = 0x2;
constexpr uint32_t CTL_DEFAULT = 0x4; // the button Enter presses
constexpr uint32_t CTL_SORT = 0x8; // a drop-down keeps its rows sorted, regardless of case

// A control of a layout, in design units of the 640x480 space.
struct ControlTemplate {
    DialogItemKind kind;
    int32_t id;
    int16_t x, y, width, height;
    const char* text; // Windows-1252
    uint32_t style = 0;
};

struct DialogTemplate {
    int32_t number;
    const char* title;
    int16_t width, height;
    std::span<const ControlTemplate> controls;
};

// Deepest nesting of dialogs; a dialog opened deeper answers -1.
constexpr size_t kMaxDialogDepth = 8;

// The layout of a template number, or null.
const DialogTemplate* DLG_FindTemplate(int32_t number);

// Runs the dialog of the template modally over its owner (0 or the main window: the game's window,
// or a window of its own before that exists; a dialog: over it) until its procedure calls EndDialog.
// WM_INITDIALOG carries `param`. Answers the result, or -1 when the template is missing or the
// nesting too deep. When the device can show it no more, the dialog gets IDCANCEL; a dialog that does
// not end then answers -1, and so does one the device could not show at all (it gets no IDCANCEL).
intptr_t DialogBoxParam(int32_t templateNumber, PlatWindow owner, DialogProc proc, intptr_t param);
intptr_t DLG_RunDialog(const DialogTemplate& layout, PlatWindow owner, DialogProc proc, intptr_t param);
// Marks the dialog ended with the result; it closes when its procedure returns. False for no dialog.
bool EndDialog(PlatWindow dialog, intptr_t result);
// Whether the handle is that of an open dialog.
bool DLG_IsDialog(PlatWindow window);

// The handle of a dialog's control, 0 when there is none.
PlatWindow GetDlgItem(PlatWindow dialog, int32_t id);
intptr_t SendDlgItemMessage(
    PlatWindow dialog, int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool SetDlgItemText(PlatWindow dialog, int32_t id, const char* text);
// Copies at most size - 1 characters and a zero; answers the characters copied.
uint32_t GetDlgItemText(PlatWindow dialog, int32_t id, char* buffer, int32_t size);
bool CheckDlgButton(PlatWindow dialog, int32_t id, uint32_t check);
uint32_t IsDlgButtonChecked(PlatWindow dialog, int32_t id);
// Checks `check` and clears every other radio button with an id in first..last.
bool CheckRadioButton(PlatWindow dialog, int32_t first, int32_t last, int32_t check);
// For control handles; answers whether the control was disabled (hidden) before.
bool EnableWindow(PlatWindow control, bool enable);
bool ShowWindow(PlatWindow control, int32_t command);

// The dialog gets WM_TIMER with the id whenever `milliseconds` passed without another action of the
// user, until KillTimer; a dialog has one timer, a second SetTimer replaces it. False for no dialog.
bool SetTimer(PlatWindow dialog, uintptr_t id, int32_t milliseconds);
bool KillTimer(PlatWindow dialog, uintptr_t id);
// Shows a picture of 0xRRGGBB pixels, row after row, in a picture control, or none when `pixels` is
// empty. False for no such control or a size that does not match the pixels.
bool DLG_SetItemPicture(
    PlatWindow dialog, int32_t id, std::span<const uint32_t> pixels, int32_t width, int32_t height);

// A message box over the owner: the text, Yes and No (MB_YESNO, answering IDYES or IDNO) or OK
// (answering IDOK). Closing it answers IDNO or IDOK.
int32_t MessageBox(PlatWindow owner, const char* text, const char* caption, uint32_t type);

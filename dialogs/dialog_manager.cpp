/*
 * Runs modal dialogs as plain data: each open dialog is a view of items that the device draws and
 * operates, while a procedure decides what its actions mean. DLG_RunDialog builds the view, puts
 * it on the stack of open dialogs and lets run_loop pass it to the device; deliver turns the
 * returned actions into window messages. The procedure answers by changing items through the item
 * functions or by calling EndDialog, which makes the loop stop. A dialog opened from inside a
 * procedure runs its own loop there, so the outer one waits until it has closed.
 */
#include "dialogs/dialog_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "system/services.h"

namespace {

// Dialog handles carry a tag and a serial number, their controls' handles the control's index + 1
// in the low 16 bits, so neither is ever taken for a window of the operating system.
constexpr PlatWindow kDialogTag = PlatWindow(0x0D1A) << 48;
constexpr PlatWindow kTagMask = PlatWindow(0xFFFF) << 48;
constexpr PlatWindow kItemMask = 0xFFFF;

// rowData and sorted run parallel to view.items, so one index serves all three. No item is added
// or removed after DLG_RunDialog has built them, which keeps control handles and item pointers
// valid while the dialog is open.
struct Dialog {
    PlatWindow handle;
    PlatWindow host; // the window the dialog shows over, 0 for a window of its own
    DialogProc proc;
    DialogView view;
    std::vector<std::vector<intptr_t>> rowData; // per item: the data of each drop-down row
    std::vector<bool> sorted; // per item: the drop-down keeps its rows sorted
    // Means something only while view.timerMs is above 0, which is what marks the timer as
    // running.
    uintptr_t timerId = 0;
    bool shown = false; // the device showed it at least once
    bool ended = false;
    intptr_t result = 0;
};

// Outermost dialog first. The entries are pointers because a nested dialog may make the vector
// move its storage while outer loops still hold their Dialog*.
std::vector<std::unique_ptr<Dialog>> gOpen;
// Never reset, so the handle of a closed dialog does not find a later one.
PlatWindow gSerial = 0;

// Ignores the low 16 bits, so a control's handle finds its dialog too. Functions that accept
// dialogs alone test kItemMask themselves.
Dialog* find_dialog(PlatWindow handle)
{
    for (auto& d : gOpen)
        if (d->handle == (handle & ~kItemMask))
            return d.get();
    return nullptr;
}

// With duplicate ids the first item in layout order wins.
int find_index(const Dialog* d, int32_t id)
{
    for (size_t i = 0; i < d->view.items.size(); ++i)
        if (d->view.items[i].id == id)
            return static_cast<int>(i);
    return -1;
}

DialogItem* find_item(PlatWindow dialog, int32_t id, Dialog** owner = nullptr)
{
    Dialog* d = find_dialog(dialog);
    if (!d || (dialog & kItemMask))
        return nullptr;
    int i = find_index(d, id);
    if (i < 0)
        return nullptr;
    if (owner)
        *owner = d;
    return &d->view.items[static_cast<size_t>(i)];
}

// The low bits are the index + 1; 0 there means the dialog itself, which is no item.
DialogItem* item_of_handle(PlatWindow control)
{
    Dialog* d = find_dialog(control);
    size_t index = control & kItemMask;
    if (!d || index == 0 || index > d->view.items.size())
        return nullptr;
    return &d->view.items[index - 1];
}

// Keeps the order of the layout, on which the parallel vectors of Dialog and the control handles
// depend.
DialogView view_of(const DialogTemplate& layout)
{
    DialogView view;
    view.title = layout.title;
    view.width = layout.width;
    view.height = layout.height;
    for (const ControlTemplate& c : layout.controls) {
        DialogItem item;
        item.id = c.id;
        item.kind = c.kind;
        item.x = c.x;
        item.y = c.y;
        item.width = c.width;
        item.height = c.height;
        item.text = c.text ? c.text : "";
        item.enabled = !(c.style & CTL_DISABLED);
        item.visible = !(c.style & CTL_HIDDEN);
        item.isDefault = c.style & CTL_DEFAULT;
        view.items.push_back(std::move(item));
    }
    return view;
}

PlatWindow control_handle(const Dialog* d, int32_t id)
{
    int i = find_index(d, id);
    return i < 0 ? 0 : d->handle | static_cast<PlatWindow>(i + 1);
}

// Hands one action of the device to the procedure as the message the control sends.
void deliver(Dialog* d, const DialogAction& a)
{
    // Looked up before the procedure runs; 0 when the action's id names no control. Nothing here
    // changes an item, the procedure just gets the message.
    auto item = static_cast<intptr_t>(control_handle(d, a.id));
    switch (a.kind) {
    case DialogActionKind::Clicked:
        d->proc(d->handle, WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(a.id), BN_CLICKED), item);
        break;
    case DialogActionKind::SliderMoved:
        // The position travels in 16 bits: 300 gives wParam 0x012C0004, from which HIWORD reads
        // 300 again. A negative position would arrive as a large positive one; TBM_GETPOS answers
        // the full value.
        d->proc(d->handle, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, static_cast<uint32_t>(a.value)), item);
        break;
    case DialogActionKind::SelectionChanged:
        d->proc(d->handle, WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(a.id), CBN_SELCHANGE), item);
        break;
    case DialogActionKind::TextChanged:
        d->proc(d->handle, WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(a.id), EN_CHANGE), item);
        break;
    case DialogActionKind::Activated:
        d->proc(d->handle, WM_ACTIVATEAPP, static_cast<uintptr_t>(a.value), 0);
        break;
    case DialogActionKind::Closed:
        // Sent even when the layout has no Cancel button, so a procedure must handle IDCANCEL to
        // be closable this way.
        d->proc(d->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        break;
    case DialogActionKind::Timer:
        // An earlier action of the same batch may have called KillTimer; its late tick is dropped
        // here.
        if (d->view.timerMs > 0)
            d->proc(d->handle, WM_TIMER, d->timerId, 0);
        break;
    }
}

void run_loop(Dialog* d)
{
    std::vector<DialogAction> actions;
    while (!d->ended) {
        // The device gets all open dialogs, outermost first, with the running one last.
        std::vector<DialogView*> stack;
        for (auto& open : gOpen)
            stack.push_back(&open->view);
        actions.clear();
        if (!gDialogs->run(d->host, stack, &actions)) {
            // A dialog never shown ends without a choice; one the user saw is closed as Esc does.
            if (d->shown)
                deliver(d, {DialogActionKind::Closed, 0, 0});
            // A dialog that ended on the close keeps the result its procedure gave. One that
            // ignored the close, or was never shown, gets -1.
            if (!d->ended || !d->shown) {
                d->ended = true;
                d->result = -1;
            }
            return;
        }
        d->shown = true;
        for (const DialogAction& a : actions) {
            deliver(d, a);
            // The remaining actions of the batch are dropped, so they cannot reach a procedure
            // that has finished or replace its result.
            if (d->ended)
                break;
        }
    }
}

// The message box is a dialog of its own, laid out for its text.
intptr_t box_proc(PlatWindow dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        const auto id = static_cast<int32_t>(LOWORD(wParam));
        Dialog* d = find_dialog(dialog);
        // The box keeps no record of its type; having a Yes button tells it that closing means No
        // rather than OK.
        bool yesNo = d && find_index(d, IDYES) >= 0;
        if (id == IDCANCEL)
            EndDialog(dialog, yesNo ? IDNO : IDOK);
        else if (id == IDYES || id == IDNO || id == IDOK)
            EndDialog(dialog, id);
    }
    return 0;
}

} // namespace

intptr_t DialogBoxParam(int32_t templateNumber, PlatWindow owner, DialogProc proc, intptr_t param)
{
    const DialogTemplate* layout = DLG_FindTemplate(templateNumber);
    return layout ? DLG_RunDialog(*layout, owner, proc, param) : -1;
}

intptr_t DLG_RunDialog(const DialogTemplate& layout, PlatWindow owner, DialogProc proc, intptr_t param)
{
    // The dialog about to open is not counted yet: with eight open, the ninth is refused.
    if (gOpen.size() >= kMaxDialogDepth || !proc)
        return -1;
    auto d = std::make_unique<Dialog>();
    // A nested dialog takes over its parent's host, so the whole stack shows over the same window.
    // An owner that is no open dialog is taken as the host itself.
    Dialog* parent = find_dialog(owner);
    d->host = parent ? parent->host : owner;
    // The first dialog gets 0x0D1A000000010000, and its third control 0x0D1A000000010003.
    d->handle = kDialogTag | (++gSerial << 16);
    d->proc = proc;
    d->view = view_of(layout);
    d->rowData.resize(d->view.items.size());
    for (const ControlTemplate& c : layout.controls)
        d->sorted.push_back((c.style & CTL_SORT) != 0);
    Dialog* dialog = d.get();
    // Must come before WM_INITDIALOG, because the item functions the procedure calls there find
    // the dialog through gOpen.
    gOpen.push_back(std::move(d));
    // A procedure may already call EndDialog here; run_loop then returns at once and the device
    // never shows the dialog.
    proc(dialog->handle, WM_INITDIALOG, 0, param);
    run_loop(dialog);
    // Copied out first, since pop_back destroys the dialog. Nested dialogs have removed themselves
    // by now, so the last entry is this one, and the size passed to close counts those still open.
    const intptr_t result = dialog->result;
    const PlatWindow host = dialog->host;
    gOpen.pop_back();
    gDialogs->close(host, gOpen.size());
    return result;
}

bool EndDialog(PlatWindow dialog, intptr_t result)
{
    Dialog* d = find_dialog(dialog);
    if (!d || (dialog & kItemMask))
        return false;
    // Only marks the end: the items stay readable until the procedure returns, and a second call
    // replaces the result.
    d->ended = true;
    d->result = result;
    return true;
}

bool DLG_IsDialog(PlatWindow window)
{
    return (window & kTagMask) == kDialogTag && !(window & kItemMask) && find_dialog(window);
}

PlatWindow GetDlgItem(PlatWindow dialog, int32_t id)
{
    Dialog* d = find_dialog(dialog);
    return d && !(dialog & kItemMask) ? control_handle(d, id) : 0;
}

// An id without a control answers 0, just like row 0 or an unchecked box, and not CB_ERR. The kind
// of the control is not compared with the message.
intptr_t SendDlgItemMessage(
    PlatWindow dialog, int32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Dialog* d = nullptr;
    DialogItem* item = find_item(dialog, id, &d);
    if (!item)
        return 0;
    // The item's distance from the start of the vector is its index, which also selects its row
    // data.
    std::vector<intptr_t>& data = d->rowData[static_cast<size_t>(item - d->view.items.data())];
    const auto rows = static_cast<intptr_t>(item->rows.size());
    // Signed, so that a wParam of -1 reads as "no row": CB_SETCURSEL then clears the selection and
    // CB_FINDSTRINGEXACT starts at the first row.
    const auto row = static_cast<intptr_t>(wParam);
    switch (message) {
    case BM_GETCHECK:
        return item->check;
    case BM_SETCHECK:
        item->check = wParam == BST_CHECKED ? 1 : 0;
        return 0;
    case TBM_GETPOS:
        return item->position;
    case TBM_SETPOS:
        // Limited by the range in force now, so TBM_SETRANGE has to come before a position outside
        // the old range.
        item->position = std::clamp(static_cast<int32_t>(lParam), item->minimum, item->maximum);
        return 0;
    case TBM_SETRANGE:
        // Two signed 16-bit halves, minimum in the low one: 0x00640000 sets 0 to 100. The minimum
        // must not exceed the maximum, as std::clamp requires, and the old position is pulled into
        // the new range.
        item->minimum = static_cast<int16_t>(lParam & 0xFFFF);
        item->maximum = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        item->position = std::clamp(item->position, item->minimum, item->maximum);
        return 0;
    case TBM_SETPAGESIZE:
        item->page = static_cast<int32_t>(lParam);
        return 0;
    case CB_ADDSTRING: {
        const char* text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        auto at = rows;
        // Walks back from the end past greater rows, so equal texts keep the order in which they
        // were added. Adding "Beta" to "Alpha", "delta" steps over "delta" and answers 1.
        if (d->sorted[static_cast<size_t>(item - d->view.items.data())])
            while (at > 0 && strcasecmp(item->rows[static_cast<size_t>(at - 1)].c_str(), text) > 0)
                --at;
        item->rows.insert(item->rows.begin() + at, text);
        // The row's data goes in at the same place, or later rows would answer their neighbour's
        // value.
        data.insert(data.begin() + at, 0);
        // Keeps the same row selected when the new one lands at or before it: selection 1 becomes
        // 2 after an insert at 1. No selection (-1) stays as it is.
        if (item->selection >= at)
            ++item->selection;
        return at;
    }
    case CB_GETCOUNT:
        return rows;
    case CB_GETCURSEL:
        return item->selection >= 0 && item->selection < rows ? item->selection : CB_ERR;
    case CB_SETCURSEL:
        item->selection = row >= 0 && row < rows ? static_cast<int32_t>(row) : -1;
        return item->selection < 0 ? CB_ERR : item->selection;
    case CB_RESETCONTENT:
        item->rows.clear();
        data.clear();
        item->selection = -1;
        return 0;
    case CB_GETITEMDATA:
        return row >= 0 && row < rows ? data[static_cast<size_t>(row)] : CB_ERR;
    case CB_SETITEMDATA:
        if (row < 0 || row >= rows)
            return CB_ERR;
        data[static_cast<size_t>(row)] = lParam;
        return 1;
    case CB_FINDSTRINGEXACT: {
        const char* text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // Begins after the given row, then wraps round and ends with that row itself: from row 2
        // of five it tries 3, 4, 0, 1, 2.
        for (intptr_t i = std::max<intptr_t>(row + 1, 0); i < rows; ++i)
            if (strcasecmp(item->rows[static_cast<size_t>(i)].c_str(), text) == 0)
                return i;
        for (intptr_t i = 0; i < std::min(std::max<intptr_t>(row + 1, 0), rows); ++i)
            if (strcasecmp(item->rows[static_cast<size_t>(i)].c_str(), text) == 0)
                return i;
        return CB_ERR;
    }
    default:
        return 0;
    }
}

bool SetDlgItemText(PlatWindow dialog, int32_t id, const char* text)
{
    DialogItem* item = find_item(dialog, id);
    if (!item)
        return false;
    // Null empties the text, and a limit of 0 means none. No EN_CHANGE is sent for a text set this
    // way.
    item->text = text ? text : "";
    if (item->textLimit > 0 && item->text.size() > static_cast<size_t>(item->textLimit))
        item->text.resize(static_cast<size_t>(item->textLimit));
    return true;
}

uint32_t GetDlgItemText(PlatWindow dialog, int32_t id, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    // Emptied before the lookup, so an unknown id leaves an empty string and not the buffer's old
    // content.
    buffer[0] = '\0';
    DialogItem* item = find_item(dialog, id);
    if (!item)
        return 0;
    size_t n = std::min(item->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, item->text.data(), n);
    buffer[n] = '\0';
    return static_cast<uint32_t>(n);
}

bool CheckDlgButton(PlatWindow dialog, int32_t id, uint32_t check)
{
    DialogItem* item = find_item(dialog, id);
    if (!item)
        return false;
    item->check = check == BST_CHECKED ? 1 : 0;
    return true;
}

uint32_t IsDlgButtonChecked(PlatWindow dialog, int32_t id)
{
    DialogItem* item = find_item(dialog, id);
    return item && item->check ? BST_CHECKED : BST_UNCHECKED;
}

// When `check` names no radio button of the range, the whole range ends up cleared and the answer
// is still true.
bool CheckRadioButton(PlatWindow dialog, int32_t first, int32_t last, int32_t check)
{
    Dialog* d = find_dialog(dialog);
    if (!d || (dialog & kItemMask))
        return false;
    for (DialogItem& item : d->view.items)
        if (item.id >= first && item.id <= last && item.kind == DialogItemKind::Radio)
            item.check = item.id == check ? 1 : 0;
    return true;
}

bool EnableWindow(PlatWindow control, bool enable)
{
    DialogItem* item = item_of_handle(control);
    if (!item)
        return false;
    bool wasDisabled = !item->enabled;
    item->enabled = enable;
    return wasDisabled;
}

// Answers true when the control was visible before. Any command other than SW_HIDE shows it.
bool ShowWindow(PlatWindow control, int32_t command)
{
    DialogItem* item = item_of_handle(control);
    if (!item)
        return false;
    bool wasVisible = item->visible;
    item->visible = command != SW_HIDE;
    return wasVisible;
}

bool SetTimer(PlatWindow dialog, uintptr_t id, int32_t milliseconds)
{
    Dialog* d = find_dialog(dialog);
    if (!d || (dialog & kItemMask))
        return false;
    d->timerId = id;
    // At least 1, because 0 stands for a stopped timer.
    d->view.timerMs = std::max(milliseconds, 1);
    return true;
}

bool KillTimer(PlatWindow dialog, uintptr_t id)
{
    // The id must be that of the current timer; one that a later SetTimer replaced answers false
    // and leaves the new timer running.
    Dialog* d = find_dialog(dialog);
    if (!d || (dialog & kItemMask) || d->view.timerMs == 0 || d->timerId != id)
        return false;
    d->view.timerMs = 0;
    return true;
}

bool DLG_SetItemPicture(
    PlatWindow dialog, int32_t id, std::span<const uint32_t> pixels, int32_t width, int32_t height)
{
    DialogItem* item = find_item(dialog, id);
    if (!item || item->kind != DialogItemKind::Picture)
        return false;
    // Tested before the size, so width and height do not matter when a picture is removed.
    if (pixels.empty()) {
        item->pixels.clear();
        item->pictureWidth = item->pictureHeight = 0;
        return true;
    }
    // The signs are checked before the casts, which would turn a negative size into a huge one. On
    // a mismatch the old picture stays.
    if (width <= 0 || height <= 0
        || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    item->pixels.assign(pixels.begin(), pixels.end());
    item->pictureWidth = width;
    item->pictureHeight = height;
    return true;
}

int32_t MessageBox(PlatWindow owner, const char* text, const char* caption, uint32_t type)
{
    // One line of text every 16 units; the buttons below it.
    std::string body = text ? text : "";
    // Only line breaks count, a long line adds no height. Two lines give a text height of 32,
    // buttons at 56 and a box height of 96.
    int16_t lines = static_cast<int16_t>(1 + std::count(body.begin(), body.end(), '\n'));
    int16_t textHeight = static_cast<int16_t>(16 * lines);
    int16_t buttonsY = static_cast<int16_t>(24 + textHeight);
    std::vector<ControlTemplate> controls = {
        {DialogItemKind::Static, -1, 16, 16, 328, textHeight, body.c_str()},
    };
    const bool german = gSystemBase && gSystemBase->language == kLanguageGerman;
    // The low four bits choose the buttons; the icon bits above them are masked out and have no
    // effect on the layout.
    if ((type & 0xF) == MB_YESNO) {
        controls.push_back(
            {DialogItemKind::Button, IDYES, 96, buttonsY, 80, 24, german ? "Ja" : "Yes", CTL_DEFAULT});
        controls.push_back({DialogItemKind::Button, IDNO, 184, buttonsY, 80, 24, german ? "Nein" : "No"});
    } else {
        controls.push_back({DialogItemKind::Button, IDOK, 140, buttonsY, 80, 24, "OK", CTL_DEFAULT});
    }
    // The layout refers to `controls`, and the first control to the characters of `body`, so both
    // must live until the dialog has ended. It is made after the last push_back, which could have
    // moved the controls.
    DialogTemplate layout = {0, caption ? caption : "", 360, static_cast<int16_t>(buttonsY + 40), controls};
    intptr_t answer = DLG_RunDialog(layout, owner, box_proc, 0);
    // Catches the -1 of a box that was nested too deep or could not be shown: callers then get the
    // cautious No, or OK.
    if (answer != IDYES && answer != IDNO && answer != IDOK)
        answer = (type & 0xF) == MB_YESNO ? IDNO : IDOK;
    return static_cast<int32_t>(answer);
}

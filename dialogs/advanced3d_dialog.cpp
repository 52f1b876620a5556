/*
 * Shows a set of renderer and statistics switches and two frame-rate bounds from the system base,
 * and writes them back when OK is clicked. One table ties each check box to a bit in one of the
 * system base's flag words; the dialog procedure walks it to set the boxes, and apply() walks it
 * to store them. Nothing is stored before OK, so Cancel only closes the dialog. Messages the
 * procedure does not handle go on to DLG_HandleActivateApp.
 */
#include "dialogs/advanced3d_dialog.h"

#include <cstdio>
#include <cstdlib>

#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"
#include "dialogs/modal_dialogs.h"
#include "system/services.h"

namespace {

// The member pointer names the flag word, so boxes for different words of the system base can
// share one table and one loop.
struct FlagBox {
    int32_t id;
    uint32_t SystemBase::*word;
    uint32_t bit;
};

constexpr FlagBox kBoxes[] = {
    {IDC_FRAMERATE_OUTPUT, &SystemBase::runFlags2, RUN2_STATISTICS},
    {IDC_D3D_STATISTICS, &SystemBase::runFlags2, RUN2_STATISTICS_3D},
    {IDC_NORMALS, &SystemBase::d3dFlags, kD3DNormals},
    {IDC_FAN_OPTIMIZATION, &SystemBase::d3dFlags, kD3DFanOptimization},
    {IDC_POLYGON_OPTIMIZER, &SystemBase::d3dFlags, kD3DPolygonOptimizer},
    {IDC_PERSPECTIVE, &SystemBase::d3dFlags, kD3DPerspective},
    {IDC_CLIPPING, &SystemBase::d3dFlags, kD3DClipping},
    {IDC_SCALE_TO_WINDOW, &SystemBase::videoFlags, kVideoScaleToWindow},
};

// "%f" writes six decimals, so a bound that is shown and then confirmed comes back rounded to
// them: 24.1234567 returns as 24.123457.
void show_bound(PlatWindow window, int32_t id, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    SetDlgItemText(window, id, text);
}

// strtod reads the leading number and ignores what follows it, so "25 fps" gives 25.
double read_bound(PlatWindow window, int32_t id)
{
    char text[kFrameRateTextLength + 1];
    GetDlgItemText(window, id, text, sizeof text);
    return std::strtod(text, nullptr);
}

void apply(PlatWindow window)
{
    SystemBase* sys = gSystemBase;
    // All the table's bits are cleared first and the checked ones set afterwards; the other bits
    // of the three words keep their values.
    for (const FlagBox& box : kBoxes)
        sys->*box.word &= ~box.bit;
    sys->lowerFrameRate = read_bound(window, IDC_MIN_FRAMERATE);
    sys->upperFrameRate = read_bound(window, IDC_MAX_FRAMERATE);
    for (const FlagBox& box : kBoxes)
        if (IsDlgButtonChecked(window, box.id))
            sys->*box.word |= box.bit;
}

} // namespace

intptr_t DLG_Advanced3DProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_INITDIALOG) {
        gDialogWindow = window;
        show_bound(window, IDC_MIN_FRAMERATE, gSystemBase->lowerFrameRate);
        show_bound(window, IDC_MAX_FRAMERATE, gSystemBase->upperFrameRate);
        for (const FlagBox& box : kBoxes)
            CheckDlgButton(window, box.id, gSystemBase->*box.word & box.bit ? BST_CHECKED : BST_UNCHECKED);
        return 1;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK)
            apply(window);
        // OK falls through to here after apply(), so both buttons close the dialog by the same
        // path.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            gDialogOpen = 0;
            EndDialog(window, 1);
            return 1;
        }
        return 0;
    }
    return DLG_HandleActivateApp(window, message, wParam, lParam);
}

/*
 * Fills three check boxes, two of them from the stored settings, and on OK turns them into flag
 * bits of gSystemBase, which must exist by then. DLG_RunStartupDialog blocks until DLG_StartupProc
 * ends the dialog, then reduces the result to go on or stop. The choices go into memory; nothing
 * here writes them back to the store.
 */
#include "dialogs/startup_dialog.h"

#include <cstdio>

#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"
#include "dialogs/modal_dialogs.h"
#include "graphics2d/services.h"
#include "platform/settings_store/settings_store.h"
#include "system/services.h"

namespace {

// The value is held as four little-endian bytes: 01 00 00 00 reads as 1. A missing value, or one
// of another size, counts as 0, so none of its bits are set.
uint32_t read_stored_word(SettingsKey* key, const char* name)
{
    uint8_t bytes[4] = {};
    uint32_t size = sizeof bytes;
    if (!PLAT_QuerySettingsValue(key, name, nullptr, bytes, &size) || size != sizeof bytes)
        return 0;
    return SYS_GetLE32(bytes);
}

void set_bits(uint32_t* word, uint32_t bits, bool on)
{
    *word = on ? (*word | bits) : (*word & ~bits);
}

} // namespace

uint32_t DLG_ReadWindowFlags()
{
    if (!gSystemBase || !gSystemBase->description || !gSystemBase->description->productName)
        return 0;
    char path[128];
    // The fixed part takes 17 characters and the end mark one, so a product name of more than 110
    // characters is cut short rather than written past the buffer.
    std::snprintf(path, sizeof path, "Software\\Talvane\\%s", gSystemBase->description->productName);
    SettingsKey* key = PLAT_OpenSettingsKey(path);
    if (!key)
        return 0;
    uint32_t flags = (read_stored_word(key, "SYSVIDEOFLAGS") & VIDF_WINDOW)
        | (read_stored_word(key, "SYSD3DFLAGS") & D3DF_COMPATIBILITY);
    PLAT_CloseSettingsKey(key);
    return flags;
}

void DLG_ApplyStartupChoices(PlatWindow window)
{
    SystemBase* sys = gSystemBase;
    // The bit says "skip", the box says "use", hence the negation.
    set_bits(&sys->runFlags2, RUN2_SKIP_REGISTRY, !IsDlgButtonChecked(window, IDC_USE_SETTINGS));
    set_bits(&sys->videoFlags, VIDF_WINDOW, IsDlgButtonChecked(window, IDC_IN_WINDOW));
    if (IsDlgButtonChecked(window, IDC_COMPATIBILITY)) {
        // The three quality bits go off together with the mode coming on. The other branch does
        // not switch them on again; they stay as they were.
        sys->d3dFlags &= ~(kD3DAutoQuality | kD3DMultiTexture | kD3DMotionBlur);
        sys->d3dFlags |= D3DF_COMPATIBILITY;
    } else {
        sys->d3dFlags &= ~D3DF_COMPATIBILITY;
    }
}

intptr_t DLG_StartupProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_INITDIALOG) {
        gDialogWindow = window;
        const uint32_t stored = DLG_ReadWindowFlags();
        // Ticked at each opening, whatever was stored; the other two boxes follow the stored bits.
        CheckDlgButton(window, IDC_USE_SETTINGS, BST_CHECKED);
        CheckDlgButton(window, IDC_IN_WINDOW, stored & VIDF_WINDOW ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(window, IDC_COMPATIBILITY, stored & D3DF_COMPATIBILITY ? BST_CHECKED : BST_UNCHECKED);
        return 1;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
            DLG_ApplyStartupChoices(window);
            gDialogOpen = 0;
            EndDialog(window, 1);
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            gDialogOpen = 0;
            EndDialog(window, 0);
            return 1;
        }
        return 0;
    }
    return DLG_HandleActivateApp(window, message, wParam, lParam);
}

int32_t DLG_RunStartupDialog()
{
    intptr_t result = DialogBoxParam(
        DLG_TemplateFor(kTemplateStartup, kTemplateStartupGerman), gMainWindow, DLG_StartupProc, 0);
    // The window is gone once the call returns, so its handle must not stay in the global, even
    // when the dialog could not be shown.
    gDialogWindow = 0;
    if (result == -1) {
        // Nothing can show the dialog (no display): the start-up goes on with the settings as they
        // are and reports what it cannot open itself.
        std::fprintf(
            stderr, "CORVANE: the start-up dialog cannot be shown; starting with the settings as they are\n");
        return 1;
    }
    return result == 1 ? 1 : 0;
}

/*
 * Runs the in-game menu and turns its button clicks into nested dialogs, a script call or the end
 * of the flight or program. The opener prepares the input and flags and runs the procedure
 * modally; the procedure hands each click to the command function, which acts and decides whether
 * the menu closes. Loading is only noted there and started by the opener after the modal run.
 */
#include "dialogs/options_menu.h"

#include "dialogs/controller_dialog.h"
#include "dialogs/controls_dialog.h"
#include "dialogs/dialog_manager.h"
#include "dialogs/dialog_openers.h"
#include "dialogs/graphics_dialog.h"
#include "dialogs/hooks.h"
#include "dialogs/layouts.h"
#include "dialogs/logo_dialog.h"
#include "dialogs/modal_dialogs.h"
#include "dialogs/sound_options_dialog.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "script/services.h"
#include "system/services.h"
#include "world/services.h"

namespace {

// "Load game" asks the scripts once the menu has closed, so that a load they start does not run inside
// the menu's procedure.
bool gLoadRequested = false;

// DLG_RunModal sets gDialogOpen but does not clear it when it returns to the main window, so
// whatever closes the menu has to.
void end(PlatWindow window, intptr_t result)
{
    gDialogOpen = 0;
    EndDialog(window, result);
}

bool has_player_ship()
{
    return gObjectBase && gObjectBase->playerShip;
}

// The four dialogs whose OK closes the menu.
intptr_t open_dialog(int32_t id, PlatWindow menu)
{
    switch (id) {
    case IDC_MENU_CONTROLLER:
        return DLG_OpenControllerDialog(menu);
    case IDC_MENU_KEYS:
        return DLG_OpenControlsDialog(menu);
    case IDC_MENU_LOGO:
        return DLG_OpenLogoDialog(menu);
    default:
        return DLG_OpenSoundOptionsDialog(menu);
    }
}

void command(PlatWindow window, int32_t id)
{
    switch (id) {
    case IDC_MENU_CONTROLLER:
    case IDC_MENU_KEYS:
    case IDC_MENU_LOGO:
    case IDC_MENU_SOUND:
        // The logo dialog answers 1 for both of its buttons, so it closes the menu even when
        // cancelled.
        if (open_dialog(id, window) > 0)
            end(window, 1);
        return;
    case IDC_MENU_GRAPHICS:
        // A change that asks for a new display keeps the menu open; the display opens when it closes.
        if (DLG_OpenGraphicsDialog(window) == 0)
            end(window, 1);
        return;
    case IDC_MENU_QUIT:
        if (MessageBox(window, SE_GetTextString(kQuitQuestionText), SE_GetTextString(kQuitQuestionCaption),
                MB_YESNO | MB_ICONWARNING)
            == IDYES) {
            // P_Leave is called from inside the procedure, before the closing steps of
            // DLG_RunModal, so the flags are set here by hand.
            gDialogOpen = 0;
            gAppActive = 1;
            EndDialog(window, 1);
            P_Leave(0);
        }
        return;
    case IDC_MENU_CONTINUE:
    case IDCANCEL: // Esc and closing the menu continue the game
        end(window, 0);
        return;
    case IDC_MENU_END_GAME:
        if (gDialogHooks.leaveFlight)
            gDialogHooks.leaveFlight();
        end(window, 1);
        return;
    case IDC_MENU_LOAD:
        if (gGalaxyBase)
            gGalaxyBase->answerFlag = 0;
        gLoadRequested = true;
        end(window, 1);
        return;
    case IDC_MENU_CAPTURE_FOLDER:
        DLG_OpenCaptureFolder(window);
        return;
    default:
        return;
    }
}

} // namespace

intptr_t DLG_OptionsMenuProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        gDialogWindow = window;
        // Without a player ship there is no flight to end, and loading is greyed out with it.
        if (!has_player_ship()) {
            EnableWindow(GetDlgItem(window, IDC_MENU_END_GAME), false);
            EnableWindow(GetDlgItem(window, IDC_MENU_LOAD), false);
        }
        return 1;
    case WM_COMMAND:
        // The high word holds the notification and the low word the control's id; notifications
        // other than a click stay unhandled.
        if (HIWORD(wParam) != BN_CLICKED)
            return 0;
        command(window, static_cast<int32_t>(LOWORD(wParam)));
        return 1;
    default:
        return DLG_HandleActivateApp(window, message, wParam, lParam);
    }
}

int32_t DLG_OpenOptionsMenu()
{
    SendMessage(gMainWindow, WM_ENTERMENULOOP, 0, 0);
    IN_AcquireDevices(1);
    gAppActive = 0;
    gLoadRequested = false;
    const intptr_t result = DLG_RunModal(
        DLG_TemplateFor(kTemplateOptionsMenu, kTemplateOptionsMenuGerman), gMainWindow, DLG_OptionsMenuProc);
    // DLG_RunModal has by now served any re-open request, so the load starts after the devices
    // have opened again.
    if (gLoadRequested) {
        gLoadRequested = false;
        SE_CallFunction(SLOT_GS, 0, kLoadGameObject, "Input", 1, 1, kLoadGameKey);
    }
    return static_cast<int32_t>(result);
}

#include "dialogs/modal_dialogs.h"

#include <cstring>

#include "dialogs/advanced3d_dialog.h"
#include "dialogs/capture_folder_dialog.h"
#include "dialogs/device_reopen.h"
#include "dialogs/dialog_openers.h"
#include "dialogs/file_chooser.h"
#include "dialogs/gamma_dialog.h"
#include "dialogs/layouts.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "system/services.h"

PlatWindow gDialogWindow = 0;

namespace {

bool owned_by_main(PlatWindow owner)
{
    return owner == 0 || owner == gMainWindow || !DLG_IsDialog(owner);
}

// Steps 1 to 3 of every modal run: the dialog shows over the display, the game's loops wait.
void begin_modal()
{
    gDialogOpen = 1;
    if (gDisplay)
        DLG_FlipToGDISurface();
    gAppActive = 0;
}

// What follows every modal run; answers 0 when the devices asked for did not open again.
bool end_modal(PlatWindow owner)
{
    bool reopened = true;
    if (owned_by_main(owner)) {
        gOs->showWindow(gMainWindow);
        gDialogWindow = 0;
        if (gReopenRequest != 0)
            reopened = GUI_ReopenDevices(gReopenRequest) != 0;
        gReopenRequest = 0;
    } else {
        // The owner still runs: no device is opened under it until it ends too.
        gDialogWindow = owner;
        gDialogOpen = 1;
    }
    gAppActive = 1;
    IN_SetCooperativeWindow(gMainWindow);
    return reopened;
}

} // namespace

int32_t DLG_TemplateFor(int32_t english, int32_t german)
{
    return gSystemBase && gSystemBase->language == kLanguageGerman ? german : english;
}

intptr_t DLG_RunModal(int32_t templateNumber, PlatWindow owner, DialogProc proc)
{
    begin_modal();
    intptr_t result = DialogBoxParam(templateNumber, owner ? owner : gMainWindow, proc, 0);
    if (!end_modal(owner))
        P_Leave(kExitVideo);
    return result;
}

intptr_t DLG_HandleActivateApp(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (message != WM_ACTIVATEAPP || wParam == 0 || !gInputBase)
        return 0;
    (void)window; // the dialog device keeps the dialog on top of the restored main window
    gOs->showWindow(gMainWindow);
    IN_SetCooperativeWindow(gMainWindow);
    gReopenRequest |= REOPEN_VIDEO;
    gAppActive = 0;
    return 0;
}

int32_t DLG_FileDialog(const char* filter, char* path, int32_t save, PlatWindow owner, const char* title)
{
    begin_modal();
    gDialogWindow = kFileDialogWindow;
    if (path)
        path[0] = '\0';
    int32_t chosen
        = DLG_ChooseFile(owner ? owner : gMainWindow, filter, path, kPathBufferSize, save != 0, title);
    end_modal(owner);
    gDialogOpen = 1;
    return chosen;
}

intptr_t DLG_OpenAdvanced3D(PlatWindow owner)
{
    gAppActive = 0;
    return DLG_RunModal(
        DLG_TemplateFor(kTemplateAdvanced3D, kTemplateAdvanced3DGerman), owner, DLG_Advanced3DProc);
}

intptr_t DLG_OpenGamma(PlatWindow owner)
{
    gAppActive = 0;
    return DLG_RunModal(DLG_TemplateFor(kTemplateGamma, kTemplateGammaGerman), owner, DLG_GammaProc);
}

intptr_t DLG_OpenCaptureFolder(PlatWindow owner)
{
    gAppActive = 0;
    return DLG_RunModal(
        DLG_TemplateFor(kTemplateCaptureFolder, kTemplateCaptureFolderGerman), owner, DLG_CaptureFolderProc);
}

#pragma once
// Running the set-up and option dialogs modally over the game: the display shows the dialog, the
// game's loops wait, the input is given back to the main window afterwards, and the devices whose
// settings a dialog changed are opened again once the outermost dialog has closed.

#include <cstdint>

#include "dialogs/dialog_manager.h"

// The dialog that is open: 0 at the main window, the owner after a nested dialog returned, -1 while
// the file chooser runs.
extern PlatWindow gDialogWindow;
constexpr PlatWindow kFileDialogWindow = ~PlatWindow(0);

constexpr int32_t kPathBufferSize = 1024;

// The English or the German template number, by the language setting.
int32_t DLG_TemplateFor(int32_t english, int32_t german);

// Runs the dialog with gDialogOpen set and the application inactive. Back at the main window (owner 0
// or the main window) it restores the main window and serves the re-open request (a failing re-open
// ends the program with exit code 7); back at an owning dialog it makes that dialog current again and
// sets gDialogOpen again, the owner still being open. Then the application is active and the input
// bound to the main window. Answers the dialog's result.
intptr_t DLG_RunModal(int32_t templateNumber, PlatWindow owner, DialogProc proc);

// The default branch of every dialog procedure: on the application's activation while the input base
// exists, restores the window, binds the input to the main window, adds the video re-open to the
// request and makes the application inactive. Answers 0.
intptr_t DLG_HandleActivateApp(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The file chooser for opening (the file must exist) or saving (its folder must exist; an existing
// file is overwritten only after a Yes). `filter` holds pairs of zero-ended texts, a name and patterns
// separated by ';', ended by an empty text. `path` (kPathBufferSize characters) is emptied first and
// receives the choice. Afterwards as the end of DLG_RunModal, a failing re-open ignored; gDialogOpen
// stays set for the calling dialog to clear. Answers 1 when a file was chosen.
int32_t DLG_FileDialog(const char* filter, char* path, int32_t save, PlatWindow owner, const char* title);

// Openers of the dialogs the graphics dialog and the options menu open: owner 0 is the main window.
intptr_t DLG_OpenAdvanced3D(PlatWindow owner);
intptr_t DLG_OpenGamma(PlatWindow owner);
intptr_t DLG_OpenCaptureFolder(PlatWindow owner);

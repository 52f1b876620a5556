/*
 * Lets the user choose the folder for screenshots and stores it as a numbered file pattern. On
 * opening, the current pattern is turned back into a folder for the edit; on OK, the text goes
 * through folder_ready(), which may create the folder, and then through DLG_CapturePatternFor() to
 * become the new pattern. The two conversions undo each other's percent doubling, so a folder name
 * containing '%' survives being shown and confirmed. The message boxes are German or English,
 * after the system base's language.
 */
#include "dialogs/capture_folder_dialog.h"

#include <sys/stat.h>

#include <cerrno>

#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"
#include "dialogs/modal_dialogs.h"
#include "system/services.h"

namespace {

bool german()
{
    return gSystemBase->language == kLanguageGerman;
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool is_folder(const std::string& path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder itself, one level; a drive name's folder lies in the per-user data folder, which is
// made first when it is missing.
bool make_folder(const std::string& folder, const std::string& mapped)
{
    // A mapped path that differs from the typed one came from a drive name. The "x" stands for a
    // file inside the data folder, which makes the data folder itself the parent to be created.
    if (mapped != folder && !PLAT_MakeParentFolders(PLAT_UserDataFolder() + "x"))
        return false;
    // mkdir also fails when the name already exists; that counts as success if it is a folder, for
    // instance one made while the question box was open. Mode 0700 gives access to the owner
    // alone.
    return mkdir(mapped.c_str(), 0700) == 0 || (errno == EEXIST && is_folder(mapped));
}

// Whether the folder exists now: when not, a box asks to create it, and another tells a failure.
bool folder_ready(PlatWindow window, const std::string& folder)
{
    std::string trimmed = folder;
    // The size test keeps a lone "/" from being cut down to an empty path.
    if (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    const std::string mapped = PLAT_MapPath(trimmed.c_str());
    if (is_folder(mapped))
        return true;
    const bool de = german();
    const char* ask = de ? "Verzeichnis existiert nicht!\nVerzeichnis anlegen?"
                         : "Directory does not exist!\nCreate Directory?";
    if (MessageBox(window, ask, de ? "Achtung!" : "Warning!", MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    if (make_folder(trimmed, mapped))
        return true;
    MessageBox(window, de ? "Fehler beim anlegen des Verzeichnisses!" : "Failed to create Directory!",
        de ? "Fehler!" : "Error!", MB_OK | MB_ICONERROR);
    return false;
}

void ok_clicked(PlatWindow window)
{
    char text[kCaptureFolderLength + 1];
    GetDlgItemText(window, IDC_CAPTURE_FOLDER, text, sizeof text);
    const std::string folder = text;
    // An empty edit leaves the present pattern unchanged and just closes the dialog.
    if (!folder.empty()) {
        // If the folder was declined or could not be made, the dialog stays open with the text
        // still in the edit.
        if (!folder_ready(window, folder))
            return;
        const std::string pattern = DLG_CapturePatternFor(folder);
        if (SYS_IsSafeCapturePattern(pattern.c_str()))
            SYS_SetCapturePattern(pattern.c_str());
    }
    gDialogOpen = 0;
    EndDialog(window, 1);
}

} // namespace

std::string DLG_CaptureFolderOf(const char* pattern)
{
    std::string text = pattern ? pattern : "";
    size_t cut = text.find_last_of('/');
    if (cut == std::string::npos)
        cut = text.find_last_of('\\');
    if (cut != std::string::npos)
        text.resize(cut + 1);
    std::string shown;
    // Steps over the second '%' of a pair: "shots/100%%/" is shown as "shots/100%/".
    for (size_t i = 0; i < text.size(); ++i) {
        shown += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return shown;
}

std::string DLG_CapturePatternFor(const std::string& folder)
{
    std::string trimmed = folder;
    // back() must not be called on an empty string, hence the first test.
    if (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    std::string pattern;
    for (char c : trimmed) {
        if (c == '\\')
            c = '/';
        pattern += c;
        // The pattern is a format string, so a '%' from the folder name has to be doubled to stay
        // literal. "C:\a\50%\" becomes "C:/a/50%%/%06d.tga".
        if (c == '%')
            pattern += '%';
    }
    return pattern + "/%06d.tga";
}

intptr_t DLG_CaptureFolderProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_INITDIALOG) {
        // Without a pattern the edit is left as the template made it.
        if (const char* pattern = gSystemBase->description->patterns[PAT_CAPTURE])
            SetDlgItemText(window, IDC_CAPTURE_FOLDER, DLG_CaptureFolderOf(pattern).c_str());
        return 1;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
            ok_clicked(window);
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            gDialogOpen = 0;
            EndDialog(window, 1);
            return 1;
        }
        return 0;
    }
    return DLG_HandleActivateApp(window, message, wParam, lParam);
}

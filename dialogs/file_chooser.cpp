/*
 * Runs a modal dialog in which a file of the working folder is picked or a path is typed, and
 * checks the path before handing it back. The caller's arguments reach the dialog procedure
 * through gChooser, which points at a local of DLG_ChooseFile for as long as the dialog runs.
 * Picking a row only fills the path field; OK reads that field, and a refused path leaves the
 * dialog open for another try.
 */
#include "dialogs/file_chooser.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"
#include "dialogs/modal_dialogs.h"
#include "system/services.h"

namespace {

struct Chooser {
    const char* filter;
    char* path;
    size_t size;
    bool save;
    const char* title;
};

// Non-null exactly while a chooser runs, so it also serves as the guard against a second one.
Chooser* gChooser = nullptr;

bool german()
{
    return gSystemBase && gSystemBase->language == kLanguageGerman;
}

// The patterns of the filter's first entry ("*.bmp;*.jpg"); every file without a filter.
std::vector<std::string> first_patterns(const char* filter)
{
    std::vector<std::string> patterns;
    if (filter && *filter) {
        // The filter is a label, a null and then the pattern list, so the list starts just past
        // the label. For "*.bmp;*.jpg" the loop cuts at 5 and then at the end, 11, and stops when
        // start reaches 12.
        std::string list = filter + std::strlen(filter) + 1;
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(';', start);
            if (end == std::string::npos)
                end = list.size();
            // Empty pieces, as from ";;" or a closing semicolon, are dropped.
            if (end > start)
                patterns.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    if (patterns.empty())
        patterns.emplace_back("*");
    return patterns;
}

std::vector<std::string> matching_files(const char* filter)
{
    std::vector<std::string> names;
    const std::vector<std::string> patterns = first_patterns(filter);
    if (DIR* dir = opendir(".")) {
        while (dirent* entry = readdir(dir)) {
            struct stat st = {};
            if (stat(entry->d_name, &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            for (const std::string& p : patterns)
                if (fnmatch(p.c_str(), entry->d_name, FNM_CASEFOLD) == 0) {
                    names.emplace_back(entry->d_name);
                    break;
                }
        }
        closedir(dir);
    }
    // readdir gives no fixed order, while chooser_proc finds the picked name by its row in a newly
    // built list.
    std::sort(names.begin(), names.end());
    return names;
}

bool is_file(const std::string& path)
{
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folder_exists(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    // Gives "." for "a.bmp", "/" for "/a.bmp" and "maps" for "maps/a.bmp"; without the middle case
    // a file in the root would yield an empty folder name.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st = {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the chosen path may be taken; a box says why not.
bool acceptable(PlatWindow dialog, const std::string& path)
{
    const char* caption = german() ? "Fehler!" : "Error!";
    if (path.empty())
        return false;
    // The terminator needs a byte too: a size of 260 takes at most 259 characters.
    if (path.size() >= gChooser->size) {
        MessageBox(dialog, german() ? "Der Pfad ist zu lang." : "The path is too long.", caption,
            MB_OK | MB_ICONERROR);
        return false;
    }
    if (!gChooser->save) {
        if (is_file(path))
            return true;
        MessageBox(
            dialog, german() ? "Datei nicht gefunden." : "File not found.", caption, MB_OK | MB_ICONERROR);
        return false;
    }
    if (!folder_exists(path)) {
        MessageBox(dialog, german() ? "Verzeichnis nicht gefunden." : "Folder not found.", caption,
            MB_OK | MB_ICONERROR);
        return false;
    }
    if (!is_file(path))
        return true;
    const char* ask = german() ? "Die Datei existiert.\nErsetzen?" : "The file exists.\nReplace it?";
    return MessageBox(dialog, ask, german() ? "Achtung!" : "Warning!", MB_YESNO | MB_ICONWARNING) == IDYES;
}

intptr_t chooser_proc(PlatWindow dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (message == WM_INITDIALOG) {
        for (const std::string& name : matching_files(gChooser->filter))
            SendDlgItemMessage(
                dialog, IDC_FILE_LIST, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
        return 1;
    }
    if (message != WM_COMMAND)
        return 0;
    const auto id = static_cast<int32_t>(LOWORD(wParam));
    if (id == IDC_FILE_LIST && HIWORD(wParam) == CBN_SELCHANGE) {
        intptr_t row = SendDlgItemMessage(dialog, IDC_FILE_LIST, CB_GETCURSEL, 0, 0);
        std::vector<std::string> names = matching_files(gChooser->filter);
        if (row >= 0 && static_cast<size_t>(row) < names.size())
            SetDlgItemText(dialog, IDC_FILE_PATH, names[static_cast<size_t>(row)].c_str());
    } else if (id == IDOK && HIWORD(wParam) == BN_CLICKED) {
        // With the extra byte a text of kPathBufferSize characters arrives whole, so acceptable()
        // can refuse it for a buffer of that size instead of taking a shortened path.
        std::vector<char> text(kPathBufferSize + 1);
        GetDlgItemText(dialog, IDC_FILE_PATH, text.data(), static_cast<int32_t>(text.size()));
        std::string path = text.data();
        if (acceptable(dialog, path)) {
            // acceptable() has made sure that the text and its terminator fit.
            std::memcpy(gChooser->path, path.c_str(), path.size() + 1);
            EndDialog(dialog, 1);
        }
    } else if (id == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
        EndDialog(dialog, 0);
    }
    return 0;
}

} // namespace

int32_t DLG_ChooseFile(
    PlatWindow owner, const char* filter, char* path, size_t size, bool save, const char* title)
{
    if (!path || size == 0 || gChooser)
        return 0;
    path[0] = '\0';
    const DialogTemplate* base
        = DLG_FindTemplate(german() ? kTemplateFileChooserGerman : kTemplateFileChooser);
    if (!base)
        return 0;
    DialogTemplate layout = *base;
    layout.title = title ? title : "";
    Chooser chooser = {filter, path, size, save, title};
    gChooser = &chooser;
    intptr_t result = DLG_RunDialog(layout, owner, chooser_proc, 0);
    // The chooser is a local about to go out of scope, and a pointer left set would make each
    // later call return 0.
    gChooser = nullptr;
    if (result != 1)
        path[0] = '\0';
    return result == 1 ? 1 : 0;
}

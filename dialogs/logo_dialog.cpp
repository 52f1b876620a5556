/*
 * Lets the player choose a logo, either a built-in picture by slider or a picture file of their
 * own, and previews it. DLG_LogoProc passes the dialog's messages to the helpers; both kinds of
 * picture are read by DLG_LoadPicture and resampled to the same square size. DLG_ShowLogo changes
 * gLogoIndex while the dialog is still open, but gLogoPicture changes only on OK, so Cancel has
 * just the index to restore. The working state is global, so only one such dialog can run at a
 * time.
 */
#include "dialogs/logo_dialog.h"

#include <strings.h>

#include <array>
#include <cstring>

#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"
#include "dialogs/logo_texture.h"
#include "dialogs/modal_dialogs.h"
#include "system/services.h"

namespace {

struct Loader {
    // A dot and three letters, because DLG_PictureFormatOf compares exactly the last four
    // characters.
    const char* ending;
    PictureFormat format;
};
constexpr Loader kLoaders[] = {
    {".BMP", PictureFormat::Bmp},
    {".JPG", PictureFormat::Jpeg},
    {".GIF", PictureFormat::Gif},
    {".TIF", PictureFormat::Tiff},
    {".PNG", PictureFormat::Png},
    {".TGA", PictureFormat::Tga},
    {".PCX", PictureFormat::Pcx},
};

constexpr const char* kBuiltInLogoFiles[kBuiltInLogos] = {
    "images\\logo01.jpg",
    "images\\logo02.jpg",
    "images\\logo03.jpg",
    "images\\logo04.jpg",
    "images\\logo05.jpg",
};

// Label and patterns each end with a zero byte, and the literal's own terminator adds the second
// one that closes the list. The patterns match the endings in kLoaders.
constexpr char kImageFilter[] = "Images\0*.pcx;*.tga;*.png;*.tif;*.gif;*.jpg;*.bmp\0";

// The dialog's state while it runs: the imported picture (empty for none) and the built-in previews.
RgbPicture gImportedLogo;
std::array<RgbPicture, kBuiltInLogos> gBuiltInPreviews;
PlatWindow gLogoWindow = 0;
int32_t gIndexAtOpen = 0; // given back by Cancel, which keeps the logo as it was

bool imported()
{
    return !gImportedLogo.pixels.empty();
}

// Packs three bytes per pixel into one 32-bit value with red on top: 255, 128, 0 becomes 0xFF8000.
void show_picture(const RgbPicture& picture)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = &picture.pixels[3 * i];
        pixels[i] = uint32_t {p[0]} << 16 | uint32_t {p[1]} << 8 | p[2];
    }
    DLG_SetItemPicture(gLogoWindow, IDC_LOGO_PREVIEW, pixels, picture.width, picture.height);
}

// A picture file made a 128 x 128 logo.
bool load_logo(const char* path, RgbPicture* logo, const char** failure)
{
    RgbPicture picture;
    if (!DLG_LoadPicture(path, &picture)) {
        *failure = "Error loading image";
        return false;
    }
    if (!gImages->resample(picture, kLogoSide, kLogoSide, logo)) {
        *failure = "Fatal";
        return false;
    }
    return true;
}

void warn(PlatWindow window, const char* caption)
{
    MessageBox(window, "Error", caption, MB_OK | MB_ICONWARNING);
}

void import_picture(PlatWindow window)
{
    // The earlier import is dropped before the file dialog opens, so a cancelled or failed choice
    // leaves none.
    gImportedLogo = {};
    char path[kPathBufferSize];
    if (!DLG_FileDialog(kImageFilter, path, 0, window, "Load picture"))
        return;
    const char* failure = nullptr;
    RgbPicture logo;
    if (!load_logo(path, &logo, &failure)) {
        warn(window, failure);
        return;
    }
    // Has to be stored first, as DLG_ShowLogo(-1) does nothing while no import is held.
    gImportedLogo = std::move(logo);
    DLG_ShowLogo(-1);
}

void init(PlatWindow window)
{
    gLogoWindow = window;
    gDialogWindow = window;
    // Saved before the first DLG_ShowLogo, since that function overwrites gLogoIndex.
    gIndexAtOpen = gLogoIndex;
    for (int32_t i = 0; i < kBuiltInLogos; ++i) {
        const char* failure = nullptr;
        // Emptied first, because load_logo leaves its target alone when the file cannot be read.
        gBuiltInPreviews[static_cast<size_t>(i)] = {};
        load_logo(kBuiltInLogoFiles[i], &gBuiltInPreviews[static_cast<size_t>(i)], &failure);
    }
    // The low word is the smallest position, 0, and the high word the largest; five logos give 4
    // << 16 = 0x40000.
    SendDlgItemMessage(window, IDC_LOGO_SLIDER, TBM_SETRANGE, 1, (kBuiltInLogos - 1) << 16);
    SendDlgItemMessage(window, IDC_LOGO_SLIDER, TBM_SETPAGESIZE, 0, 1);
    gImportedLogo = {};
    // Only a picture of exactly kLogoBytes is taken up, since the preview reads three bytes for
    // each pixel of the square.
    if (gLogoIndex == -1 && gLogoPicture.size() == static_cast<size_t>(kLogoBytes))
        gImportedLogo = {gLogoPicture, kLogoSide, kLogoSide};
    DLG_ShowLogo(gLogoIndex);
}

// Shared by OK and Cancel, and ends the dialog with 1 for both. The callers settle gLogoIndex and
// gLogoPicture beforehand, so RBM_BuildLogoTexture runs after the choice is final.
void finish(PlatWindow window)
{
    gImportedLogo = {};
    gBuiltInPreviews = {};
    RBM_BuildLogoTexture();
    gDialogOpen = 0;
    EndDialog(window, 1);
}

// OK: the imported picture, or the built-in one, becomes the logo; a built-in one that does not load
// keeps the old logo and the dialog open.
void take_logo(PlatWindow window)
{
    if (imported()) {
        gLogoPicture = std::move(gImportedLogo.pixels);
        gLogoIndex = -1;
        finish(window);
        return;
    }
    const int32_t index = gLogoIndex >= 0 && gLogoIndex < kBuiltInLogos ? gLogoIndex : 0;
    const char* failure = nullptr;
    RgbPicture logo;
    // The file is read again here; the previews made by init are not used.
    if (!load_logo(kBuiltInLogoFiles[index], &logo, &failure)) {
        warn(window, "Error loading image");
        return;
    }
    gLogoPicture = std::move(logo.pixels);
    finish(window);
}

void box_clicked(PlatWindow window)
{
    const bool on = IsDlgButtonChecked(window, IDC_LOGO_IMPORTED) != 0;
    EnableWindow(GetDlgItem(window, IDC_LOGO_IMPORT), on);
    EnableWindow(GetDlgItem(window, IDC_LOGO_SLIDER), !on);
    if (on) {
        import_picture(window);
        return;
    }
    gImportedLogo = {};
    DLG_ShowLogo(1);
}

} // namespace

std::optional<PictureFormat> DLG_PictureFormatOf(const char* path)
{
    // A null path counts as length 0, and the length test keeps the subtraction below from going
    // past the start of the text.
    const size_t length = path ? std::strlen(path) : 0;
    if (length < 4)
        return std::nullopt;
    // Case is ignored: photo.Jpg has 9 characters, so the comparison starts at 5 and finds .JPG. A
    // name ending in .jpeg matches nothing, as its last four characters have no dot.
    for (const Loader& loader : kLoaders)
        if (strcasecmp(path + length - 4, loader.ending) == 0)
            return loader.format;
    return std::nullopt;
}

bool DLG_LoadPicture(const char* path, RgbPicture* picture)
{
    const std::optional<PictureFormat> format = DLG_PictureFormatOf(path);
    if (!format)
        return false;
    FileHandle* file = SYS_OpenFile(path, "rb");
    if (!file)
        return false;
    const int64_t size = SYS_GetOpenFileSize(file);
    std::vector<uint8_t> bytes;
    // An empty or oversized file and a short read all leave bytes empty, which the return below
    // turns into false. The upper limit also bounds the memory taken.
    if (size > 0 && size <= kMaxPictureFileBytes) {
        bytes.resize(static_cast<size_t>(size));
        if (SYS_ReadFile(file, bytes.data(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size))
            bytes.clear();
    }
    SYS_CloseFile(file);
    return !bytes.empty() && gImages->decode(bytes, *format, picture);
}

const char* DLG_BuiltInLogoFile(int32_t index)
{
    return index >= 0 && index < kBuiltInLogos ? kBuiltInLogoFiles[index] : nullptr;
}

// Switches the controls and the preview to one logo: -1 is the imported picture, 0 and up a
// built-in one. With any other index, or -1 without an import, it returns early and gLogoIndex
// keeps its value.
void DLG_ShowLogo(int32_t index)
{
    if (index == -1) {
        if (!imported())
            return;
        EnableWindow(GetDlgItem(gLogoWindow, IDC_LOGO_IMPORT), true);
        CheckDlgButton(gLogoWindow, IDC_LOGO_IMPORTED, BST_CHECKED);
        EnableWindow(GetDlgItem(gLogoWindow, IDC_LOGO_SLIDER), false);
        show_picture(gImportedLogo);
    } else if (index >= 0 && index < kBuiltInLogos) {
        EnableWindow(GetDlgItem(gLogoWindow, IDC_LOGO_IMPORT), false);
        EnableWindow(GetDlgItem(gLogoWindow, IDC_LOGO_SLIDER), true);
        SendDlgItemMessage(gLogoWindow, IDC_LOGO_SLIDER, TBM_SETPOS, 1, index);
        show_picture(gBuiltInPreviews[static_cast<size_t>(index)]);
    } else {
        return;
    }
    gLogoIndex = index;
}

intptr_t DLG_LogoProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        init(window);
        return 1;
    case WM_HSCROLL:
        // For a scroll message lParam carries the handle of the slider that moved.
        if (static_cast<PlatWindow>(lParam) == GetDlgItem(window, IDC_LOGO_SLIDER))
            DLG_ShowLogo(static_cast<int32_t>(SendDlgItemMessage(window, IDC_LOGO_SLIDER, TBM_GETPOS, 0, 0)));
        return 1;
    case WM_COMMAND:
        // The high word is the notification code and the low word the control id; only clicks are
        // handled.
        if (HIWORD(wParam) != BN_CLICKED)
            return 0;
        switch (static_cast<int32_t>(LOWORD(wParam))) {
        case IDOK:
            take_logo(window);
            return 1;
        case IDCANCEL:
            // Must come before finish, which builds the texture.
            gLogoIndex = gIndexAtOpen;
            finish(window);
            return 1;
        case IDC_LOGO_IMPORTED:
            box_clicked(window);
            return 1;
        case IDC_LOGO_IMPORT:
            import_picture(window);
            return 1;
        default:
            return 0;
        }
    default:
        return DLG_HandleActivateApp(window, message, wParam, lParam);
    }
}

intptr_t DLG_OpenLogoDialog(PlatWindow owner)
{
    gAppActive = 0;
    return DLG_RunModal(DLG_TemplateFor(kTemplateLogo, kTemplateLogoGerman), owner, DLG_LogoProc);
}

/*
 * Holds the fixed layouts of the start-up, advanced 3-D, graphics, sound, gamma, capture-folder
 * and file-chooser dialogs and finds a layout by its number. A control row gives a kind, an id, a
 * position, a size, a text and, where needed, a flag. The rows sit in one array per dialog and
 * language, and kTemplates joins each array to a number, a title and a dialog size.
 * DLG_FindTemplate walks that table first and then the one from DLG_OptionLayouts, so callers need
 * just a template number. The tables here are constant, so a layout found in them stays valid for
 * the whole run.
 */
#include "dialogs/layouts.h"

#include <array>

#include "dialogs/dialog_manager.h"

namespace {

using K = DialogItemKind;

// Id -1 goes to controls that only carry text. The hint at y 162 starts at x 40, 20 further in
// than the boxes, and is 20 narrower, so both end at 380 and leave a margin of 20 in the 400 wide
// dialog. Cancel ends there too: 260 + 120 = 380.
constexpr ControlTemplate kStartup[] = {
    {K::Static, -1, 20, 16, 360, 20, "CORVANE"},
    {K::Static, -1, 20, 40, 360, 18, "Choose how the game starts."},
    {K::Static, -1, 20, 58, 360, 18, "Untick the first box to start with the defaults."},
    {K::Check, IDC_USE_SETTINGS, 20, 88, 360, 20, "Use settings"},
    {K::Check, IDC_IN_WINDOW, 20, 114, 360, 20, "In window"},
    {K::Check, IDC_COMPATIBILITY, 20, 140, 360, 20, "Compatibility mode"},
    {K::Static, -1, 40, 162, 340, 20, "For 3-D drivers that show faults: fewer effects."},
    {K::Button, IDOK, 120, 200, 130, 28, "Start CORVANE", CTL_DEFAULT},
    {K::Button, IDCANCEL, 260, 200, 120, 28, "Cancel"},
};
// Same ids, places and order as kStartup, so one dialog procedure can serve both; a row added to
// one belongs in the other as well. Umlauts are written as single Latin-1 bytes, whatever encoding
// the source file has. A hex escape ends at the first character that is no hex digit, here the h
// after \xE4.
constexpr ControlTemplate kStartupGerman[] = {
    {K::Static, -1, 20, 16, 360, 20, "CORVANE"},
    {K::Static, -1, 20, 40, 360, 18, "W\xE4hlen Sie, wie das Spiel startet."},
    {K::Static, -1, 20, 58, 360, 18, "Ohne den ersten Haken gelten die Grundwerte."},
    {K::Check, IDC_USE_SETTINGS, 20, 88, 360, 20, "Einstellungen von letztem Mal benutzen"},
    {K::Check, IDC_IN_WINDOW, 20, 114, 360, 20, "In Fenster starten"},
    {K::Check, IDC_COMPATIBILITY, 20, 140, 360, 20, "Kompatibilit\xE4tsmodus"},
    {K::Static, -1, 40, 162, 340, 20, "F\xFCr 3D-Treiber mit Fehlern: weniger Effekte."},
    {K::Button, IDOK, 120, 200, 130, 28, "Start", CTL_DEFAULT},
    {K::Button, IDCANCEL, 260, 200, 120, 28, "Abbruch"},
};

// Two columns of boxes, at x 20 and x 230, with rows 24 apart. The two boxes with CTL_DISABLED
// keep their ids and places but start disabled. The framerate fields are plain edits, so their
// contents are text that the reading code has to turn into numbers. The ids 1064, 1065 and 1067
// come back in kGraphicsExtended for other boxes, which works because an id has to be unique just
// within one dialog.
constexpr ControlTemplate kAdvanced3D[] = {
    {K::Check, IDC_FRAMERATE_OUTPUT, 20, 16, 200, 20, "Framerate output"},
    {K::Check, IDC_D3D_STATISTICS, 20, 40, 200, 20, "Direct 3d Stats."},
    {K::Check, IDC_NORMALS, 20, 64, 200, 20, "Normals vis.", CTL_DISABLED},
    {K::Check, IDC_FAN_OPTIMIZATION, 20, 88, 200, 20, "Fan Optimization"},
    {K::Check, IDC_POLYGON_OPTIMIZER, 230, 16, 200, 20, "Polygon Optimizer"},
    {K::Check, IDC_PERSPECTIVE, 230, 40, 200, 20, "Always Persp. Cor"},
    {K::Check, IDC_CLIPPING, 230, 64, 200, 20, "Clipping Optimization"},
    {K::Check, IDC_SCALE_TO_WINDOW, 230, 88, 200, 20, "Scale to windowsize (extremely slow)", CTL_DISABLED},
    {K::Static, -1, 20, 124, 160, 20, "Minimum framerate:"},
    {K::Edit, IDC_MIN_FRAMERATE, 190, 122, 120, 22, ""},
    {K::Static, -1, 20, 152, 160, 20, "Maximum framerate:"},
    {K::Edit, IDC_MAX_FRAMERATE, 190, 150, 120, 22, ""},
    {K::Button, IDOK, 200, 190, 110, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 320, 190, 110, 28, "Cancel"},
};
// Places and ids match kAdvanced3D row for row, so a change of either belongs in both arrays. Six
// of the eight box texts are the same as the English ones.
constexpr ControlTemplate kAdvanced3DGerman[] = {
    {K::Check, IDC_FRAMERATE_OUTPUT, 20, 16, 200, 20, "Framerate zeigen"},
    {K::Check, IDC_D3D_STATISTICS, 20, 40, 200, 20, "Direct 3d Statistik"},
    {K::Check, IDC_NORMALS, 20, 64, 200, 20, "Normals vis.", CTL_DISABLED},
    {K::Check, IDC_FAN_OPTIMIZATION, 20, 88, 200, 20, "Fan Optimization"},
    {K::Check, IDC_POLYGON_OPTIMIZER, 230, 16, 200, 20, "Polygon Optimizer"},
    {K::Check, IDC_PERSPECTIVE, 230, 40, 200, 20, "Always Persp. Cor"},
    {K::Check, IDC_CLIPPING, 230, 64, 200, 20, "Clipping Optimization"},
    {K::Check, IDC_SCALE_TO_WINDOW, 230, 88, 200, 20, "Scale to windowsize (extremely slow)", CTL_DISABLED},
    {K::Static, -1, 20, 124, 160, 20, "Minimal Framerate"},
    {K::Edit, IDC_MIN_FRAMERATE, 190, 122, 120, 22, ""},
    {K::Static, -1, 20, 152, 160, 20, "Maximal Framerate"},
    {K::Edit, IDC_MAX_FRAMERATE, 190, 150, 120, 22, ""},
    {K::Button, IDOK, 200, 190, 110, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 320, 190, 110, 28, "Abbruch"},
};

// Each drop-down is 22 high and starts 2 above its 20 high label, so both end on one line: 14 + 22
// = 16 + 20 = 36. OK and Cancel have ids of their own, 1102 and 1103, instead of IDOK and
// IDCANCEL, so the procedure has to test for those. Code shared with kGraphicsExtended must not
// count on the overlay button, the transparency list or the extra boxes being present.
constexpr ControlTemplate kGraphics[] = {
    {K::Static, -1, 20, 16, 170, 20, "Display device:"},
    {K::DropDown, IDC_DISPLAY_DEVICE, 200, 14, 300, 22, ""},
    {K::Static, -1, 20, 44, 170, 20, "3-D device:"},
    {K::DropDown, IDC_3D_DEVICE, 200, 42, 300, 22, ""},
    {K::Static, -1, 20, 72, 170, 20, "Textures:"},
    {K::DropDown, IDC_TEXTURE_FORMAT, 200, 70, 300, 22, ""},
    {K::Static, -1, 20, 100, 170, 20, "Transparent textures:"},
    {K::DropDown, IDC_TEXTURE2_FORMAT, 200, 98, 300, 22, ""},
    {K::Static, -1, 20, 128, 170, 20, "Resolution:"},
    {K::DropDown, IDC_RESOLUTION, 200, 126, 300, 22, ""},
    {K::Radio, IDC_RADIO_WINDOW, 20, 160, 140, 20, "Window"},
    {K::Radio, IDC_RADIO_FULLSCREEN, 170, 160, 140, 20, "Fullscreen"},
    {K::Check, IDC_AUTOMATIC_QUALITY, 20, 188, 160, 20, "Automatic Quality"},
    {K::Check, IDC_MULTI_TEXTURING, 190, 188, 160, 20, "Multi-Texturing"},
    {K::Check, IDC_MOTION_BLUR, 360, 188, 140, 20, "Motion-Blur"},
    {K::Button, IDC_GAMMA_CONTROL, 20, 224, 120, 28, "Gamma Control"},
    {K::Button, IDC_GRAPHICS_RESET, 146, 224, 140, 28, "Reset to default"},
    {K::Button, IDC_GRAPHICS_OK, 300, 224, 96, 28, "OK", CTL_DEFAULT},
    {K::Button, IDC_GRAPHICS_CANCEL, 404, 224, 96, 28, "Cancel"},
};
// Has the ids and places of kGraphics, so German texts must fit the English widths. The box
// IDC_AUTOMATIC_QUALITY is labelled AQC here.
constexpr ControlTemplate kGraphicsGerman[] = {
    {K::Static, -1, 20, 16, 170, 20, "Grafikkarte:"},
    {K::DropDown, IDC_DISPLAY_DEVICE, 200, 14, 300, 22, ""},
    {K::Static, -1, 20, 44, 170, 20, "3D-Treiber:"},
    {K::DropDown, IDC_3D_DEVICE, 200, 42, 300, 22, ""},
    {K::Static, -1, 20, 72, 170, 20, "Texturen:"},
    {K::DropDown, IDC_TEXTURE_FORMAT, 200, 70, 300, 22, ""},
    {K::Static, -1, 20, 100, 170, 20, "Transparente Texturen:"},
    {K::DropDown, IDC_TEXTURE2_FORMAT, 200, 98, 300, 22, ""},
    {K::Static, -1, 20, 128, 170, 20, "Aufl\xF6sung:"},
    {K::DropDown, IDC_RESOLUTION, 200, 126, 300, 22, ""},
    {K::Radio, IDC_RADIO_WINDOW, 20, 160, 140, 20, "Fenster"},
    {K::Radio, IDC_RADIO_FULLSCREEN, 170, 160, 140, 20, "Vollbild"},
    {K::Check, IDC_AUTOMATIC_QUALITY, 20, 188, 160, 20, "AQC"},
    {K::Check, IDC_MULTI_TEXTURING, 190, 188, 160, 20, "Multi-Texturing"},
    {K::Check, IDC_MOTION_BLUR, 360, 188, 140, 20, "Motion-Blur"},
    {K::Button, IDC_GAMMA_CONTROL, 20, 224, 120, 28, "Gamma-Regelung"},
    {K::Button, IDC_GRAPHICS_RESET, 146, 224, 140, 28, "Grundwerte"},
    {K::Button, IDC_GRAPHICS_OK, 300, 224, 96, 28, "OK", CTL_DEFAULT},
    {K::Button, IDC_GRAPHICS_CANCEL, 404, 224, 96, 28, "Abbrechen"},
};
// Begins with the rows of kGraphics at the same places, then adds the overlay button and the
// settings from y 216 down. The bottom buttons move down by 132, from 224 to 356, and the dialog
// grows by the same 132, from 264 to 396, so the space under them stays 12. The z-buffer box is
// hidden but still has its row and id, which is why the place at x 20, y 264 looks empty. From y
// 216 on, the third column reaches 360 + 160 = 520, the full dialog width, so those boxes cannot
// grow.
constexpr ControlTemplate kGraphicsExtended[] = {
    {K::Static, -1, 20, 16, 170, 20, "Display device:"},
    {K::DropDown, IDC_DISPLAY_DEVICE, 200, 14, 300, 22, ""},
    {K::Static, -1, 20, 44, 170, 20, "3-D device:"},
    {K::DropDown, IDC_3D_DEVICE, 200, 42, 300, 22, ""},
    {K::Static, -1, 20, 72, 170, 20, "Textures:"},
    {K::DropDown, IDC_TEXTURE_FORMAT, 200, 70, 300, 22, ""},
    {K::Static, -1, 20, 100, 170, 20, "Transparent textures:"},
    {K::DropDown, IDC_TEXTURE2_FORMAT, 200, 98, 300, 22, ""},
    {K::Static, -1, 20, 128, 170, 20, "Resolution:"},
    {K::DropDown, IDC_RESOLUTION, 200, 126, 300, 22, ""},
    {K::Radio, IDC_RADIO_WINDOW, 20, 160, 140, 20, "Window"},
    {K::Radio, IDC_RADIO_FULLSCREEN, 170, 160, 140, 20, "Fullscreen"},
    {K::Radio, IDC_RADIO_OVERLAY, 320, 160, 140, 20, "Overlay"},
    {K::Check, IDC_AUTOMATIC_QUALITY, 20, 188, 160, 20, "Automatic Quality"},
    {K::Check, IDC_MULTI_TEXTURING, 190, 188, 160, 20, "Multi-Texturing"},
    {K::Check, IDC_MOTION_BLUR, 360, 188, 140, 20, "Motion-Blur"},
    {K::Check, IDC_ANTIALIASING, 20, 216, 160, 20, "Antialiasing"},
    {K::Check, IDC_FILTERING, 190, 216, 160, 20, "Filtering"},
    {K::Check, IDC_GOURAUD, 360, 216, 160, 20, "Goraud shading"},
    {K::Check, IDC_STARS_DUST, 20, 240, 160, 20, "Stars / Dust"},
    {K::Check, IDC_PERSP_CORRECT, 190, 240, 160, 20, "Persp. Correct"},
    {K::Check, IDC_DITHERING, 360, 240, 160, 20, "Dithering"},
    {K::Check, IDC_ZBUFFER, 20, 264, 160, 20, "ZBuffer", CTL_HIDDEN},
    {K::Check, IDC_SPECULAR, 190, 264, 160, 20, "Specular effects"},
    {K::Check, IDC_SUN_LENSFLARES, 360, 264, 160, 20, "Sun Lensflares"},
    {K::Check, IDC_HW_LENSFLARES, 20, 288, 160, 20, "HW Lensflares"},
    {K::Check, IDC_MODULATE_ALPHA, 190, 288, 200, 20, "Modulate Texture Alpha"},
    {K::Static, -1, 20, 318, 170, 20, "Transparency:"},
    {K::DropDown, IDC_TRANSPARENCY, 200, 316, 200, 22, ""},
    {K::Button, IDC_ADVANCED, 410, 314, 90, 28, "Advanced"},
    {K::Button, IDC_GAMMA_CONTROL, 20, 356, 120, 28, "Gamma Control"},
    {K::Button, IDC_GRAPHICS_RESET, 146, 356, 140, 28, "Reset to default"},
    {K::Button, IDC_GRAPHICS_OK, 300, 356, 96, 28, "OK", CTL_DEFAULT},
    {K::Button, IDC_GRAPHICS_CANCEL, 404, 356, 96, 28, "Cancel"},
};

// Each slider lies inside a group frame. The frames repeat every 54 (8, 62, 116) and a slider
// starts 18 below the top of its frame, so the first spans y 26 to 48 in a frame that ends at 56.
// In these rows only the numbers tie a slider to its frame: moving one means moving the other.
constexpr ControlTemplate kSoundOptions[] = {
    {K::Group, -1, 12, 8, 396, 48, "Music Volume"},
    {K::Slider, IDC_MUSIC_VOLUME, 24, 26, 372, 22, ""},
    {K::Group, -1, 12, 62, 396, 48, "Sound Volume"},
    {K::Slider, IDC_EFFECTS_VOLUME, 24, 80, 372, 22, ""},
    {K::Group, -1, 12, 116, 396, 48, "Voice"},
    {K::Slider, IDC_VOICE_VOLUME, 24, 134, 372, 22, ""},
    {K::Check, IDC_VERBOSE_SHIPCOMPUTER, 20, 172, 380, 20, "Verbose Shipcomputer"},
    {K::Button, IDC_SOUND_ADVANCED, 20, 204, 120, 28, "Advanced"},
    {K::Button, IDOK, 208, 204, 96, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 312, 204, 96, 28, "Cancel"},
};
// The only change of place against kSoundOptions is the width of the advanced button, 180 instead
// of 120 for its longer text. It ends at 20 + 180 = 200, which leaves 8 before OK at 208, so a
// still longer text would need OK to move.
constexpr ControlTemplate kSoundOptionsGerman[] = {
    {K::Group, -1, 12, 8, 396, 48, "Musiklautst\xE4rke"},
    {K::Slider, IDC_MUSIC_VOLUME, 24, 26, 372, 22, ""},
    {K::Group, -1, 12, 62, 396, 48, "Soundlautst\xE4rke"},
    {K::Slider, IDC_EFFECTS_VOLUME, 24, 80, 372, 22, ""},
    {K::Group, -1, 12, 116, 396, 48, "Sprachausgabe"},
    {K::Slider, IDC_VOICE_VOLUME, 24, 134, 372, 22, ""},
    {K::Check, IDC_VERBOSE_SHIPCOMPUTER, 20, 172, 380, 20, "Schiffscomputer gibt erweiterte Informationen"},
    {K::Button, IDC_SOUND_ADVANCED, 20, 204, 180, 28, "Erweiterte Einstellungen"},
    {K::Button, IDOK, 208, 204, 96, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 312, 204, 96, 28, "Abbrechen"},
};

// The frame at y 134 is 56 high and encloses the music box and the two radio buttons at y 156; the
// bottom buttons start 14 below it, at 204. As in the graphics dialog, OK and Cancel have their
// own ids, here 1104 and 1105. The label of the sound count ends at 230 + 180 = 410, 10 before its
// edit field.
constexpr ControlTemplate kSoundDevice[] = {
    {K::Static, -1, 20, 16, 140, 20, "Sound driver:"},
    {K::DropDown, IDC_SOUND_DRIVER, 170, 14, 300, 22, ""},
    {K::Static, -1, 20, 44, 140, 20, "Output format:"},
    {K::DropDown, IDC_OUTPUT_FORMAT, 170, 42, 300, 22, ""},
    {K::Static, -1, 20, 72, 140, 20, "Speakers:"},
    {K::DropDown, IDC_SPEAKERS, 170, 70, 300, 22, ""},
    {K::Check, IDC_3D_SOUND, 20, 104, 200, 20, "3D Soundeffects"},
    {K::Static, -1, 230, 104, 180, 20, "Max number of positional sounds"},
    {K::Edit, IDC_3D_SOUND_COUNT, 420, 102, 50, 22, ""},
    {K::Group, -1, 12, 134, 466, 56, "Music"},
    {K::Check, IDC_MUSIC, 20, 156, 120, 20, "Music"},
    {K::Radio, IDC_CD_MUSIC, 170, 156, 140, 20, "CD Music"},
    {K::Radio, IDC_MIDI_MUSIC, 320, 156, 140, 20, "Midi Music"},
    {K::Button, IDC_SOUND_DEVICE_OK, 270, 204, 96, 28, "OK", CTL_DEFAULT},
    {K::Button, IDC_SOUND_DEVICE_CANCEL, 374, 204, 96, 28, "Cancel"},
};
// Has four rows fewer than kSoundDevice: the music frame, its box and its two radio buttons. Code
// that works with both layouts must therefore expect no control under IDC_MUSIC, IDC_CD_MUSIC and
// IDC_MIDI_MUSIC. The buttons move up by 60, from 204 to 144, and the height in kTemplates shrinks
// by the same 60, from 244 to 184.
constexpr ControlTemplate kSoundDeviceGerman[] = {
    {K::Static, -1, 20, 16, 140, 20, "Soundtreiber:"},
    {K::DropDown, IDC_SOUND_DRIVER, 170, 14, 300, 22, ""},
    {K::Static, -1, 20, 44, 140, 20, "Ausgabeformat:"},
    {K::DropDown, IDC_OUTPUT_FORMAT, 170, 42, 300, 22, ""},
    {K::Static, -1, 20, 72, 140, 20, "Lautsprecher:"},
    {K::DropDown, IDC_SPEAKERS, 170, 70, 300, 22, ""},
    {K::Check, IDC_3D_SOUND, 20, 104, 200, 20, "3D-Soundeffekte"},
    {K::Static, -1, 230, 104, 180, 20, "Max. 3D Sounds"},
    {K::Edit, IDC_3D_SOUND_COUNT, 420, 102, 50, 22, ""},
    {K::Button, IDC_SOUND_DEVICE_OK, 270, 144, 96, 28, "OK", CTL_DEFAULT},
    {K::Button, IDC_SOUND_DEVICE_CANCEL, 374, 144, 96, 28, "Abbrechen"},
};

// The four buttons stand 6 apart and end level with the sliders at 390: 20 + 90 = 110, next at
// 116; 116 + 130 = 246, next at 252; 252 + 66 = 318, next at 324; 324 + 66 = 390. A wider button
// has to take its space from another.
constexpr ControlTemplate kGamma[] = {
    {K::Static, -1, 20, 20, 60, 20, "Red"},
    {K::Slider, IDC_GAMMA_RED, 90, 18, 300, 22, ""},
    {K::Static, -1, 20, 50, 60, 20, "Green"},
    {K::Slider, IDC_GAMMA_GREEN, 90, 48, 300, 22, ""},
    {K::Static, -1, 20, 80, 60, 20, "Blue"},
    {K::Slider, IDC_GAMMA_BLUE, 90, 78, 300, 22, ""},
    {K::Check, IDC_LINK_SLIDERS, 20, 112, 200, 20, "Link Sliders"},
    {K::Button, IDC_GAMMA_RESET, 20, 150, 90, 28, "Reset"},
    {K::Button, IDC_GAMMA_DEFAULT, 116, 150, 130, 28, "Reset to Default"},
    {K::Button, IDOK, 252, 150, 66, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 324, 150, 66, 28, "Cancel"},
};
// The reset text is split into two literals because a hex escape takes in all hex digits that
// follow: in one piece, the c after \xFC would count as a third digit and the value would no
// longer fit a char. Adjacent literals are joined only after their escapes are read. The button
// widths are shared out anew as 110, 90, 66 and 86, still 6 apart and still ending at 304 + 86 =
// 390.
constexpr ControlTemplate kGammaGerman[] = {
    {K::Static, -1, 20, 20, 60, 20, "Rot"},
    {K::Slider, IDC_GAMMA_RED, 90, 18, 300, 22, ""},
    {K::Static, -1, 20, 50, 60, 20, "Gr\xFCn"},
    {K::Slider, IDC_GAMMA_GREEN, 90, 48, 300, 22, ""},
    {K::Static, -1, 20, 80, 60, 20, "Blau"},
    {K::Slider, IDC_GAMMA_BLUE, 90, 78, 300, 22, ""},
    {K::Check, IDC_LINK_SLIDERS, 20, 112, 200, 20, "Regler verbinden"},
    {K::Button, IDC_GAMMA_RESET, 20, 150, 110, 28,
        "Zur\xFC"
        "ck setzen"},
    {K::Button, IDC_GAMMA_DEFAULT, 136, 150, 90, 28, "Default"},
    {K::Button, IDOK, 232, 150, 66, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 304, 150, 86, 28, "Abbrechen"},
};

// The folder is typed into a plain edit field, as there is no button to browse for one. The field
// and Cancel both end at 400: 140 + 260 and 304 + 96.
constexpr ControlTemplate kCaptureFolder[] = {
    {K::Static, -1, 20, 20, 120, 20, "Capture-Folder:"},
    {K::Edit, IDC_CAPTURE_FOLDER, 140, 18, 260, 22, ""},
    {K::Button, IDOK, 200, 56, 96, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 304, 56, 96, 28, "Cancel"},
};
// Differs from kCaptureFolder only in the label and the Cancel text; keep the numbers equal.
constexpr ControlTemplate kCaptureFolderGerman[] = {
    {K::Static, -1, 20, 20, 120, 20, "Capture-Ordner:"},
    {K::Edit, IDC_CAPTURE_FOLDER, 140, 18, 260, 22, ""},
    {K::Button, IDOK, 200, 56, 96, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 304, 56, 96, 28, "Abbrechen"},
};

// Offers two ways to name a file, typing a path or picking from the drop-down, both from x 100 and
// 340 wide. What a pick does to the path field is up to the dialog procedure.
constexpr ControlTemplate kFileChooser[] = {
    {K::Static, -1, 20, 20, 80, 20, "File:"},
    {K::Edit, IDC_FILE_PATH, 100, 18, 340, 22, ""},
    {K::Static, -1, 20, 50, 80, 20, "Files here:"},
    {K::DropDown, IDC_FILE_LIST, 100, 48, 340, 22, ""},
    {K::Button, IDOK, 240, 90, 96, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 344, 90, 96, 28, "Cancel"},
};
// Ids and places are those of kFileChooser; the two labels and the Cancel text are translated.
constexpr ControlTemplate kFileChooserGerman[] = {
    {K::Static, -1, 20, 20, 80, 20, "Datei:"},
    {K::Edit, IDC_FILE_PATH, 100, 18, 340, 22, ""},
    {K::Static, -1, 20, 50, 80, 20, "Dateien hier:"},
    {K::DropDown, IDC_FILE_LIST, 100, 48, 340, 22, ""},
    {K::Button, IDOK, 240, 90, 96, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 344, 90, 96, 28, "Abbrechen"},
};

// An array missing here cannot be found by number. The size must cover the controls: the start-up
// buttons end at 200 + 28 = 228 of 244. Numbers must be unique, as the search stops at the first
// match. A German number has no fixed distance from the English one (106 and 136, 130 and 141, 164
// and 163), so each pair has to be spelled out.
const DialogTemplate kTemplates[] = {
    {kTemplateStartup, "CORVANE", 400, 244, kStartup},
    {kTemplateStartupGerman, "CORVANE", 400, 244, kStartupGerman},
    {kTemplateAdvanced3D, "Advanced 3D", 450, 234, kAdvanced3D},
    {kTemplateAdvanced3DGerman, "Erweitert 3D", 450, 234, kAdvanced3DGerman},
    {kTemplateGraphics, "Graphics", 520, 264, kGraphics},
    {kTemplateGraphicsGerman, "Grafik", 520, 264, kGraphicsGerman},
    {kTemplateGraphicsExtended, "Graphics", 520, 396, kGraphicsExtended},
    {kTemplateSoundOptions, "Sound", 420, 244, kSoundOptions},
    {kTemplateSoundOptionsGerman, "Sound", 420, 244, kSoundOptionsGerman},
    {kTemplateSoundDevice, "Sound Device", 490, 244, kSoundDevice},
    {kTemplateSoundDeviceGerman, "Soundger\xE4t", 490, 184, kSoundDeviceGerman},
    {kTemplateGamma, "Gamma Control", 410, 194, kGamma},
    {kTemplateGammaGerman, "Gamma-Regelung", 410, 194, kGammaGerman},
    {kTemplateCaptureFolder, "Capture Folder", 420, 100, kCaptureFolder},
    {kTemplateCaptureFolderGerman, "Capture-Ordner", 420, 100, kCaptureFolderGerman},
    {kTemplateFileChooser, "", 460, 134, kFileChooser},
    {kTemplateFileChooserGerman, "", 460, 134, kFileChooserGerman},
};

} // namespace

// Returns a pointer into a table, not a copy, so the caller must not free it. The search knows
// nothing of languages: the English number gives the English layout, and the choice has to be made
// before the call.
const DialogTemplate* DLG_FindTemplate(int32_t number)
{
    // The loop variable has to be a reference: &t is then the address of the table entry. With a
    // copy it would point to a local that is gone after the return.
    for (const DialogTemplate& t : kTemplates)
        if (t.number == number)
            return &t;
    // Reached only by numbers the first table lacks, such as 147 for the logo dialog. The span is
    // returned by value but merely refers to its entries, so the address outlives the loop for as
    // long as that table exists.
    for (const DialogTemplate& t : DLG_OptionLayouts())
        if (t.number == number)
            return &t;
    // An unknown number is reported by null alone, so the caller has to test for it.
    return nullptr;
}

// The layouts of the in-game option dialogs: controls and its key-capture prompt, controller, logo and
// the options menu, English and German.

#include <array>

#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"

namespace {

using K = DialogItemKind;

// Each action row yields four controls. The two columns hold 2 x 11 = 22 rows; a 23rd would start
// a third column at x = 8 + 2 * 314 = 636, at the edge of the 638 wide dialog and without
// headings.
constexpr size_t kRows = std::size(kActionRows);
// Eleven rows end at 40 + 10 * 24 + 22 = 302, just above the note at 312; a twelfth would run into
// it.
constexpr size_t kRowsPerColumn = 11;
constexpr int16_t kRowHeight = 24;
constexpr int16_t kFirstRowY = 40;
// A column's last name ends at 8 + 252 + 58 = 318, so the next column can start at 8 + 314 = 322.
// The second column then ends at 632, inside the dialog's 638.
constexpr int16_t kColumnWidth = 314;
// The names start 60 apart (132, 192, 252), so a width of 58 leaves a gap of 2 between them.
constexpr int16_t kNameWidth = 58;

// Two columns of rows: the action's button, then its mouse, keyboard and joystick names.
template<bool German> constexpr auto make_controls()
{
    // Four controls for each row, six headings (three for each column), then the note and the two
    // buttons. The size has to match what is appended below: one control too many would not
    // compile, as the array is built in a constant expression, and one too few would leave an
    // empty entry at the end.
    std::array<ControlTemplate, kRows * 4 + 6 + 3> controls {};
    size_t n = 0;
    for (int16_t column = 0; column < 2; ++column) {
        const auto x = static_cast<int16_t>(8 + column * kColumnWidth);
        // The id -1 is shared by all the fixed labels, so a label that code must find or change
        // needs an id of its own.
        controls[n++]
            = {K::Static, -1, static_cast<int16_t>(x + 132), 16, kNameWidth, 20, German ? "Maus" : "Mouse"};
        controls[n++] = {K::Static, -1, static_cast<int16_t>(x + 192), 16, kNameWidth, 20,
            German ? "Tastatur" : "Keyboard"};
        controls[n++] = {K::Static, -1, static_cast<int16_t>(x + 252), 16, kNameWidth, 20, "Joystick"};
    }
    for (size_t i = 0; i < kRows; ++i) {
        const ActionRow& row = kActionRows[i];
        // Rows fill the first column from top to bottom, then the second: row 13 has 13 / 11 = 1
        // and 13 % 11 = 2, so it lies at x = 322, y = 40 + 2 * 24 = 88.
        const auto x = static_cast<int16_t>(8 + (i / kRowsPerColumn) * kColumnWidth);
        const auto y = static_cast<int16_t>(kFirstRowY + (i % kRowsPerColumn) * kRowHeight);
        controls[n++] = {K::Button, row.button, x, y, 126, 22, German ? row.german : row.english};
        // The three name fields start as a single space but carry the ids from the action's row,
        // so their text can be set while the dialog runs. They sit 2 lower than the 22 high button
        // and are 20 high, which makes both end at the same line.
        controls[n++] = {K::Static, row.mouse, static_cast<int16_t>(x + 132), static_cast<int16_t>(y + 2),
            kNameWidth, 20, " "};
        controls[n++] = {K::Static, row.keyboard, static_cast<int16_t>(x + 192), static_cast<int16_t>(y + 2),
            kNameWidth, 20, " "};
        controls[n++] = {K::Static, row.joystick, static_cast<int16_t>(x + 252), static_cast<int16_t>(y + 2),
            kNameWidth, 20, " "};
    }
    controls[n++] = {K::Static, -1, 8, 312, 620, 20,
        German ? "Nur die Sondertasten lassen sich hier neu belegen; die anderen Tasten bleiben."
               : "Only the special keys can be remapped here; the other keys stay as they are."};
    // The buttons use ids of their own and not IDOK and IDCANCEL, so a procedure for this layout
    // has to handle these two numbers.
    controls[n++] = {K::Button, IDC_CONTROLS_OK, 404, 340, 110, 28, "OK", CTL_DEFAULT};
    controls[n++] = {K::Button, IDC_CONTROLS_CANCEL, 520, 340, 110, 28, German ? "Abbrechen" : "Cancel"};
    return controls;
}

// Both languages come from one function, so their ids, positions and order cannot drift apart;
// only the texts depend on the language.
constexpr auto kControls = make_controls<false>();
constexpr auto kControlsGerman = make_controls<true>();

// Each entry gives kind, id, x, y, width, height and text, with optional style flags last. This
// prompt is a lone text without a button, so the layout itself offers nothing to click.
constexpr ControlTemplate kKeyCapture[] = {
    {K::Static, -1, 20, 20, 340, 20, "Press the key or button you want to associate!"},
};
// The text is cut after \xFC and \xF6 because a hex escape takes in every hex digit that follows:
// the "c" of the next piece would otherwise become part of the number. The compiler joins the
// pieces again.
constexpr ControlTemplate kKeyCaptureGerman[] = {
    {K::Static, -1, 20, 20, 340, 20,
        "Dr\xFC"
        "cken Sie die Taste  die Sie zuweisen m\xF6"
        "chten."},
};

// The groups are 20 high and end at 130, above the first check at 134, so they serve as headings
// and do not enclose the checks. Checks follow every 24; the sixth ends at 274, and a seventh
// would end at 298 and overlap the buttons at 290.
constexpr ControlTemplate kController[] = {
    {K::Static, -1, 20, 16, 120, 20, "Joystick:"},
    {K::DropDown, IDC_JOYSTICK, 150, 14, 300, 22, "", CTL_SORT},
    {K::Static, -1, 20, 46, 120, 20, "Force feedback:"},
    {K::DropDown, IDC_FF_STRENGTH, 150, 44, 300, 22, "", CTL_SORT},
    {K::Static, -1, 20, 76, 120, 20, "Deadzone:"},
    {K::Slider, IDC_DEAD_ZONE, 150, 74, 240, 22, ""},
    {K::Static, IDC_DEAD_ZONE_TEXT, 400, 76, 50, 20, ""},
    {K::Group, -1, 20, 110, 220, 20, "Joystick"},
    {K::Check, IDC_JOY_SWAP_RUDDER, 20, 134, 220, 20, "Swap rudder / steering "},
    {K::Check, IDC_JOY_INVERT_TILT, 20, 158, 220, 20, "Invert tilt control"},
    {K::Check, IDC_JOY_INVERT_RUDDER, 20, 182, 220, 20, "Invert rudder control"},
    {K::Check, IDC_USE_THROTTLE, 20, 206, 220, 20, "Use throttle"},
    {K::Check, IDC_USE_RUDDER, 20, 230, 220, 20, "Use rudder"},
    {K::Check, IDC_USE_POV, 20, 254, 220, 20, "Use POV hat to look around"},
    {K::Group, -1, 250, 110, 220, 20, "Mouse"},
    {K::Check, IDC_MOUSE_SWAP_RUDDER, 250, 134, 220, 20, "Swap rudder / steering"},
    {K::Check, IDC_MOUSE_INVERT_TILT, 250, 158, 220, 20, "Invert tilt control"},
    {K::Button, IDOK, 230, 290, 110, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 350, 290, 110, 28, "Cancel"},
};
// Repeats the ids and rectangles of the English layout in the same order, with just the texts
// changed. A control added or moved in one has to be changed by hand in the other. The \xF6 needs
// no cut here, as "h" is no hex digit.
constexpr ControlTemplate kControllerGerman[] = {
    {K::Static, -1, 20, 16, 120, 20, "Joystick:"},
    {K::DropDown, IDC_JOYSTICK, 150, 14, 300, 22, "", CTL_SORT},
    {K::Static, -1, 20, 46, 120, 20, "Force Feedback:"},
    {K::DropDown, IDC_FF_STRENGTH, 150, 44, 300, 22, "", CTL_SORT},
    {K::Static, -1, 20, 76, 120, 20, "Totzone:"},
    {K::Slider, IDC_DEAD_ZONE, 150, 74, 240, 22, ""},
    {K::Static, IDC_DEAD_ZONE_TEXT, 400, 76, 50, 20, ""},
    {K::Group, -1, 20, 110, 220, 20, "Joystick"},
    {K::Check, IDC_JOY_SWAP_RUDDER, 20, 134, 220, 20, "Ruder mit Steuer vertauschen"},
    {K::Check, IDC_JOY_INVERT_TILT, 20, 158, 220, 20, "H\xF6henruder invertieren"},
    {K::Check, IDC_JOY_INVERT_RUDDER, 20, 182, 220, 20, "Seitenruder invertieren"},
    {K::Check, IDC_USE_THROTTLE, 20, 206, 220, 20, "Geschwindigkeitsregler benutzen"},
    {K::Check, IDC_USE_RUDDER, 20, 230, 220, 20, "Ruder benutzen"},
    {K::Check, IDC_USE_POV, 20, 254, 220, 20, "POV Rundblick benutzen"},
    {K::Group, -1, 250, 110, 220, 20, "Maus"},
    {K::Check, IDC_MOUSE_SWAP_RUDDER, 250, 134, 220, 20, "Ruder mit Steuer vertauschen"},
    {K::Check, IDC_MOUSE_INVERT_TILT, 250, 158, 220, 20, "H\xF6henruder invertieren"},
    {K::Button, IDOK, 230, 290, 110, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 350, 290, 110, 28, "Abbrechen"},
};

// The preview is 128 x 128, the size of the logo picture, so one picture pixel takes one unit of
// the layout.
constexpr ControlTemplate kLogo[] = {
    {K::Picture, IDC_LOGO_PREVIEW, 20, 16, 128, 128, ""},
    {K::Static, -1, 170, 16, 200, 20, "Logo:"},
    {K::Slider, IDC_LOGO_SLIDER, 170, 40, 200, 22, ""},
    {K::Check, IDC_LOGO_IMPORTED, 170, 80, 200, 20, "Imported image"},
    {K::Button, IDC_LOGO_IMPORT, 170, 108, 150, 26, "Import picture"},
    {K::Button, IDOK, 150, 160, 110, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 270, 160, 110, 28, "Cancel"},
};
// Same ids and rectangles as the English logo layout; keep the two in step.
constexpr ControlTemplate kLogoGerman[] = {
    {K::Picture, IDC_LOGO_PREVIEW, 20, 16, 128, 128, ""},
    {K::Static, -1, 170, 16, 200, 20, "Logo:"},
    {K::Slider, IDC_LOGO_SLIDER, 170, 40, 200, 22, ""},
    {K::Check, IDC_LOGO_IMPORTED, 170, 80, 200, 20, "Importiertes Bild "},
    {K::Button, IDC_LOGO_IMPORT, 170, 108, 150, 26, "Bild importieren"},
    {K::Button, IDOK, 150, 160, 110, 28, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 270, 160, 110, 28, "Abbruch"},
};

// The options menu: one column of buttons.
constexpr ControlTemplate kOptionsMenu[] = {
    {K::Button, IDC_MENU_CONTINUE, 20, 16, 260, 28, "Continue game", CTL_DEFAULT},
    {K::Button, IDC_MENU_CONTROLLER, 20, 52, 260, 28, "Controller adjustment"},
    {K::Button, IDC_MENU_KEYS, 20, 84, 260, 28, "Key / button mapping"},
    {K::Button, IDC_MENU_LOGO, 20, 116, 260, 28, "Select my logo"},
    {K::Button, IDC_MENU_SOUND, 20, 148, 260, 28, "Sound settings"},
    {K::Button, IDC_MENU_GRAPHICS, 20, 180, 260, 28, "Graphic device / 3d card"},
    {K::Button, IDC_MENU_CAPTURE_FOLDER, 20, 212, 260, 28, "Choose Capture-Folder"},
    {K::Button, IDC_MENU_LOAD, 20, 252, 260, 28, "Load game"},
    {K::Button, IDC_MENU_END_GAME, 20, 284, 260, 28, "End game to mainmenu"},
    {K::Button, IDC_MENU_QUIT, 20, 316, 260, 28, "Quit game"},
};
// Same ids and rectangles as the English menu, which lets one procedure serve both. Only "Zur\xFC"
// needs the cut before "ck"; the other escapes are followed by a letter that is no hex digit or by
// the end of the text.
constexpr ControlTemplate kOptionsMenuGerman[] = {
    {K::Button, IDC_MENU_CONTINUE, 20, 16, 260, 28,
        "Zur\xFC"
        "ck ins Spiel",
        CTL_DEFAULT},
    {K::Button, IDC_MENU_CONTROLLER, 20, 52, 260, 28, "Eingabeger\xE4te"},
    {K::Button, IDC_MENU_KEYS, 20, 84, 260, 28, "Eingabebelegung"},
    {K::Button, IDC_MENU_LOGO, 20, 116, 260, 28, "Logo ausw\xE4hlen"},
    {K::Button, IDC_MENU_SOUND, 20, 148, 260, 28, "Soundeinstellungen"},
    {K::Button, IDC_MENU_GRAPHICS, 20, 180, 260, 28, "Grafikkarte / 3d Karte"},
    {K::Button, IDC_MENU_CAPTURE_FOLDER, 20, 212, 260, 28, "Screenshot Verz. w\xE4hlen"},
    {K::Button, IDC_MENU_LOAD, 20, 252, 260, 28, "Spielstand laden"},
    {K::Button, IDC_MENU_END_GAME, 20, 284, 260, 28, "Spiel verlassen zum Men\xFC"},
    {K::Button, IDC_MENU_QUIT, 20, 316, 260, 28, "Programm beenden"},
};

// Each entry gives the template number, the title, the width and height, and the controls. A
// dialog has two entries, English and German, since DLG_TemplateFor picks between two numbers. The
// size is not derived from the controls: moving one further out means enlarging it here, in both
// entries.
const DialogTemplate kOptionTemplates[] = {
    {kTemplateControls, "Key / button mapping", 638, 380, kControls},
    {kTemplateControlsGerman, "Eingabebelegung", 638, 380, kControlsGerman},
    {kTemplateKeyCapture, "Press the key or button you want to associate!", 380, 60, kKeyCapture},
    {kTemplateKeyCaptureGerman,
        "Dr\xFC"
        "cken Sie die Taste  die Sie zuweisen m\xF6"
        "chten.",
        380, 60, kKeyCaptureGerman},
    {kTemplateController, "Controler adjustment", 480, 330, kController},
    {kTemplateControllerGerman, "Eingabeger\xE4te", 480, 330, kControllerGerman},
    {kTemplateLogo, "Personal logo", 400, 200, kLogo},
    {kTemplateLogoGerman, "Pers\xF6nliches Logo", 400, 200, kLogoGerman},
    {kTemplateOptionsMenu, "CORVANE", 300, 360, kOptionsMenu},
    {kTemplateOptionsMenuGerman, "CORVANE", 300, 360, kOptionsMenuGerman},
};

} // namespace

// Answers a view of the static table, not a copy, so it stays valid while the program runs and the
// caller has nothing to free.
std::span<const DialogTemplate> DLG_OptionLayouts()
{
    return kOptionTemplates;
}

/*
 * Gives the numbers that tie the dialog layouts to the code that runs them. A template number
 * selects a layout through DLG_FindTemplate; the control ids then let a dialog procedure reach its
 * buttons, lists and fields. Template numbers must differ across the dialogs, while a control id
 * has to be unique only inside its own dialog, and several values do return in others. The rows of
 * the controls dialog come from a table, kActionRows, instead of single constants.
 */
#pragma once
// Template numbers of the dialogs and their control ids. The layouts (layouts.cpp) are ours, one per
// dialog and language, in the 640x480 design space.

#include <cstdint>
#include <span>

// Declaring the type is enough to name it in the span below; code that walks the span needs the
// full definition.
struct DialogTemplate;

// The layouts of the in-game option dialogs (option_layouts.cpp), which DLG_FindTemplate also searches.
std::span<const DialogTemplate> DLG_OptionLayouts();

constexpr int32_t kTemplateStartup = 106;
// The German layouts have numbers of their own, so picking a language means picking one of two
// constants, as the logo dialog does with DLG_TemplateFor.
constexpr int32_t kTemplateStartupGerman = 136;
constexpr int32_t kTemplateAdvanced3D = 130;
constexpr int32_t kTemplateAdvanced3DGerman = 141;
constexpr int32_t kTemplateGamma = 161;
constexpr int32_t kTemplateGammaGerman = 162;
constexpr int32_t kTemplateCaptureFolder = 164;
// Here the German number is the lower of the two, so never compute one from the other.
constexpr int32_t kTemplateCaptureFolderGerman = 163;
constexpr int32_t kTemplateGraphics = 110;
constexpr int32_t kTemplateGraphicsGerman = 142;
constexpr int32_t kTemplateGraphicsExtended = 148; // English only
constexpr int32_t kTemplateSoundOptions = 135;
constexpr int32_t kTemplateSoundOptionsGerman = 137;
constexpr int32_t kTemplateSoundDevice = 131;
constexpr int32_t kTemplateSoundDeviceGerman = 138; // without the music group
// The numbers from here to the options menu have no entry in kTemplates; DLG_FindTemplate looks
// for them in DLG_OptionLayouts.
constexpr int32_t kTemplateControls = 132;
constexpr int32_t kTemplateControlsGerman = 140;
constexpr int32_t kTemplateKeyCapture = 133;
constexpr int32_t kTemplateKeyCaptureGerman = 139;
constexpr int32_t kTemplateController = 144;
constexpr int32_t kTemplateControllerGerman = 145;
constexpr int32_t kTemplateLogo = 147;
constexpr int32_t kTemplateLogoGerman = 149;
constexpr int32_t kTemplateOptionsMenu = 143;
constexpr int32_t kTemplateOptionsMenuGerman = 146;
// The file chooser (ours; there is no template of the system's own).
constexpr int32_t kTemplateFileChooser = 900;
constexpr int32_t kTemplateFileChooserGerman = 901;

// Start-up dialog.
constexpr int32_t IDC_USE_SETTINGS = 1108;
constexpr int32_t IDC_IN_WINDOW = 1109;
// The same value as IDC_VOICE_VOLUME, which belongs to the sound options dialog.
constexpr int32_t IDC_COMPATIBILITY = 1181;
// Advanced 3-D dialog.
constexpr int32_t IDC_FRAMERATE_OUTPUT = 1072;
constexpr int32_t IDC_D3D_STATISTICS = 1073;
constexpr int32_t IDC_NORMALS = 1064;
constexpr int32_t IDC_FAN_OPTIMIZATION = 1065;
constexpr int32_t IDC_POLYGON_OPTIMIZER = 1062;
constexpr int32_t IDC_PERSPECTIVE = 1066;
constexpr int32_t IDC_CLIPPING = 1067;
constexpr int32_t IDC_SCALE_TO_WINDOW = 1091;
constexpr int32_t IDC_MIN_FRAMERATE = 1044;
constexpr int32_t IDC_MAX_FRAMERATE = 1045;
// Graphics dialog.
constexpr int32_t IDC_DISPLAY_DEVICE = 1002;
constexpr int32_t IDC_RESOLUTION = 1003;
constexpr int32_t IDC_TEXTURE_FORMAT = 1004;
constexpr int32_t IDC_3D_DEVICE = 1005;
constexpr int32_t IDC_TEXTURE2_FORMAT = 1007;
constexpr int32_t IDC_RADIO_WINDOW = 1095;
constexpr int32_t IDC_RADIO_FULLSCREEN = 1096;
constexpr int32_t IDC_RADIO_OVERLAY = 1097;
constexpr int32_t IDC_GRAPHICS_RESET = 1101;
constexpr int32_t IDC_GRAPHICS_OK = 1102;
constexpr int32_t IDC_GRAPHICS_CANCEL = 1103;
constexpr int32_t IDC_GAMMA_CONTROL = 1204;
constexpr int32_t IDC_ADVANCED = 1049;
constexpr int32_t IDC_ANTIALIASING = 1058;
constexpr int32_t IDC_FILTERING = 1059;
constexpr int32_t IDC_GOURAUD = 1061;
constexpr int32_t IDC_STARS_DUST = 1063;
constexpr int32_t IDC_PERSP_CORRECT = 1092;
constexpr int32_t IDC_DITHERING = 1093;
// 1064 is also IDC_NORMALS, and below 1067 is also IDC_CLIPPING and 1065 IDC_FAN_OPTIMIZATION,
// which belong to the advanced 3-D dialog. A lookup by id therefore has to go through the window
// of the right dialog.
constexpr int32_t IDC_ZBUFFER = 1064;
constexpr int32_t IDC_SPECULAR = 1094;
constexpr int32_t IDC_SUN_LENSFLARES = 1067;
constexpr int32_t IDC_HW_LENSFLARES = 1065;
constexpr int32_t IDC_TRANSPARENCY = 1098;
constexpr int32_t IDC_MODULATE_ALPHA = 1100;
constexpr int32_t IDC_AUTOMATIC_QUALITY = 1068;
constexpr int32_t IDC_MOTION_BLUR = 1202;
constexpr int32_t IDC_MULTI_TEXTURING = 1201;
// Sound options dialog.
constexpr int32_t IDC_MUSIC_VOLUME = 1175;
constexpr int32_t IDC_EFFECTS_VOLUME = 1176;
constexpr int32_t IDC_VOICE_VOLUME = 1181;
constexpr int32_t IDC_VERBOSE_SHIPCOMPUTER = 1179;
constexpr int32_t IDC_SOUND_ADVANCED = 1180;
// Sound device dialog.
constexpr int32_t IDC_SOUND_DRIVER = 1006;
constexpr int32_t IDC_OUTPUT_FORMAT = 1012;
constexpr int32_t IDC_SPEAKERS = 1009;
// Shares 1073 with IDC_D3D_STATISTICS of the advanced 3-D dialog.
constexpr int32_t IDC_3D_SOUND = 1073;
constexpr int32_t IDC_3D_SOUND_COUNT = 1112;
constexpr int32_t IDC_MUSIC = 1077;
constexpr int32_t IDC_CD_MUSIC = 1033;
constexpr int32_t IDC_MIDI_MUSIC = 1034;
constexpr int32_t IDC_SOUND_DEVICE_OK = 1104;
constexpr int32_t IDC_SOUND_DEVICE_CANCEL = 1105;
// Gamma dialog.
constexpr int32_t IDC_GAMMA_RED = 1198;
constexpr int32_t IDC_GAMMA_GREEN = 1199;
constexpr int32_t IDC_GAMMA_BLUE = 1200;
constexpr int32_t IDC_LINK_SLIDERS = 1203;
// 3 and 4 come right after the standard IDOK (1) and IDCANCEL (2), which the gamma dialog uses
// too, so these four must stay distinct.
constexpr int32_t IDC_GAMMA_RESET = 3;
constexpr int32_t IDC_GAMMA_DEFAULT = 4;
// Capture folder dialog.
constexpr int32_t IDC_CAPTURE_FOLDER = 1205;
// File chooser.
constexpr int32_t IDC_FILE_PATH = 100;
constexpr int32_t IDC_FILE_LIST = 101;
// Controls dialog: one row per action (all but action 2), in the dialog's order: the button that
// rebinds it and the mouse, keyboard and joystick names.
struct ActionRow {
    // Not the row's index: action 2 has no row, so kActionRows[2] holds action 3. Search for the
    // action instead of indexing with it.
    int32_t action;
    const char* english;
    // Holds Latin-1 bytes, as the texts in layouts.cpp do, not UTF-8.
    const char* german;
    // The ids are spelled out because they follow no rule; action 13, for example, has 1122, 1160,
    // 1164 and 1165.
    int32_t button, mouse, keyboard, joystick;
};
// The 21 rows use up the ids 1114 to 1199 except 1169 and 1170, which are OK and Cancel, so a new
// row needs ids from outside that range. Some German texts are split after an escape because the
// next letter, such as the f of ffnen, would be read as another hex digit.
inline constexpr ActionRow kActionRows[] = {
    {0, "Fire Laser", "Laser feuern", 1114, 1120, 1127, 1128},
    {1, "Rocket (Fire / Sel.)", "Rakete feuern", 1115, 1129, 1130, 1131},
    {3, "Auto Target", "Zielautomatik", 1124, 1134, 1135, 1136},
    {4, "Accel.", "Beschl.", 1117, 1132, 1137, 1138},
    {5, "Break", "Bremsen", 1118, 1166, 1167, 1168},
    {6, "Select Freight", "Frachtauswahl", 1119, 1139, 1140, 1141},
    {7, "Open Freight Bay",
        "Frachtluke \xF6"
        "ffnen",
        1126, 1142, 1143, 1144},
    {8, "Comm with target", "Comm mit Ziel", 1123, 1145, 1146, 1147},
    {9, "Turbo Boost", "Turbo Boost", 1121, 1148, 1149, 1150},
    {10, "Camera on Next", "Kamera weiter", 1116, 1151, 1152, 1153},
    {11, "Camera on Prev.",
        "Kamera zur\xFC"
        "ck",
        1133, 1154, 1155, 1156},
    {12, "Info about target",
        "Info \xFC"
        "ber Zielobjekt",
        1125, 1157, 1158, 1159},
    {13, "Zoom", "Zoom", 1122, 1160, 1164, 1165},
    {14, "Z.O.R.A", "V.O.R.I.X", 1161, 1162, 1163, 1171},
    {15, "Strafe drive", "Strafe", 1172, 1173, 1174, 1175},
    {16, "Mainmenu", "Hauptmen\xFC", 1176, 1177, 1178, 1179},
    {17, "Navigation map", "Navigationskarte", 1188, 1189, 1190, 1191},
    {18, "Info about player",
        "Info \xFC"
        "ber Spieler",
        1180, 1181, 1182, 1183},
    {19, "Info about your ship",
        "Info \xFC"
        "ber Ihr Schiff",
        1184, 1185, 1186, 1187},
    {20, "Galaxy map", "Galaxiekarte", 1192, 1193, 1194, 1195},
    {21, "Toggle viewmode", "Ansicht umschalten", 1196, 1197, 1198, 1199},
};
constexpr int32_t IDC_CONTROLS_OK = 1169;
constexpr int32_t IDC_CONTROLS_CANCEL = 1170;
// Controller dialog.
constexpr int32_t IDC_JOYSTICK = 1076;
// This and the controller ids below lie in the range used by kActionRows; 1172 is also the button
// of action 15.
constexpr int32_t IDC_FF_STRENGTH = 1172;
constexpr int32_t IDC_DEAD_ZONE = 1173;
constexpr int32_t IDC_DEAD_ZONE_TEXT = 1174;
constexpr int32_t IDC_JOY_SWAP_RUDDER = 1184;
constexpr int32_t IDC_JOY_INVERT_TILT = 1190;
constexpr int32_t IDC_JOY_INVERT_RUDDER = 1191;
constexpr int32_t IDC_USE_THROTTLE = 1185;
constexpr int32_t IDC_USE_RUDDER = 1186;
constexpr int32_t IDC_USE_POV = 1188;
constexpr int32_t IDC_MOUSE_SWAP_RUDDER = 1187;
constexpr int32_t IDC_MOUSE_INVERT_TILT = 1189;
// Logo dialog.
constexpr int32_t IDC_LOGO_SLIDER = 1198;
// 1198 to 1200 are the three colour sliders in the gamma dialog.
constexpr int32_t IDC_LOGO_PREVIEW = 1199;
constexpr int32_t IDC_LOGO_IMPORTED = 1200;
constexpr int32_t IDC_LOGO_IMPORT = 1197;
// In-game options menu.
constexpr int32_t IDC_MENU_CONTROLLER = 1190;
// The menu ids run from 1190 to 1199 without a gap, and the logo dialog uses 1197 to 1199 as well.
constexpr int32_t IDC_MENU_KEYS = 1191;
constexpr int32_t IDC_MENU_LOGO = 1192;
constexpr int32_t IDC_MENU_SOUND = 1193;
constexpr int32_t IDC_MENU_GRAPHICS = 1194;
constexpr int32_t IDC_MENU_QUIT = 1195;
constexpr int32_t IDC_MENU_CONTINUE = 1196;
constexpr int32_t IDC_MENU_END_GAME = 1197;
constexpr int32_t IDC_MENU_LOAD = 1198;
constexpr int32_t IDC_MENU_CAPTURE_FOLDER = 1199;

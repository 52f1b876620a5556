#pragma once
// Template numbers of the dialogs and their control ids. The layouts (layouts.cpp) are ours, one per
// dialog and language, in the 640x480 design space.

#include <cstdint>

constexpr int32_t kTemplateStartup = 106;
constexpr int32_t kTemplateStartupGerman = 136;
constexpr int32_t kTemplateAdvanced3D = 130;
constexpr int32_t kTemplateAdvanced3DGerman = 141;
constexpr int32_t kTemplateGamma = 161;
constexpr int32_t kTemplateGammaGerman = 162;
constexpr int32_t kTemplateCaptureFolder = 164;
constexpr int32_t kTemplateCaptureFolderGerman = 163;
constexpr int32_t kTemplateGraphics = 110;
constexpr int32_t kTemplateGraphicsGerman = 142;
constexpr int32_t kTemplateGraphicsExtended = 148; // English only
constexpr int32_t kTemplateSoundOptions = 135;
constexpr int32_t kTemplateSoundOptionsGerman = 137;
constexpr int32_t kTemplateSoundDevice = 131;
constexpr int32_t kTemplateSoundDeviceGerman = 138; // without the music group
// The file chooser (ours; there is no template of the system's own).
constexpr int32_t kTemplateFileChooser = 900;
constexpr int32_t kTemplateFileChooserGerman = 901;

// Start-up dialog.
constexpr int32_t IDC_USE_SETTINGS = 1108;
constexpr int32_t IDC_IN_WINDOW = 1109;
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
constexpr int32_t IDC_GAMMA_RESET = 3;
constexpr int32_t IDC_GAMMA_DEFAULT = 4;
// Capture folder dialog.
constexpr int32_t IDC_CAPTURE_FOLDER = 1205;
// File chooser.
constexpr int32_t IDC_FILE_PATH = 100;
constexpr int32_t IDC_FILE_LIST = 101;

#pragma once
// The settings and system record every subsystem reads, and the static description it points to.

#include <cstdint>

struct Catalogue;

// Video flags.
constexpr uint32_t VIDF_DOUBLE = 0x20;
constexpr uint32_t VIDF_DEFAULT = 0x100;
constexpr uint32_t VIDF_3 = 0x2000000;
constexpr uint32_t VIDF_RAMP = 0x4000000;
constexpr uint32_t VIDF_WINDOW = 0x8000000;
// Audio flags.
constexpr uint32_t AUDF_EFFECTS = 0x1;
constexpr uint32_t AUDF_MUSIC = 0x2;
constexpr uint32_t AUDF_EFFECTS_OFF = 0x4;
constexpr uint32_t AUDF_MUSIC_OFF = 0x8;
constexpr uint32_t AUDF_3D = 0x100;
// Run flags (first word).
constexpr uint32_t RUNF_CATALOGUES = 0x1;
constexpr uint32_t RUNF_PACKED = 0x20;
// Run flags 2.
constexpr uint32_t RUN2_STATISTICS = 0x1;
constexpr uint32_t RUN2_STATISTICS_3D = 0x2;
constexpr uint32_t RUN2_KEY_FOUND = 0x4;
constexpr uint32_t RUN2_SKIP_REGISTRY = 0x8;
constexpr uint32_t RUN2_SETTINGS_WRITTEN = 0x40;
constexpr uint32_t RUN2_PROFI = 0x200;
// Direct3D flags.
constexpr uint32_t D3DF_MIPMAP = 0x2000000;
constexpr uint32_t D3DF_COMPATIBILITY = 0x20000000;

// The seven bitmap-creation words: the base bitmap format B, then the words derived from it.
enum BitmapWordIndex {
    BMW_BASE, // 0, or the pen format of a 16-bit or true-colour screen
    BMW_PICTURE, // the loading picture and full-screen pictures
    BMW_FONT, // font sheets
    BMW_FOURTH,
    BMW_FIFTH,
    BMW_SCREEN_BUFFER, // the off-screen screen buffers
    BMW_SEVENTH,
    kBitmapWords
};

constexpr int kKeyMappingEntries = 30;
constexpr int kKeyMappingActions = 22;
constexpr int kStatisticsLineLength = 256;

struct VideoMode {
    int16_t width;
    int16_t height;
    int16_t depth;
    uint8_t reserved[6];
};

// Indices of the file-name patterns of the description, in their stored order.
enum PatternIndex {
    PAT_IMG,
    PAT_MSK,
    PAT_DAT,
    PAT_BODY,
    PAT_PROGRAM,
    PAT_PICTURE,
    PAT_SAMPLE,
    PAT_SAVE,
    PAT_CATALOGUE,
    PAT_DRIVE_CATALOGUE,
    PAT_FONT,
    PAT_MUSIC,
    PAT_MUSIC2,
    PAT_PIC_W,
    PAT_PIC_F,
    PAT_GAD,
    PAT_POS,
    PAT_TEXT_PAGE,
    PAT_RCT,
    PAT_SPEECH_TEXT,
    PAT_FALLBACK_SAVE,
    PAT_CONFIG,
    PAT_B_PCK,
    PAT_C_PCK,
    PAT_RAW_PLACEHOLDER,
    PAT_TEXTURE,
    PAT_CAPTURE,
    PAT_MIDI,
    PAT_TEXTURE2,
    PAT_PACKED_BODY,
    PAT_WINDOW_CLASS,
    PAT_MOVIE,
    PAT_COUNT
};

struct SystemDescription {
    const char* productName;
    uint32_t optionFlags;
    int16_t damageRects;
    int16_t damageAreaLimit;
    int16_t reserved;
    int16_t soundChannels;
    const char* patterns[PAT_COUNT]; // the capture pattern is filled at run time
    uint32_t reserved2;
    const char* cutPattern;
    const char* packedCutPattern;
};

struct SystemBase {
    uint32_t videoFlags;
    uint32_t audioFlags;
    uint32_t inputFlags;
    uint32_t movieFlags;
    VideoMode videoMode;
    int32_t argCount;
    char** argVector;
    uint32_t runFlags;
    Catalogue** catalogues;
    uint8_t discDrive;
    int16_t lastCatalogue;
    int16_t catalogueCount;
    int16_t timeWarp;
    uint32_t debugMask;
    SystemDescription* description;
    uint32_t bitmapFlags[kBitmapWords];
    uint32_t d3dFlags;
    uint32_t runFlags2;
    char statisticsLines[2][kStatisticsLineLength];
    uint32_t screenshotCounter;
    int16_t clockSeconds;
    int16_t clockMilliseconds;
    uint32_t frameDelay;
    uint32_t gameTime;
    uint32_t num3DSounds;
    double lowerFrameRate;
    double upperFrameRate;
    int32_t detailLevel;
    uint32_t keyMapping[kKeyMappingEntries];
    int32_t language;
    int32_t musicVolume;
    int32_t effectsVolume;
    int32_t voiceVolume;
    int32_t masterVolume;
    int16_t timeWarpDisplay;
};

constexpr int32_t kLanguageEnglish = 44;
constexpr int32_t kLanguageGerman = 49;

extern SystemBase* gSystemBase;
extern SystemDescription gSystemDescription;

// Makes the record with its defaults, reads the command line and loads the catalogues; answers the
// record (also in gSystemBase), or null when memory ran out or a catalogue did not load.
SystemBase* SYS_OpenSystemBase(
    int32_t argCount, char** argVector, uint32_t runFlags, SystemDescription* desc);
// The defaults of the record and the device settings, and the platform's start; answers 1.
int32_t SYS_SetDefaultSettings();
// Number of catalogue index files in the working folder: 1, 2, ... up to the first one missing.
int32_t SYS_CountCatalogues(const char* indexPattern);
// Writes or deletes the stored settings as the exit code asks, frees the catalogues and the record,
// and flushes the memory caches. Answers 0 when there is no record, else 1.
int32_t SYS_CloseSystemBase(int32_t code);

// The screenshot name pattern of the record's description: a copy of the text, or none for null;
// answers 0 when no memory was left or there is no record.
int32_t SYS_SetCapturePattern(const char* pattern);
void SYS_FreeCapturePattern();

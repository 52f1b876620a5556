#include "system/system_base.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/os/os.h"
#include "system/bitmap_formats.h"
#include "system/catalogue.h"
#include "system/clock.h"
#include "system/device_settings.h"
#include "system/fixed_math.h"
#include "system/memory.h"
#include "system/random.h"
#include "system/settings.h"

SystemBase* gSystemBase = nullptr;

SystemDescription gSystemDescription = {
    "CORVANE",
    12,
    100,
    400,
    0,
    32,
    {
        "B/%05d.img",
        "C/%05d.msk",
        "D/%05d.dat",
        "V/%05d.bod",
        "L/%03d.obj",
        "L/%s",
        "S/%03d",
        "K%d.sav",
        "%02d.cat",
        "%c:/%02d.cat",
        "F/%s",
        "M/%s",
        "M/%s",
        "pic/w%d",
        "pic/f%d",
        "gad/%d.lbm",
        "P/%05d.pos",
        "T/%d.txt",
        "L/%d.rct",
        "T/%06d",
        "C:/tal/imp%d.sav",
        "C:/tal/%s.cfg",
        "B/%05d.pck",
        "C/%05d.pck",
        "raw/unused.raw",
        "Tex/%s.jpg",
        nullptr,
        "%s/M/%03d.mid",
        "Tex/%s.jpg",
        "V/%05d.pbd",
        "K",
        "mov/%05d.dat",
    },
    0x3fffffff,
    "cut/%05d.bod",
    "cut/%05d.pbd",
};

namespace {
constexpr uint32_t kStartAudioFlags = AUDF_EFFECTS | AUDF_MUSIC;
constexpr uint32_t kDefaultInputFlags = 0x70000107;
constexpr uint32_t kDefaultD3DFlags = 0x283a95e;
constexpr VideoMode kDefaultVideoMode = {640, 480, 16, {}};
constexpr uint32_t kDefault3DSounds = 6;
constexpr double kDefaultLowerFrameRate = 13.0;
constexpr double kDefaultUpperFrameRate = 17.0;
constexpr int32_t kDefaultDetailLevel = 50;
constexpr int32_t kDefaultMusicVolume = 245;
constexpr int32_t kDefaultEffectsVolume = 235;
constexpr int32_t kDefaultVoiceVolume = 235;
constexpr int32_t kDefaultMasterVolume = 255;
// Bit 0 of the description's option flags forbids the video options unless bit 1 allows them.
constexpr uint32_t kOptionsNoVideo = 0x1;
constexpr uint32_t kOptionsVideoAllowed = 0x2;

// What an option does to the record, given the next entry for a number option.
struct CommandLineOption {
    const char* name;
    bool takesNumber;
    bool videoOption;
    void (*apply)(SystemBase* base, int32_t number);
};

// The standard decimal conversion: leading digits after blanks and a sign; no digits give 0. Out of
// range numbers saturate instead of overflowing.
int32_t decimal_value(const char* text)
{
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int16_t short_value(int32_t number)
{
    return static_cast<int16_t>(static_cast<uint16_t>(number));
}

constexpr CommandLineOption kCommandLineOptions[] = {
    {"-s", false, false,
        [](SystemBase* base, int32_t) {
            base->audioFlags = (base->audioFlags & ~AUDF_EFFECTS) | AUDF_EFFECTS_OFF;
            std::printf("Sound effects disabled\n");
        }},
    {"-m", false, false,
        [](SystemBase* base, int32_t) {
            base->audioFlags = (base->audioFlags & ~AUDF_MUSIC) | AUDF_MUSIC_OFF;
            std::printf("Music disabled\n");
        }},
    {"-language", true, false, [](SystemBase* base, int32_t n) { base->language = n; }},
    {"-y", true, true, [](SystemBase* base, int32_t n) { base->videoMode.height = short_value(n); }},
    {"-x", true, true, [](SystemBase* base, int32_t n) { base->videoMode.width = short_value(n); }},
    {"-z", true, true, [](SystemBase* base, int32_t n) { base->videoMode.depth = short_value(n); }},
    {"-hicol", false, true, [](SystemBase* base, int32_t) { base->videoMode.depth = 16; }},
    {"-truecol", false, true, [](SystemBase* base, int32_t) { base->videoMode.depth = 24; }},
    {"-3", false, true, [](SystemBase* base, int32_t) { base->videoFlags |= VIDF_3; }},
    {"-window", false, true, [](SystemBase* base, int32_t) { base->videoFlags |= VIDF_WINDOW; }},
    {"-fullscreen", false, true, [](SystemBase* base, int32_t) { base->videoFlags &= ~VIDF_WINDOW; }},
    // The screen is opened double-buffered in any case.
    {"-double", false, true, [](SystemBase* base, int32_t) { base->videoFlags |= VIDF_DOUBLE; }},
    {"-mipmap", false, true, [](SystemBase* base, int32_t) { base->d3dFlags &= ~D3DF_MIPMAP; }},
    {"+mipmap", false, true, [](SystemBase* base, int32_t) { base->d3dFlags |= D3DF_MIPMAP; }},
    {"-ramp", false, true, [](SystemBase* base, int32_t) { base->videoFlags |= VIDF_RAMP; }},
    {"-rgb", false, true, [](SystemBase* base, int32_t) { base->videoFlags &= ~VIDF_RAMP; }},
    // Text data files instead of packed ones.
    {"+r", false, false, [](SystemBase* base, int32_t) { base->runFlags &= ~RUNF_PACKED; }},
};

// Every entry after the program name is matched against every option without regard to case. A
// number option takes the next entry and is ignored when it stands last; the number's entry is
// matched as an option too.
void read_command_line(SystemBase* base)
{
    uint32_t optionFlags = base->description->optionFlags;
    bool videoAllowed = !(optionFlags & kOptionsNoVideo) || (optionFlags & kOptionsVideoAllowed);
    for (int32_t i = 1; i < base->argCount; ++i) {
        const char* argument = base->argVector[i];
        if (!argument)
            continue;
        for (const CommandLineOption& option : kCommandLineOptions) {
            if (strcasecmp(argument, option.name) != 0)
                continue;
            if (option.videoOption && !videoAllowed)
                continue;
            if (!option.takesNumber) {
                option.apply(base, 0);
            } else if (i + 1 < base->argCount && base->argVector[i + 1]) {
                option.apply(base, decimal_value(base->argVector[i + 1]));
            }
        }
    }
}

void free_catalogues(SystemBase* base, int32_t slots)
{
    if (!base->catalogues)
        return;
    for (int32_t i = 0; i < slots; ++i)
        if (base->catalogues[i])
            SYS_FreeCatalogue(base->catalogues[i]);
    SYS_FreeMem(base->catalogues, static_cast<uint32_t>(slots * sizeof(Catalogue*)));
    base->catalogues = nullptr;
    base->catalogueCount = 0;
}

// The record and the device copies go; gSystemBase is cleared.
void discard_record(SystemBase* base)
{
    SYS_FreeDeviceSettings();
    SYS_FreeMem(base, sizeof(SystemBase));
    gSystemBase = nullptr;
}

// Loads the catalogues 01, 02, ... found in the working folder. False when one did not load, with
// those loaded before it freed again and one line on stderr naming its index file and what was wrong;
// the catalogues stay off when there is none.
bool load_catalogues(SystemBase* base)
{
    base->runFlags &= ~RUNF_CATALOGUES;
    const char* pattern = base->description->patterns[PAT_CATALOGUE];
    int32_t found = SYS_CountCatalogues(pattern);
    if (found == 0)
        return true;
    base->catalogues = static_cast<Catalogue**>(
        SYS_AllocMem(static_cast<uint32_t>(found * sizeof(Catalogue*)), MEMF_CLEAR));
    if (!base->catalogues) {
        std::fprintf(stderr, "The catalogues do not load: out of memory for the list of %d.\n", found);
        return false;
    }
    // The loader may check its index against the count; the catalogues stay off while they load.
    base->catalogueCount = static_cast<int16_t>(found);
    for (int32_t n = 1; n <= found; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, pattern, n);
        if (!SYS_LoadCatalogue(n - 1, name, 1)) {
            // The start-up ends with a general message; this line says which file and what is wrong.
            std::fprintf(stderr, "The catalogue %s does not load: %s.\n", name, SYS_CatalogueFailure());
            free_catalogues(base, found);
            return false;
        }
    }
    base->runFlags |= RUNF_CATALOGUES;
    return true;
}
} // namespace

int32_t SYS_CountCatalogues(const char* indexPattern)
{
    int32_t count = 0;
    while (count < INT16_MAX) {
        char name[32];
        std::snprintf(name, sizeof name, indexPattern, count + 1);
        std::FILE* file = std::fopen(name, "rb");
        if (!file)
            break;
        std::fclose(file);
        ++count;
    }
    return count;
}

int32_t SYS_SetCapturePattern(const char* pattern)
{
    SYS_FreeCapturePattern();
    if (!gSystemBase || !pattern)
        return gSystemBase ? 1 : 0;
    char* copy = SYS_CopyText(pattern);
    gSystemBase->description->patterns[PAT_CAPTURE] = copy;
    return copy ? 1 : 0;
}

void SYS_FreeCapturePattern()
{
    if (!gSystemBase)
        return;
    const char*& pattern = gSystemBase->description->patterns[PAT_CAPTURE];
    char* copy = const_cast<char*>(pattern);
    SYS_FreeText(&copy);
    pattern = nullptr;
}

int32_t SYS_SetDefaultSettings()
{
    SystemBase* base = gSystemBase;
    gOs->init();
    base->videoFlags |= VIDF_DEFAULT;
    base->audioFlags |= AUDF_3D;
    base->inputFlags |= kDefaultInputFlags;
    base->bitmapFlags[BMW_BASE] = 0;
    R3D_SetDefaultFormats();
    base->videoMode = kDefaultVideoMode;
    SYS_SetDefaultDeviceSettings();
    base->d3dFlags = kDefaultD3DFlags;
    base->runFlags2 = 0;
    base->musicVolume = kDefaultMusicVolume;
    base->effectsVolume = kDefaultEffectsVolume;
    base->voiceVolume = kDefaultVoiceVolume;
    base->masterVolume = kDefaultMasterVolume;
    // A first start, with no stored settings, takes screenshots under the default pattern too.
    SYS_SetCapturePattern(kDefaultCapturePattern);
    SYS_InitMilliClock();
    return 1;
}

SystemBase* SYS_OpenSystemBase(int32_t argCount, char** argVector, uint32_t runFlags, SystemDescription* desc)
{
    SYS_ClearMemCaches();
    auto* base = static_cast<SystemBase*>(SYS_AllocMem(sizeof(SystemBase), MEMF_CLEAR));
    if (!base)
        return nullptr;
    gSystemBase = base;
    base->argCount = argCount;
    base->argVector = argVector;
    base->runFlags = runFlags | RUNF_PACKED;
    base->description = desc;
    base->videoFlags = 0;
    base->audioFlags = kStartAudioFlags;
    base->inputFlags = 0;
    base->num3DSounds = kDefault3DSounds;
    base->lowerFrameRate = kDefaultLowerFrameRate;
    base->upperFrameRate = kDefaultUpperFrameRate;
    base->language = kLanguageEnglish;
    SYS_SetDefaultSettings();
    base->debugMask = 0;
    read_command_line(base);
    SYS_SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
    SYS_BuildTrigTables();
    if ((base->runFlags & RUNF_CATALOGUES) && !load_catalogues(base)) {
        discard_record(base);
        return nullptr;
    }
    base->timeWarp = 0;
    base->timeWarpDisplay = 0;
    base->detailLevel = kDefaultDetailLevel;
    return base;
}

int32_t SYS_CloseSystemBase(int32_t code)
{
    SystemBase* base = gSystemBase;
    if (!base)
        return 0;
    SYS_CloseSettings(code);
    SYS_FreeCapturePattern();
    free_catalogues(base, base->catalogueCount);
    SYS_FreeMem(base, sizeof(SystemBase));
    gSystemBase = nullptr;
    SYS_FlushMemCaches();
    return 1;
}

/*
 * Copies settings between a key in the platform's settings store and the program's globals, one
 * table row at a time. A load opens the key and lets each row with a loader fetch, check and
 * decode its value; a missing value leaves the default unless its loader says otherwise, so
 * defaults must be set before. A save walks the same rows in order, encodes numbers as
 * little-endian bytes and stops at the first failure. Closing writes or deletes the key by exit
 * code and only then frees the device settings, which the save still reads.
 */
#include "system/settings.h"

#include <cstdio>
#include <cstring>

#include "platform/ddraw/ddraw.h"
#include "platform/os/os.h"
#include "platform/settings_store/settings_store.h"
#include "system/byte_order.h"
#include "system/device_settings.h"
#include "system/hooks.h"
#include "system/memory.h"
#include "system/system_base.h"

namespace {
// A GUID stored as 16 of these means "none".
constexpr uint8_t kNoGuidByte = '*';
// Five fields of two bytes and two of four, stored without padding.
constexpr uint32_t kWaveFormatSize = 18;
constexpr uint32_t kVideoModeSize = 12;
constexpr int16_t kHighColourDepth15 = 15; // five bits a channel, opened as 16
constexpr uint32_t kKeyMappingSize = kKeyMappingEntries * 4;
constexpr uint32_t kDisplayDeviceSize = 2;
constexpr uint32_t kGammaRampSize = kGammaChannels * kGammaEntries * 2;
constexpr const char* kMakerKey = "Software\\Talvane";

// Skipped leaves whatever the key already holds and lets the save go on; Failed ends it.
enum class Saved { Written, Skipped, Failed };

struct SettingValue;
using LoadValue = void (*)(SettingsKey* key, const SettingValue& value);
using SaveValue = Saved (*)(SettingsKey* key, const SettingValue& value);
using FieldOf = void* (*)();

// One stored value: its name and type, how it is read and written, and the field it holds when a
// shared reader or writer serves it.
struct SettingValue {
    const char* name;
    // Used for writing only: the readers pass no place for the stored type and judge a value by
    // its size and content.
    uint32_t type;
    LoadValue load; // null: written but never read
    SaveValue save;
    // Null for rows whose own functions name their global directly. The shared functions call it
    // unchecked and cast the result, so the member behind it must have the type they expect.
    FieldOf field;
};

// The table is constant but the record is allocated at run time, so a row holds this function and
// the address is worked out at each call. The record must exist by then.
template<auto Member> void* system_field()
{
    return &(gSystemBase->*Member);
}
template<auto Member> void* device_field()
{
    return &(gDeviceSettings.*Member);
}

// The field has to be four bytes wide; its bits are moved as they are, whatever sign the field
// gives them.
uint32_t& word_field(const SettingValue& value)
{
    return *static_cast<uint32_t*>(value.field());
}

// Joins parent and product name with a backslash. A result longer than the buffer is cut, still
// with its closing zero.
void key_path(char* path, size_t size, const char* parent)
{
    std::snprintf(path, size, "%s\\%s", parent, gSystemBase->description->productName);
}

// A value of exactly `width` bytes; any other size reads as missing.
bool read_exact(SettingsKey* key, const char* name, uint8_t* buffer, uint32_t width)
{
    uint32_t size = width;
    // The size test also refuses a shorter value: two stored bytes where four are wanted leave the
    // caller's field alone.
    return PLAT_QuerySettingsValue(key, name, nullptr, buffer, &size) && size == width;
}

// A value of any size in a new block with a zero byte behind it; the caller frees size + 1 bytes.
uint8_t* read_block(SettingsKey* key, const char* name, uint32_t* size)
{
    // The first query passes no buffer and fetches only the size. The limit is checked before the
    // allocation, so a huge stored value cannot claim memory or make size + 1 wrap.
    if (!PLAT_QuerySettingsValue(key, name, nullptr, nullptr, size) || *size > kMaxSettingsValueSize)
        return nullptr;
    // The extra cleared byte ends a text that was stored without its zero.
    auto* block = static_cast<uint8_t*>(SYS_AllocMem(*size + 1, MEMF_CLEAR));
    if (!block)
        return nullptr;
    uint32_t got = *size;
    // The value may change between the two queries; a different size the second time drops the
    // block.
    if (!PLAT_QuerySettingsValue(key, name, nullptr, block, &got) || got != *size) {
        SYS_FreeMem(block, *size + 1);
        return nullptr;
    }
    return block;
}

// A text value with data; false when it is missing or empty.
bool read_text(SettingsKey* key, const char* name, char** slot)
{
    uint32_t size = 0;
    uint8_t* block = read_block(key, name, &size);
    if (!block)
        return false;
    // For a stored size of 0 this reads the extra zero byte, so it counts as empty too. The slot
    // then keeps its text.
    bool hasData = block[0] != 0;
    if (hasData)
        SYS_SetSettingText(slot, reinterpret_cast<char*>(block));
    // Freed on both paths, with the same size + 1 that read_block allocated.
    SYS_FreeMem(block, size + 1);
    return hasData;
}

bool write_value(SettingsKey* key, const SettingValue& value, const void* data, uint32_t size)
{
    return PLAT_SetSettingsValue(key, value.name, value.type, data, size);
}

Saved to_saved(bool ok)
{
    return ok ? Saved::Written : Saved::Failed;
}

void load_word(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[4];
    if (read_exact(key, value.name, bytes, 4))
        word_field(value) = SYS_GetLE32(bytes);
}

Saved save_word(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[4];
    // Fixed byte order keeps the stored form independent of the machine: 245 is written as F5 00
    // 00 00.
    SYS_PutLE32(bytes, word_field(value));
    return to_saved(write_value(key, value, bytes, 4));
}

// The pattern of the screenshots: a one-byte text removes it, a longer one replaces it; without a
// pattern after that, the default. A pattern that is not a safe format gives the default too.
void load_capture_folder(SettingsKey* key, const SettingValue& value)
{
    // The buffer is one byte longer than the query may fill and starts zeroed, so the text ends
    // even when the stored one has no zero.
    uint8_t buffer[kCapturePatternBuffer + 1] = {};
    uint32_t size = kCapturePatternBuffer;
    if (PLAT_QuerySettingsValue(key, value.name, nullptr, buffer, &size)) {
        const char* text = reinterpret_cast<const char*>(buffer);
        // The pattern is later used as a format string, so it is checked before it is taken. Null
        // drops the current pattern, and the test below then puts the default in its place.
        SYS_SetCapturePattern(size > 1 && SYS_IsSafeCapturePattern(text) ? text : nullptr);
    }
    if (!gSystemBase->description->patterns[PAT_CAPTURE])
        SYS_SetCapturePattern(kDefaultCapturePattern);
}

Saved save_capture_folder(SettingsKey* key, const SettingValue& value)
{
    const char* pattern = gSystemBase->description->patterns[PAT_CAPTURE];
    // An unset pattern is written as one zero byte. The loader sees size 1, removes the pattern
    // and falls back to the default.
    if (!pattern)
        pattern = "";
    return to_saved(write_value(key, value, pattern, static_cast<uint32_t>(std::strlen(pattern) + 1)));
}

// A mode the screen can open: the display sets sides of 1 up to kMaxDisplayModeSize pixels and its own
// depths, and the screen takes 15 bits as 16.
bool usable_video_mode(int16_t width, int16_t height, int16_t depth)
{
    // The sides are signed, so a stored FFFF arrives as -1 and fails the lower bound.
    auto fits = [](int16_t side) { return side >= 1 && side <= kMaxDisplayModeSize; };
    return fits(width) && fits(height) && (depth == kHighColourDepth15 || PLAT_IsDisplayModeDepth(depth));
}

// A mode the screen cannot open reads as missing, so the default applies: with it stored, every start
// would end at the screen.
void load_video_mode(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[kVideoModeSize];
    if (!read_exact(key, value.name, bytes, kVideoModeSize))
        return;
    const auto width = static_cast<int16_t>(SYS_GetLE16(bytes));
    const auto height = static_cast<int16_t>(SYS_GetLE16(bytes + 2));
    const auto depth = static_cast<int16_t>(SYS_GetLE16(bytes + 4));
    // The check comes before the first assignment, so the record never holds a mix of the old mode
    // and a refused one.
    if (!usable_video_mode(width, height, depth))
        return;
    VideoMode& mode = gSystemBase->videoMode;
    mode.width = width;
    mode.height = height;
    mode.depth = depth;
    // The reserved bytes are carried through unchanged from offset 6, behind the three numbers.
    std::memcpy(mode.reserved, bytes + 6, sizeof mode.reserved);
}

Saved save_video_mode(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[kVideoModeSize];
    const VideoMode& mode = gSystemBase->videoMode;
    // 640 x 480 at 16 bits begins 80 02 E0 01 10 00.
    SYS_PutLE16(bytes, static_cast<uint16_t>(mode.width));
    SYS_PutLE16(bytes + 2, static_cast<uint16_t>(mode.height));
    SYS_PutLE16(bytes + 4, static_cast<uint16_t>(mode.depth));
    std::memcpy(bytes + 6, mode.reserved, sizeof mode.reserved);
    return to_saved(write_value(key, value, bytes, kVideoModeSize));
}

void load_wave_format(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[kWaveFormatSize];
    if (!read_exact(key, value.name, bytes, kWaveFormatSize))
        return;
    WaveFormat& format = gDeviceSettings.primaryWaveFormat;
    // Decoded field by field at fixed offsets, because the structure in memory may be padded or
    // ordered differently from the stored bytes.
    format.formatTag = SYS_GetLE16(bytes);
    format.channels = SYS_GetLE16(bytes + 2);
    format.samplesPerSecond = SYS_GetLE32(bytes + 4);
    format.bytesPerSecond = SYS_GetLE32(bytes + 8);
    format.blockAlign = SYS_GetLE16(bytes + 12);
    format.bitsPerSample = SYS_GetLE16(bytes + 14);
    format.extraSize = SYS_GetLE16(bytes + 16);
}

Saved save_wave_format(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[kWaveFormatSize];
    const WaveFormat& format = gDeviceSettings.primaryWaveFormat;
    SYS_PutLE16(bytes, format.formatTag);
    SYS_PutLE16(bytes + 2, format.channels);
    SYS_PutLE32(bytes + 4, format.samplesPerSecond);
    SYS_PutLE32(bytes + 8, format.bytesPerSecond);
    SYS_PutLE16(bytes + 12, format.blockAlign);
    SYS_PutLE16(bytes + 14, format.bitsPerSample);
    SYS_PutLE16(bytes + 16, format.extraSize);
    return to_saved(write_value(key, value, bytes, kWaveFormatSize));
}

// Stored only while the sound effect base exists: 1 when its speech-off bit is clear.
Saved save_ship_speech(SettingsKey* key, const SettingValue& value)
{
    // A missing hook counts as -1, the same as a negative answer. The state comes from the hook
    // here, while the row's field only receives the loaded value.
    const int32_t off = gSystemHooks.shipSpeechOff ? gSystemHooks.shipSpeechOff() : -1;
    if (off < 0)
        return Saved::Skipped;
    uint8_t bytes[4];
    SYS_PutLE32(bytes, off ? 0 : 1);
    return to_saved(write_value(key, value, bytes, 4));
}

// A GUID of 16 '*' is none and leaves the choice as it was.
void load_guid(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[kGuidSize];
    if (!read_exact(key, value.name, bytes, kGuidSize))
        return;
    // One byte other than '*' is enough to make it a real GUID, and all 16 bytes are then passed
    // on. If every byte is '*', the loop runs out and nothing is set.
    for (uint8_t byte : bytes)
        if (byte != kNoGuidByte) {
            SYS_SetDeviceGuid(static_cast<DeviceGuid**>(value.field()), bytes);
            return;
        }
}

// A GUID that is not set is stored as 16 '*'.
Saved save_guid(SettingsKey* key, const SettingValue& value)
{
    // The field holds a pointer to the GUID, so null is the unset state.
    const DeviceGuid* guid = *static_cast<DeviceGuid**>(value.field());
    uint8_t bytes[kGuidSize];
    if (guid)
        std::memcpy(bytes, guid->bytes, kGuidSize);
    else
        std::memset(bytes, kNoGuidByte, kGuidSize);
    return to_saved(write_value(key, value, bytes, kGuidSize));
}

// Unlike save_guid, this writes no '*' marker when nothing is chosen, so a GUID stored by an
// earlier run stays in the key.
Saved save_guid_when_set(SettingsKey* key, const SettingValue& value)
{
    if (!*static_cast<DeviceGuid**>(value.field()))
        return Saved::Skipped;
    return save_guid(key, value);
}

// The stored words replace the mapping from its first word; a shorter value leaves the rest, a
// longer one is cut.
void load_key_mapping(SettingsKey* key, const SettingValue& value)
{
    uint32_t size = 0;
    uint8_t* block = read_block(key, value.name, &size);
    if (!block)
        return;
    // Only whole words count: a value of 10 bytes gives 10 / 4 = 2 words and its last two bytes
    // are ignored. The upper bound keeps the loop inside the mapping.
    uint32_t words = size / 4 < kKeyMappingEntries ? size / 4 : kKeyMappingEntries;
    for (uint32_t i = 0; i < words; ++i)
        gSystemBase->keyMapping[i] = SYS_GetLE32(block + 4 * i);
    SYS_FreeMem(block, size + 1);
}

Saved save_key_mapping(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[kKeyMappingSize];
    for (int i = 0; i < kKeyMappingEntries; ++i)
        SYS_PutLE32(bytes + 4 * i, gSystemBase->keyMapping[i]);
    return to_saved(write_value(key, value, bytes, kKeyMappingSize));
}

// A missing display device means: choose one.
void load_display_device(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[kDisplayDeviceSize];
    // A missing value overwrites the index with -1 here, unlike the word loader, which leaves its
    // field. A stored FF FF decodes to -1 as well.
    gDisplayDeviceIndex = read_exact(key, value.name, bytes, kDisplayDeviceSize)
        ? static_cast<int16_t>(SYS_GetLE16(bytes))
        : -1;
}

Saved save_display_device(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[kDisplayDeviceSize];
    SYS_PutLE16(bytes, static_cast<uint16_t>(gDisplayDeviceIndex));
    return to_saved(write_value(key, value, bytes, kDisplayDeviceSize));
}

// A missing gamma ramp clears the wanted ramp.
void load_gamma_ramp(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[kGammaRampSize];
    bool found = read_exact(key, value.name, bytes, kGammaRampSize);
    // The channels lie one after another, so entry e of channel c is number c * kGammaEntries + e,
    // at twice that byte offset.
    uint16_t* ramp = &gGammaRamp[0][0];
    // The bytes are read only when found; otherwise the buffer was not fully filled and every
    // entry becomes 0.
    for (int i = 0; i < kGammaChannels * kGammaEntries; ++i)
        ramp[i] = found ? SYS_GetLE16(bytes + 2 * i) : 0;
}

Saved save_gamma_ramp(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[kGammaRampSize];
    const uint16_t* ramp = &gGammaRamp[0][0];
    for (int i = 0; i < kGammaChannels * kGammaEntries; ++i)
        SYS_PutLE16(bytes + 2 * i, ramp[i]);
    return to_saved(write_value(key, value, bytes, kGammaRampSize));
}

double& rate_field(const SettingValue& value)
{
    return *static_cast<double*>(value.field());
}

// The frame-rate bounds are stored as whole numbers without sign.
void load_frame_rate(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[4];
    // Every 32-bit whole number fits a double exactly, so loading loses nothing.
    if (read_exact(key, value.name, bytes, 4))
        rate_field(value) = static_cast<double>(SYS_GetLE32(bytes));
}

Saved save_frame_rate(SettingsKey* key, const SettingValue& value)
{
    double rate = rate_field(value);
    // The fraction is dropped; rates outside the stored range are held at its ends.
    uint32_t whole = 0;
    // Converting a double outside the target's range is undefined in C++, so both ends are tested
    // before the cast. 17.9 becomes 17; 0.5, negative rates and NaN fail both tests and stay 0.
    if (rate >= 4294967295.0)
        whole = 0xffffffffu;
    else if (rate >= 1.0)
        whole = static_cast<uint32_t>(rate);
    uint8_t bytes[4];
    SYS_PutLE32(bytes, whole);
    return to_saved(write_value(key, value, bytes, 4));
}

void load_d3d_driver(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[4];
    // Four bytes must be present but only the low two are used. An index of -1 is saved as FF FF
    // FF FF, and its low half gives -1 back.
    if (read_exact(key, value.name, bytes, 4))
        gD3DDriverIndex = static_cast<int16_t>(SYS_GetLE16(bytes));
}

Saved save_d3d_driver(SettingsKey* key, const SettingValue& value)
{
    uint8_t bytes[4];
    SYS_PutLE32(bytes, static_cast<uint32_t>(static_cast<int32_t>(gD3DDriverIndex)));
    return to_saved(write_value(key, value, bytes, 4));
}

char** text_field(const SettingValue& value)
{
    return static_cast<char**>(value.field());
}

// The answer of read_text is not needed: a missing or empty text simply keeps the current one.
void load_text(SettingsKey* key, const SettingValue& value)
{
    read_text(key, value.name, text_field(value));
}

// Texts are stored only when set.
Saved save_text(SettingsKey* key, const SettingValue& value)
{
    const char* text = *text_field(value);
    if (!text)
        return Saved::Skipped;
    // The closing zero is counted in, so an empty but set text is stored as one byte; read_text
    // treats that as missing.
    return to_saved(write_value(key, value, text, static_cast<uint32_t>(std::strlen(text) + 1)));
}

// Without a stored player name, the machine's owner names the player.
void load_player_name(SettingsKey* key, const SettingValue& value)
{
    if (read_text(key, value.name, text_field(value)))
        return;
    char owner[256];
    // The name goes through "%s" so that a percent sign in it is not taken as a format. Names over
    // 255 bytes are cut.
    std::snprintf(owner, sizeof owner, "%s", PLAT_RegisteredOwner().c_str());
    // An empty owner name leaves the player name as it was.
    if (owner[0])
        SYS_SetSettingText(text_field(value), owner);
}

// In the order they are written.
constexpr SettingValue kSettingValues[] = {
    {"CAPTUREFOLDER", SETTINGS_SZ, load_capture_folder, save_capture_folder, nullptr},
    {"SYSVIDEOFLAGS", SETTINGS_BINARY, load_word, save_word, system_field<&SystemBase::videoFlags>},
    {"SYSAUDIOFLAGS", SETTINGS_BINARY, load_word, save_word, system_field<&SystemBase::audioFlags>},
    {"SYSIOFLAGS", SETTINGS_BINARY, load_word, save_word, system_field<&SystemBase::inputFlags>},
    {"SYSVIDEOMODE", SETTINGS_BINARY, load_video_mode, save_video_mode, nullptr},
    {"WINWAVEFORMAT", SETTINGS_BINARY, load_wave_format, save_wave_format, nullptr},
    {"WINSPEAKERCONFIG", SETTINGS_BINARY, load_word, save_word, device_field<&DeviceSettings::speakerConfig>},
    {"MODVOLUME", SETTINGS_BINARY, load_word, save_word, system_field<&SystemBase::musicVolume>},
    {"FXVOLUME", SETTINGS_BINARY, load_word, save_word, system_field<&SystemBase::effectsVolume>},
    {"VOICEVOLUME", SETTINGS_BINARY, load_word, save_word, system_field<&SystemBase::voiceVolume>},
    {"MASTERVOLUME", SETTINGS_BINARY, load_word, save_word, system_field<&SystemBase::masterVolume>},
    {"SHIPCOMPSPEAK", SETTINGS_BINARY, load_word, save_ship_speech,
        device_field<&DeviceSettings::shipComputerSpeech>},
    {"WINDSGUID", SETTINGS_BINARY, load_guid, save_guid, device_field<&DeviceSettings::directSoundGuid>},
    {"SYSNUM3DSOUNDS", SETTINGS_BINARY, load_word, save_word, system_field<&SystemBase::num3DSounds>},
    {"JOYGUID", SETTINGS_BINARY, load_guid, save_guid, device_field<&DeviceSettings::joystickGuid>},
    {"FFGAIN", SETTINGS_BINARY, load_word, save_word, device_field<&DeviceSettings::forceFeedbackGain>},
    {"JOYDEADZONE", SETTINGS_BINARY, load_word, save_word, device_field<&DeviceSettings::joystickDeadZone>},
    {"KEYMAPPING", SETTINGS_BINARY, load_key_mapping, save_key_mapping, nullptr},
    {"WINDDDEVICE", SETTINGS_BINARY, load_display_device, save_display_device, nullptr},
    {"WINDDGAMMA", SETTINGS_BINARY, load_gamma_ramp, save_gamma_ramp, nullptr},
    {"SYSD3DFLAGS", SETTINGS_BINARY, load_word, save_word, system_field<&SystemBase::d3dFlags>},
    {"LOWERAQCFPS", SETTINGS_BINARY, load_frame_rate, save_frame_rate,
        system_field<&SystemBase::lowerFrameRate>},
    {"UPPERAQCFPS", SETTINGS_BINARY, load_frame_rate, save_frame_rate,
        system_field<&SystemBase::upperFrameRate>},
    {"SYSPROFILINGFLAGS", SETTINGS_BINARY, nullptr, save_word, system_field<&SystemBase::runFlags2>},
    {"WINTEXTUREFORMAT", SETTINGS_BINARY, load_word, save_word, device_field<&DeviceSettings::textureFormat>},
    {"WINTEXTURE2FORMAT", SETTINGS_BINARY, load_word, save_word,
        device_field<&DeviceSettings::texture2Format>},
    {"WIND3DDRIVER", SETTINGS_BINARY, load_d3d_driver, save_d3d_driver, nullptr},
    {"PLAYERNAME", SETTINGS_SZ, load_player_name, save_text, device_field<&DeviceSettings::playerName>},
    {"SESSIONNAME", SETTINGS_SZ, load_text, save_text, device_field<&DeviceSettings::sessionName>},
    {"PLAYERSHIP", SETTINGS_DWORD, load_word, save_word, device_field<&DeviceSettings::playerShip>},
    {"SERVICEPROVIDER", SETTINGS_BINARY, load_guid, save_guid_when_set,
        device_field<&DeviceSettings::serviceProvider>},
};
// Adding or removing a row fails the build until this count is changed with it.
static_assert(sizeof kSettingValues / sizeof kSettingValues[0] == 31);
} // namespace

// Accepts "%06d" and "100%%_%u"; refuses "%s", "%5%" and "%ld". The length limit leaves room for
// the closing zero in a buffer of kCapturePatternBuffer bytes.
bool SYS_IsSafeCapturePattern(const char* pattern)
{
    if (!pattern || std::strlen(pattern) >= kCapturePatternBuffer)
        return false;
    int numbers = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%')
            continue;
        // Steps onto the character after the sign. If the text ends there, the conversion test
        // below refuses the zero byte and returns before the loop could step past the end.
        ++p;
        if (*p == '%')
            continue;
        if (*p == '0')
            ++p;
        // At most two width digits after an optional leading 0, which keeps the padded number
        // short: "%99d" passes, "%100d" stops at its third digit.
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
            if (++digits > 2)
                return false;
        if (*p != 'd' && *p != 'i' && *p != 'u')
            return false;
        ++numbers;
    }
    // Without a number every name would be the same; a second one would read an argument beyond
    // the single number.
    return numbers == 1;
}

// Needs the record and its description, which supplies the product name. The answer 1 says only
// that the key was opened, not that any value was found or accepted.
int32_t SYS_LoadSettings()
{
    if (!gSystemBase)
        return 0;
    char path[128];
    key_path(path, sizeof path, kMakerKey);
    SettingsKey* key = PLAT_OpenSettingsKey(path);
    if (!key)
        return 0;
    for (const SettingValue& value : kSettingValues)
        if (value.load)
            value.load(key, value);
    PLAT_CloseSettingsKey(key);
    return 1;
}

// Creates the key when it is missing, where loading only opens one. Rows after a failed one are
// not tried, so they keep what the key held before.
int32_t SYS_SaveSettings()
{
    if (!gSystemBase)
        return 0;
    char path[128];
    key_path(path, sizeof path, kMakerKey);
    SettingsKey* key = PLAT_CreateSettingsKey(path);
    if (!key)
        return 0;
    int32_t ok = 1;
    for (const SettingValue& value : kSettingValues) {
        if (value.save(key, value) == Saved::Failed) {
            ok = 0;
            break;
        }
    }
    // What was written before a failure is kept.
    if (!PLAT_CloseSettingsKey(key))
        ok = 0;
    return ok;
}

void SYS_DeleteSettings()
{
    if (gSystemBase)
        PLAT_DeleteSettingsKey(kMakerKey, gSystemBase->description->productName);
}

// Must run while the record and its capture pattern still exist, as the save reads both. Without a
// record it still frees the device settings and ends the platform.
void SYS_CloseSettings(int32_t code)
{
    if (gSystemBase) {
        // The bit makes a second close with code 0 skip the save. It is set after the write, and
        // this flag word is never loaded back, so a stored value cannot block the save of a later
        // run.
        if (code == 0 && !(gSystemBase->runFlags2 & RUN2_SETTINGS_WRITTEN)) {
            SYS_SaveSettings();
            gSystemBase->runFlags2 |= RUN2_SETTINGS_WRITTEN;
        }
        // Code 35 never passes the test for 0 above, so nothing is written before the key is
        // removed.
        if (code == 35)
            SYS_DeleteSettings();
    }
    // Comes after the save, which reads the device GUIDs and texts freed here.
    SYS_FreeDeviceSettings();
    gOs->quit();
}

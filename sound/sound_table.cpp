/*
 * Holds the table of numbered effects, loads their samples into the shared cache on first use and
 * starts them through SFX_PlaySample. The table is expanded from runs of ids and gives each listed
 * effect its priority, base volume and flags. Its `cached` mark spares a search of the cache on
 * later plays and tells SFX_FreeTableSamples what to release. Effects placed in the world get a
 * volume from their distance to the camera and a pan from their direction.
 */
#include "sound/sound_table.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine3d/services.h"
#include "script/services.h"
#include "sound/audio_device.h"
#include "sound/samples.h"
#include "sound/sound_effect_base.h"

namespace {

// Both ends belong to the run. A negative volume stands for 255, and one above 255 keeps a placed
// effect at full volume over a longer distance.
struct Run {
    int16_t first, last;
    int32_t priority, volume;
    uint32_t flags;
};

// The effects, runs of equal rows; ids not listed have no entry.
constexpr Run kRuns[] = {{0, 0, 210, 128, 0}, {1, 1, 50, 100, 0}, {2, 2, 180, 155, 0}, {3, 3, 180, 115, 0},
    {4, 4, 180, 155, 0}, {5, 5, 180, 100, 0}, {100, 110, 180, 0, 0x21}, {800, 822, 180, 0, 0x40},
    {900, 902, 180, 256, 0x40}, {903, 903, 180, 250, 0x40}, {904, 904, 180, 500, 0x40},
    {905, 905, 180, 1000, 0x40}, {906, 906, 180, 2000, 0x40}, {907, 907, 180, 5000, 0x40},
    {908, 908, 180, 10000, 0x40}, {909, 911, 180, 205, 0}, {912, 917, 180, 175, 0}, {918, 918, 200, 1000, 0},
    {919, 919, 200, 2000, 0}, {920, 920, 200, 5000, 0}, {921, 922, 180, -100, 0}, {923, 925, 180, 255, 0x40},
    {926, 927, 180, -100, 0x40}, {928, 929, 180, 255, 0x40}, {930, 930, 180, 255, 0},
    {931, 934, 180, -100, 0}, {935, 935, 180, 255, 0}, {936, 936, 180, -100, 0}, {937, 939, 120, -100, 0},
    {940, 941, 180, -100, 0}, {942, 942, 180, -100, 0x40}, {943, 943, 180, 255, 0x40},
    {944, 944, 180, 200, 0x40}, {945, 945, 180, 255, 0x40}, {946, 946, 180, 200, 0},
    {947, 948, 255, 255, 0x40}, {949, 952, 120, -100, 0}, {953, 957, 190, 255, 0}, {958, 960, 180, 255, 0},
    {961, 961, 150, 200, 0x40}, {962, 963, 150, 210, 0}, {964, 964, 150, 210, 0x40},
    {965, 971, 150, 255, 0x40}, {972, 972, 150, 255, 0}, {973, 973, 150, 255, 0x40},
    {974, 974, 150, 80, 0x40}, {975, 975, 150, 255, 0x40}, {976, 976, 150, 190, 0x40},
    {977, 977, 150, 235, 0x40}, {978, 978, 150, 225, 0x40}, {979, 979, 150, 200, 0}, {980, 981, 150, 150, 0},
    {982, 982, 150, 110, 0}, {983, 986, 250, 255, 0x40}, {987, 991, 250, 255, 0}};

// Has to stay above the highest id in kRuns, because make_table indexes the arrays without a
// check.
constexpr int kTableIds = 1000;

// Entry of every id 0..999; priority 0 and no flags, volume 0: no entry.
struct Table {
    std::array<SFXSoundEntry, kTableIds> entries {};
    std::array<bool, kTableIds> present {};
};

Table make_table()
{
    Table t;
    for (const Run& run : kRuns)
        for (int id = run.first; id <= run.last; ++id) {
            t.entries[id] = {run.priority, run.volume, run.flags, false};
            t.present[id] = true;
        }
    return t;
}

// Not constant, since the `cached` marks change as samples are loaded and freed.
Table gTable = make_table();

// Loads the numbered sample into the cache unless it is there: its node, or none.
SFXCacheNode* load_numbered(int32_t id)
{
    if (!gAudioDevice || (gAudioDevice->flags & AUDF_EFFECTS_OFF) || !gSoundEffectBase)
        return nullptr;
    // Looking in the cache first keeps a repeated load from adding a second node for the id.
    if (SFXCacheNode* node = SFX_FindCachedSample(id))
        return node;
    const SFXSoundEntry* entry = SFX_SoundEntry(id);
    auto* node = static_cast<SFXCacheNode*>(SYS_AllocMem(sizeof(SFXCacheNode), MEMF_CLEAR));
    if (!node)
        return nullptr;
    node->id = id;
    node->loadFlags = entry ? (entry->flags & 0xffff) : 0;
    char name[32];
    SFX_SampleFileName(id, name, sizeof(name));
    node->sample = SFX_LoadSampleFile(name, node->loadFlags);
    if (!node->sample) {
        // The node is not in the list yet, so freeing it is all the cleanup a failed load needs.
        SYS_FreeMem(node, sizeof(SFXCacheNode));
        return nullptr;
    }
    SYS_AddHead(&gSoundEffectBase->samples, &node->link);
    return node;
}

// The effect's sample, loaded through the table when the table has not loaded it yet.
bool ensure_loaded(int32_t id, SFXSoundEntry* entry)
{
    if (entry && entry->cached)
        return true;
    const bool loaded = load_numbered(id) != nullptr;
    // A failed load leaves the mark false, so the next play tries again.
    if (entry)
        entry->cached = loaded;
    return loaded;
}

// Without an entry the volume is 0, which SFX_PlaySample takes as the sample's own.
int32_t base_volume(const SFXSoundEntry* entry)
{
    if (!entry)
        return 0;
    return entry->volume < 0 ? 255 : entry->volume;
}

// Square root rounded down, found one binary digit per pass from the highest power of four in 64
// bits: 17 gives 4.
uint64_t isqrt64(uint64_t n)
{
    uint64_t root = 0;
    for (uint64_t bit = uint64_t(1) << 62; bit != 0; bit >>= 2) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

} // namespace

SFXSoundEntry* SFX_SoundEntry(int32_t id)
{
    if (id < 0 || id >= kTableIds || !gTable.present[id])
        return nullptr;
    return &gTable.entries[id];
}

void SFX_LoadSample(int32_t callerSlot, int32_t callerHandle, int32_t id, int32_t answerFlag)
{
    SFXCacheNode* node = load_numbered(id);
    if (node) {
        const SFXSoundEntry* entry = SFX_SoundEntry(id);
        // Done for a sample that was already cached too, so each load resets its volume and pan.
        node->sample->volume = static_cast<int16_t>(entry ? entry->volume : 0);
        node->sample->pan = 0;
    }
    if (answerFlag)
        SE_ReplyToCaller(callerSlot, callerHandle, node ? 1 : 0);
}

// Answers 1 once the sample is loaded, even when SFX_PlaySample then refuses to start it.
int32_t SFX_PlayEffect(int16_t id, int32_t pan)
{
    SFXSoundEntry* entry = SFX_SoundEntry(id);
    if (!ensure_loaded(id, entry))
        return 0;
    if (pan == 0 || pan == -1)
        pan = 64;
    const uint32_t flags = entry ? entry->flags : 0;
    const int32_t length = (flags & SNDF_LOOP) ? -1 : 0;
    // A 3D effect gets priority 255 whatever its table entry says.
    const int32_t priority = (flags & SNDF_3D) ? 255 : (entry ? entry->priority : 0);
    SFX_PlaySample(0, 0, id, length, 0, base_volume(entry), priority, pan);
    return 1;
}

// Pan from the cosine between the direction to the sound and the camera row, where 65,536 stands
// for 1. A sound straight along a row of that length gives 65,536 / 2048 + 64 = 96, one opposite
// 32, and one at a right angle 64.
int32_t SFX_PanAt(const int32_t delta[3], const int32_t cameraRow[3])
{
    int64_t d[3] = {delta[0], delta[1], delta[2]};
    // Besides having no direction, a zero vector would keep the enlarging loop below running
    // forever.
    if (d[0] == 0 && d[1] == 0 && d[2] == 0)
        return 64;
    auto largest = [&] { return std::max({std::llabs(d[0]), std::llabs(d[1]), std::llabs(d[2])}); };
    // Brings the largest component into 1,572,864..6,291,455, so small vectors keep their
    // precision when squared. The limits lie a factor of 4 apart, so a vector reduced here is not
    // enlarged again by the next loop.
    while (largest() > 6291455)
        for (int64_t& c : d)
            c /= 4;
    while (largest() < 1572864)
        for (int64_t& c : d)
            c *= 4;
    uint64_t sum = 0;
    for (const int64_t c : d)
        sum += static_cast<uint64_t>((c * c + 0x8000) >> 16);
    const int64_t n = static_cast<int64_t>(isqrt64(sum << 16));
    int64_t s = 0;
    for (int i = 0; i < 3; ++i) {
        const int64_t u = n ? d[i] * 65536 / n : 0;
        s += (u * cameraRow[i] + 0x8000) >> 16;
    }
    return static_cast<int32_t>(s / 2048 + 64);
}

// Loses one volume step per 1000 units along the axis with the largest distance: base 1000 at
// 800,000 units gives 200.
int32_t SFX_VolumeAt(int32_t baseVolume, const int32_t delta[3])
{
    const int64_t distance = std::max({std::llabs(delta[0]), std::llabs(delta[1]), std::llabs(delta[2])});
    const int64_t v = baseVolume - distance / 1000;
    if (v >= 256)
        return 255;
    // The floor is 1 because SFX_PlaySample would read 0 as the sample's own volume.
    if (v <= 0)
        return 1;
    return static_cast<int32_t>(v);
}

// Answers the channel or -1, unlike SFX_PlayEffect with its 1 or 0.
int32_t SFX_PlayEffectAt(int32_t id, const B3DInstance* instance, const B3DInstance* camera)
{
    SFXSoundEntry* entry = SFX_SoundEntry(id);
    if (!ensure_loaded(id, entry))
        return -1;
    const int32_t volume = base_volume(entry);
    const uint32_t flags = entry ? entry->flags : 0;
    const int32_t length = (flags & SNDF_LOOP) ? -1 : 0;
    const int32_t priority = entry ? entry->priority : 0;
    // With no position to compare, or when the camera itself is the source, the effect plays
    // centred at its base volume.
    if (!instance || !camera || instance == camera)
        return SFX_PlaySample(0, 0, id, length, 0, volume, priority, 64);
    int32_t delta[3];
    // Subtracted in 64 bits and then clamped, since two far apart positions can differ by more
    // than 32 bits hold.
    for (int i = 0; i < 3; ++i)
        delta[i] = static_cast<int32_t>(std::clamp<int64_t>(
            int64_t(instance->worldPosition[i]) - camera->worldPosition[i], INT32_MIN + 1, INT32_MAX));
    const int32_t row[3] = {camera->worldRotation[0], camera->worldRotation[1], camera->worldRotation[2]};
    return SFX_PlaySample(0, 0, id, length, 0, SFX_VolumeAt(volume, delta), priority, SFX_PanAt(delta, row));
}

// Releases only what ensure_loaded marked; a sample loaded solely through SFX_LoadSample has no
// mark and stays cached.
void SFX_FreeTableSamples()
{
    if (!gAudioDevice)
        return;
    for (int id = 0; id < kTableIds; ++id) {
        SFXSoundEntry& entry = gTable.entries[id];
        if (!gTable.present[id] || !entry.cached)
            continue;
        // Each call finishes one channel, so it repeats until none plays the id; only then is the
        // sample freed.
        while (SFX_StopSampleChannels(id)) { }
        SFX_FreeCachedSample(id);
        entry.cached = false;
    }
}

// A texture-cache hit (the slot's picture already in its entry) against a std::unordered_map lookup of the
// same slot numbers, over 150 textures of 64 by 64 pixels on a 16-bit screen's texture formats.

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/jpeg/jpeg.h"
#include "system/services.h"
#include "tools/images/jpeg_writer.h"
#include "tools/images/picture.h"

namespace {

// Compares two ways from a slot number to its place in the texture cache. The fixture sets up an
// in-memory display and 3D device, loads one small JPEG into 150 slots, and looks each up once so
// that its picture is in the cache; the places found also fill the map. Both benchmarks then walk
// the same shuffled list of slots from its start, so they differ only in the lookup.
constexpr int32_t kFirstSlot = 23;
constexpr size_t kTextures = 150;

struct Fixture {
    SystemBase base {};
    DisplayRecord display {};
    D3DDeviceRecord device {};
    std::vector<DDPixelFormat> formats;
    std::string picture;
    std::vector<int16_t> textured;
    std::vector<int16_t> slots; // in lookup order
    std::unordered_map<int16_t, int32_t> map;

    Fixture()
    {
        gSystemBase = &base;
        base.d3dFlags = D3DF_TEXTURES | D3DF_NOALPHATEXTURES;
        gJpeg = &kTurboJpeg;
        kMemoryDDraw.create(nullptr, &gDirectDraw);
        // A lambda without captures can be passed as a plain function pointer, so the vector
        // reaches it through the context argument.
        gD3D->enumTextureFormats(
            gDirectDraw, &d3d_common::kDeviceGuid,
            [](const DDPixelFormat* f, void* context) {
                static_cast<std::vector<DDPixelFormat>*>(context)->push_back(*f);
                return true;
            },
            &formats);
        device.guid = d3d_common::kDeviceGuid;
        device.hardware = d3d_common::hardware_desc();
        device.textureFormatCount = static_cast<int16_t>(formats.size());
        // The record points into the vector, so formats must not grow after this.
        device.textureFormats = formats.data();
        display.devices[0].d3dCount = 1;
        display.devices[0].d3d[0].record = &device;
        display.deviceCount = 1;
        // Describes 16-bit pixels of 5, 6 and 5 bits: red from bit 11, green from bit 5, and blue
        // from bit 0, its shift left at zero.
        display.depth = 16;
        display.redShift = 11;
        display.redWidth = 5;
        display.greenShift = 5;
        display.greenWidth = 6;
        display.blueWidth = 5;
        gDisplay = &display;
        gDisplayDeviceIndex = 0;
        gD3DDriverIndex = 0;
        if (!B3D_OpenBase() || !R3D_ClearTextureSlots() || !R3D_ChooseTextureFormats())
            std::abort();
        picture = images::WriteJpeg(images::ParsePicture("size 64 64\ngradient 0 0 64 64 204060 f0a010 h\n"));
        // Textured slots with pictures from files: no blanks, no kept textures.
        for (int32_t slot = kFirstSlot; textured.size() < kTextures; ++slot)
            if (!gMaterials[slot].blankWidth && !(gMaterials[slot].flags & R3DMF_KEPT))
                textured.push_back(static_cast<int16_t>(slot));
        for (int16_t slot : textured) {
            PLAT_SetMemoryFile(
                ("Tex/true/" + std::to_string(slot) + ".jpg").c_str(), picture.data(), picture.size());
            // The slot number serves as the picture number too, which is why the file above is
            // named after the slot.
            if (!R3D_LoadTextureSlot(slot, slot))
                std::abort();
            gTextureSlots[slot].cachePage
                = static_cast<int16_t>(R3D_CacheClass(64, 64, R3D_SlotCacheKind(slot)));
        }
        // A second pass, made once all the slots are loaded. A place of -1 means that none was
        // found, and the benchmark cannot go on without one.
        for (int16_t slot : textured) {
            const int32_t place = R3D_FindTextureSlot(slot);
            if (place == -1)
                std::abort();
            // As the load of every slot places it.
            gTextureSlots[slot].cacheIndex = static_cast<int16_t>(place & 0xFFFF);
            map.emplace(slot, place);
        }
        // A fixed seed gives the same order in every run. The 4096 lookups over 150 slots repeat
        // slots in a scattered order, and the unsigned arithmetic simply wraps.
        uint32_t seed = 11;
        for (int i = 0; i < 4096; ++i) {
            seed = seed * 1664525 + 1013904223;
            slots.push_back(textured[seed % kTextures]);
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void TextureCacheHit(benchmark::State& state)
{
    Fixture& f = fixture();
    // The count must be the same after the loop: a changed count means that a picture was loaded
    // again, so the time would not be that of hits alone.
    const int32_t loads = gTextureLoads;
    size_t i = 0;
    for (auto _ : state) {
        int32_t place = R3D_FindTextureSlot(f.slots[i]);
        benchmark::DoNotOptimize(place);
        i = (i + 1) % f.slots.size();
    }
    if (gTextureLoads != loads)
        state.SkipWithError("a lookup missed");
}

void UnorderedMapLookup(benchmark::State& state)
{
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        auto it = f.map.find(f.slots[i]);
        benchmark::DoNotOptimize(it);
        i = (i + 1) % f.slots.size();
    }
}

BENCHMARK(TextureCacheHit)->Repetitions(7);
BENCHMARK(UnorderedMapLookup)->Repetitions(7);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("TextureCacheHit", "UnorderedMapLookup", 1.5);
    benchmark::Shutdown();
    return 0;
}

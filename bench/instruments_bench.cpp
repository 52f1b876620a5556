// The cockpit instruments' update of one flight frame (HUD_UpdateInstruments, the scanner, the status
// panel and the target monitor) with 20, 200 and 2,000 objects around the player's ship, each size
// doing the same number of objects per iteration, so that the times compare per object: the growth of
// the per-object cost from 20 to 2,000 objects.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/one_triangle_body.h"
#include "bench/ratio_reporter.h"
#include "engine3d/services.h"
#include "flight/services.h"
#include "graphics2d/services.h"
#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/memory_ddraw.h"
#include "script/services.h"
#include "system/services.h"
#include "world/services.h"

namespace {
// The three sizes 20, 200 and 2,000 all divide this exactly, so the integer division in update
// gives 100, 10 and 1 frames per iteration. A size that does not divide it would process fewer
// objects than SetItemsProcessed reports.
constexpr int kObjectsPerIteration = 2000;
constexpr Fixed kSpacing = 150000;

// A cockpit over a sector of n ships on a grid around the player's ship, a third of them hostile, with
// 8-bit instrument bitmaps in the texture slots.
struct Cockpit {
    // Several globals are pointed at members of this object, so it must stay at one address and
    // outlive each engine call made through them. A failure aborts the process, so the destructor
    // has no half-built state to deal with.
    explicit Cockpit(int n)
    {
        gSystemBase = &base;
        base.frameDelay = 20;
        kMemoryDDraw.create(nullptr, &gDirectDraw);
        // The lambda captures nothing and receives the vector through the context argument,
        // storing a copy of each format.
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
        // The pointer is taken only after the enumeration has ended, because a later push_back
        // could move the vector's storage and leave it dangling.
        device.textureFormats = formats.data();
        display.devices[0].d3dCount = 1;
        display.devices[0].d3d[0].record = &device;
        display.deviceCount = 1;
        // 16-bit pixels in 5-6-5 layout: red in bits 11 to 15, green in 5 to 10, blue in 0 to 4,
        // its shift left at zero by the member's initialiser.
        display.depth = 16;
        display.redShift = 11;
        display.redWidth = 5;
        display.greenShift = 5;
        display.greenWidth = 6;
        display.blueWidth = 5;
        gDisplay = &display;
        gDisplayDeviceIndex = 0;
        gD3DDriverIndex = 0;
        SYS_BuildTrigTables();
        if (!SE_OpenStoryBase() || !B3D_OpenBase() || !R3D_ClearTextureSlots() || !R3D_ChooseTextureFormats()
            || !SA_OpenObjectBase())
            std::abort();
        for (int32_t slot : {46, 47, 57, 65, 66, 158})
            install(slot, 128, 128);
        install(56, 128, 64);
        install(219, 256, 256);
        add_one_triangle_body(kFighterBody);
        gSceneSlots = &slots;
        SAObject* sector = SA_AllocObject(SAC_SECTOR, 0);
        ship = SA_AllocObject(SAC_SHIP, 1);
        SA_MoveObjectIntoContainer(ship, sector);
        gObjectBase->playerShip = ship;
        // Bit 3 stands for group 3, which the loop below gives to every third ship; the two must
        // change together or no ship counts as hostile.
        SA_ShipData(ship)->foeMask = 1u << 3;
        // Finds the smallest square grid that holds n ships: side 5 for 20, 15 for 200 and 45 for
        // 2,000.
        int side = 1;
        while (side * side < n)
            ++side;
        for (int i = 0; i < n; ++i) {
            SAObject* other = SA_AllocObject(SAC_SHIP, 1);
            SA_MoveObjectIntoContainer(other, sector);
            // Column and row are centred on the origin. With 20 ships x runs from -300,000 to
            // 300,000 and z from -225,000 to 225,000; the extra half spacing keeps z from ever
            // being 0, so no ship sits on the origin.
            const Fixed x = (i % side - side / 2) * kSpacing;
            const Fixed z = (i / side - side / 2) * kSpacing + kSpacing / 2;
            B3D_InstSetPos(other->inst, x, 0, z);
            // frame() calls only the instruments, so the world and view positions are filled in
            // here by hand; the view then equals the world, without turn or offset.
            for (int k = 0; k < 3; ++k)
                other->inst->viewPosition[k] = other->inst->worldPosition[k] = other->inst->position[k];
            other->flags &= ~SAF_NEW;
            if (i % 3 == 0)
                other->group = 3;
            // Ship 0 also falls into group 3, since 0 % 3 is 0, so the locked target is one of the
            // foes.
            if (i == 0)
                target = other;
        }
        FLY_ResetFlightState();
        HUD_OpenCockpitScene(1);
        HUD_SetTargetLock(3, target);
    }
    // Closes things roughly in the reverse order of opening and clears the global pointers last,
    // so that they still hold during the closing calls. The benchmark function can run several
    // times in one process, and each run builds a new cockpit on the same globals.
    ~Cockpit()
    {
        HUD_CloseCockpitScene();
        FLY_ResetFlightState();
        SA_CloseObjectBase();
        R3D_FreeTextures();
        B3D_FreeWorld();
        B3D_CloseBase();
        SE_CloseStoryBase();
        gSceneSlots = nullptr;
        gDisplay = nullptr;
        gSystemBase = nullptr;
    }
    // Gives the slot a new 8-bit bitmap with a full palette of 256 entries, or aborts.
    static void install(int32_t slot, int16_t w, int16_t h)
    {
        RBM* bitmap = RBM_AllocBitmap(w, h, 8, RBMF_CHUNKY | RBMF_NOMASK | RBMF_ROWTABLES);
        if (!bitmap || !RBM_AllocPalette(bitmap, 256, 0))
            std::abort();
        // Each channel is one byte repeated through all four bytes of the entry: pen 1 gets
        // 0x6f6f6f6f, 0x94949494 and 0xb9b9b9b9. The factors 3, 4 and 5 make the channels differ.
        for (uint32_t pen = 0; pen < 256; ++pen)
            for (int c = 0; c < 3; ++c)
                RBM_PaletteEntry(bitmap->palette, pen)[c] = ((pen * (c + 3) * 37) & 0xff) * 0x01010101u;
        RBM_TouchPalette(bitmap);
        gTextureSlots[slot].bitmap = bitmap;
    }
    // Game time moves on by the same 20 that the constructor set as frameDelay, so the two agree
    // on the length of a frame.
    void frame()
    {
        base.gameTime += 20;
        HUD_UpdateInstruments();
        HUD_DrawScanner(ship);
        HUD_DrawStatusBars(ship);
        HUD_DrawTargetMonitor(ship);
    }

    SystemBase base {};
    DisplayRecord display {};
    D3DDeviceRecord device {};
    std::vector<DDPixelFormat> formats;
    SceneSlots slots {};
    SAObject* ship = nullptr;
    SAObject* target = nullptr;
};

void update(benchmark::State& state, int n)
{
    // Built before the timed loop, so setting up the sector is not part of the measurement.
    Cockpit cockpit(n);
    for (auto _ : state)
        for (int round = 0; round < kObjectsPerIteration / n; ++round)
            cockpit.frame();
    state.SetItemsProcessed(state.iterations() * kObjectsPerIteration);
}

void BM_Instruments20(benchmark::State& state)
{
    update(state, 20);
}

void BM_Instruments200(benchmark::State& state)
{
    update(state, 200);
}

void BM_Instruments2000(benchmark::State& state)
{
    update(state, 2000);
}

BENCHMARK(BM_Instruments20)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_Instruments200)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_Instruments2000)->Unit(benchmark::kMicrosecond)->Repetitions(3);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions. Each iteration covers 2,000 objects at each
    // size, so the ratio of iteration times is also the ratio per object.
    reporter.printRatio("BM_Instruments200", "BM_Instruments20", 1.3);
    reporter.printRatio("BM_Instruments2000", "BM_Instruments20", 1.3);
    benchmark::Shutdown();
    return 0;
}

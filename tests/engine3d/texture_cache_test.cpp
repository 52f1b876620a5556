// The texture cache: classes, pages built from the demand, hits, eviction with the cache's own clock,
// locks, marking empty, handle swaps around a mesh's draw, and the software page.
#include "engine3d/texture_cache.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/engine3d/texture_fixture.h"

namespace {

using TextureCache = TextureTest;

int32_t page_of(int32_t place)
{
    return place >> 16;
}
int32_t index_of(int32_t place)
{
    return place & 0xFFFF;
}

} // namespace

TEST_F(TextureCache, ATextureTakesTheFirstClassOfItsSizeAndKind)
{
    struct Case {
        int32_t width, height;
        int16_t kind;
        int32_t cacheClass;
    };
    const Case cases[] = {
        {64, 64, 0, 5},
        {63, 64, 0, -1},
        {65, 64, 0, -1},
        {128, 128, 0, 3},
        {128, 127, 0, -1},
        {256, 256, 0, 2},
        {256, 256, R3DCK_KEPT, 1},
        {128, 128, R3DCK_KEPT, 4},
        {128, 128, R3DCK_ALPHA, 8},
        {64, 64, R3DCK_ALPHA, 10},
        {256, 256, R3DCK_ALPHA, 11},
        {256, 256, R3DCK_ALPHA | R3DCK_KEPT, 7},
        {128, 128, R3DCK_ALPHA | R3DCK_KEPT, 9},
        {256, 256, R3DCK_CAPTURE, 6},
        {64, 64, R3DCK_KEPT, -1},
        {0, 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R3D_CacheClass(c.width, c.height, c.kind), c.cacheClass) << c.width << " " << c.kind;
    gD3DHardwareDevice = 0;
    EXPECT_EQ(R3D_CacheClass(96, 96, 0), 0); // one page without a hardware colour model
    gD3DHardwareDevice = 1;
    // The kind of a slot.
    EXPECT_EQ(R3D_SlotCacheKind(23), 0);
    EXPECT_EQ(R3D_SlotCacheKind(61), R3DCK_KEPT);
    EXPECT_EQ(R3D_SlotCacheKind(160), R3DCK_KEPT); // alpha textures are off
    gSystemBase->d3dFlags &= ~D3DF_NOALPHATEXTURES;
    EXPECT_EQ(R3D_SlotCacheKind(160), R3DCK_ALPHA | R3DCK_KEPT);
    EXPECT_EQ(R3D_SlotCacheKind(69), R3DCK_ALPHA);
}

TEST_F(TextureCache, ARepeatedLookupHitsAndLoadsNothing)
{
    writeTexture(23, 64);
    ASSERT_EQ(R3D_LoadTextures(), 1);
    const int32_t loads = gTextureLoads;
    EXPECT_GE(loads, 1);
    const int32_t first = R3D_FindTextureSlot(23);
    ASSERT_NE(first, -1);
    EXPECT_EQ(page_of(first), 5);
    gSystemBase->gameTime = 500;
    EXPECT_EQ(R3D_FindTextureSlot(23), first);
    EXPECT_EQ(gTextureLoads, loads);
    EXPECT_EQ(gTextureCache[5][index_of(first)].lastUse, 500); // the lookup refreshed its age
    EXPECT_EQ(gTextureCache[5][index_of(first)].owner, 23);
    // Untextured slots and slots outside the table have no entry.
    EXPECT_EQ(R3D_FindTextureSlot(0), -1);
    EXPECT_EQ(R3D_FindTextureSlot(-1), -1);
    EXPECT_EQ(R3D_FindTextureSlot(kTextureSlots), -1);
}

TEST_F(TextureCache, PagesAreSizedByTheDemandAndCappedPerClass)
{
    for (int32_t slot : {23, 24, 25})
        writeTexture(slot, 256);
    for (int32_t slot : {30, 31})
        writeTexture(slot, 128);
    ASSERT_EQ(R3D_LoadTextures(), 1);
    EXPECT_EQ(gCacheEntryCounts[2], 2); // three 256 by 256 textures, two entries at most
    EXPECT_EQ(gCacheEntryCounts[3], 2);
    EXPECT_EQ(gCacheEntryCounts[1], 2); // the blanks 61 and 236
    EXPECT_EQ(gCacheEntryCounts[4], 5); // the blanks 62 to 66
    EXPECT_EQ(gCacheEntryCounts[5], 0);
    EXPECT_EQ(gCacheEntryCounts[6], 0); // no motion blur
    EXPECT_EQ(gCachePageCount, kCachePagesWithoutAlpha);
    for (int c = kCachePagesWithoutAlpha; c < kCachePages; ++c)
        EXPECT_EQ(gCacheEntryCounts[c], 0) << c;
    const R3DCacheEntry& fresh = gTextureCache[3][0];
    ASSERT_NE(fresh.bitmap, nullptr);
    EXPECT_TRUE(fresh.bitmap->flags & RBMF_VIEW);
    EXPECT_TRUE(fresh.bitmap->flags & RBMF_MIPMAP);
    EXPECT_FALSE(gTextureCache[4][0].bitmap->flags & RBMF_MIPMAP); // kept textures have no mip levels
}

TEST_F(TextureCache, MotionBlurGivesTheCaptureClassItsTiles)
{
    gSystemBase->d3dFlags |= D3DF_MOTIONBLUR;
    screen.visible()->width = 640;
    screen.visible()->height = 480;
    writeTexture(23, 64);
    ASSERT_EQ(R3D_LoadTextures(), 1);
    EXPECT_EQ(gCacheClasses[6].mostEntries, 6); // 3 by 2 tiles
    EXPECT_EQ(gCacheEntryCounts[6], 6);
    screen.visible()->width = TestScreen::kWidth;
    screen.visible()->height = TestScreen::kHeight;
}

TEST_F(TextureCache, AFullPageEvictsTheOldestWithTheCachesOwnClock)
{
    for (int32_t slot : {23, 24, 25})
        writeTexture(slot, 256);
    gSystemBase->gameTime = 1000;
    ASSERT_EQ(R3D_LoadTextures(), 1);
    // 23 and 24 went in at 1000; 25 found both used at that moment: the cache's clock moved on 1 ms, the
    // game clock did not, and the lower entry gave way.
    EXPECT_EQ(gSystemBase->gameTime, 1000u);
    EXPECT_EQ(gCacheClockOffset, 1);
    EXPECT_EQ(gTextureCache[2][0].owner, 25);
    EXPECT_EQ(gTextureCache[2][0].lastUse, 1001);
    EXPECT_EQ(gTextureCache[2][1].owner, 24);
    // Now 24 (used at 1000) is the oldest.
    const int32_t loads = gTextureLoads;
    const int32_t place = R3D_FindTextureSlot(23);
    EXPECT_EQ(place, 2 << 16 | 1);
    EXPECT_EQ(gTextureLoads, loads + 1);
    EXPECT_EQ(gTextureCache[2][1].owner, 23);
    // Entries used before the clock's present moment by more than the newest: the largest age goes.
    gSystemBase->gameTime = 5000;
    gTextureCache[2][0].lastUse = 4000;
    gTextureCache[2][1].lastUse = 3000;
    EXPECT_EQ(R3D_FindTextureSlot(24), 2 << 16 | 1);
    // Entries used after the clock's present moment (the game clock went back): still the oldest goes.
    gSystemBase->gameTime = 100;
    gCacheClockOffset = 0;
    gTextureCache[2][0].lastUse = 300;
    gTextureCache[2][1].lastUse = 200;
    EXPECT_EQ(R3D_FindTextureSlot(23), 2 << 16 | 1);
    EXPECT_EQ(R3D_CacheClock(), 201);
}

TEST_F(TextureCache, ALockedSlotKeepsItsEntry)
{
    for (int32_t slot : {23, 25, 26})
        writeTexture(slot, 256);
    ASSERT_EQ(R3D_LoadTextures(), 1);
    // 26 (flag 0x20) went in first and locked its entry.
    EXPECT_EQ(gTextureCache[2][0].owner, 26);
    EXPECT_EQ(gTextureCache[2][0].flags, R3DCEF_LOCKED);
    for (int round = 0; round < 4; ++round) {
        gSystemBase->gameTime += 100;
        EXPECT_EQ(index_of(R3D_FindTextureSlot(round % 2 ? 23 : 25)), 1) << round;
        EXPECT_EQ(gTextureCache[2][0].owner, 26);
    }
    EXPECT_EQ(R3D_FindTextureSlot(26), 2 << 16);
}

TEST_F(TextureCache, APageOfLockedEntriesAnswersNoneAtOnce)
{
    for (int32_t slot : {23, 25, 26})
        writeTexture(slot, 256);
    gMaterials[23].flags |= R3DMF_FIRSTPASS;
    EXPECT_EQ(R3D_LoadTextures(), 0); // 25 finds no entry it may take
    EXPECT_EQ(gTextureCache[2][0].flags & gTextureCache[2][1].flags, R3DCEF_LOCKED);
    const int32_t offset = gCacheClockOffset;
    EXPECT_EQ(R3D_FindTextureSlot(25), -1);
    EXPECT_EQ(gCacheClockOffset, offset);
    EXPECT_EQ(gSystemBase->gameTime, 0u);
}

TEST_F(TextureCache, AfterMarkingEmptyEveryPictureIsUploadedAgain)
{
    for (int32_t slot : {23, 25, 26})
        writeTexture(slot, 256);
    writeTexture(30, 128);
    ASSERT_EQ(R3D_LoadTextures(), 1);
    R3D_MarkTextureCacheEmpty();
    for (int c = 1; c < gCachePageCount; ++c)
        for (int32_t i = 0; i < gCacheEntryCounts[c]; ++i)
            EXPECT_EQ(gTextureCache[c][i].owner, -1) << c << " " << i;
    EXPECT_EQ(gTextureCache[2][0].flags, R3DCEF_LOCKED); // locks stay
    const int32_t handle30 = gTextureCache[3][0].handle;
    int32_t loads = gTextureLoads;
    gSystemBase->gameTime = 10;
    EXPECT_EQ(R3D_FindTextureSlot(30), 3 << 16);
    EXPECT_EQ(gTextureLoads, ++loads);
    EXPECT_EQ(gTextureCache[3][0].handle, handle30); // handles stay
    // The locked slot's picture goes into the other entry, which is locked in turn.
    EXPECT_EQ(R3D_FindTextureSlot(26), 2 << 16 | 1);
    EXPECT_EQ(gTextureLoads, ++loads);
    EXPECT_EQ(gTextureCache[2][1].flags, R3DCEF_LOCKED);
    EXPECT_EQ(R3D_FindTextureSlot(23), -1);
}

TEST_F(TextureCache, WithAlphaTexturesOnTwelvePagesAreBuilt)
{
    gSystemBase->d3dFlags &= ~D3DF_NOALPHATEXTURES;
    writeTexture(69, 64);
    writeTexture(23, 64);
    ASSERT_EQ(R3D_LoadTextures(), 1);
    EXPECT_EQ(gCachePageCount, kCachePages);
    EXPECT_EQ(gTextureSlots[69].cachePage, 10);
    EXPECT_EQ(gCacheEntryCounts[10], 1);
    EXPECT_EQ(gCacheEntryCounts[5], 1);
    const DDSurface* alpha = static_cast<const DDSurface*>(gTextureCache[10][0].bitmap->surface->texture);
    EXPECT_EQ(alpha->desc.format.alphaMask, 0xF000u);
    EXPECT_EQ(gTextureSurfaceFormat, 0);
}

TEST_F(TextureCache, ASwapGivesTheBoundHandleTheWantedPicture)
{
    for (int32_t slot : {90, 91, 92})
        writeTexture(slot, 64);
    ASSERT_EQ(R3D_LoadTextures(), 1);
    const int32_t h90 = gTextureSlots[90].textureHandle, h91 = gTextureSlots[91].textureHandle;
    ASSERT_NE(h90, h91);
    const int32_t entry91 = gTextureSlots[91].cacheIndex;
    int32_t place = 0;
    // Slot 91's picture under slot 90's handle.
    EXPECT_EQ(R3D_MakeTextureResident(90, 91, &place), 1);
    EXPECT_EQ(index_of(place), entry91);
    EXPECT_EQ(gTextureSwaps, 1);
    auto* texture91 = static_cast<DDSurface*>(gTextureCache[5][entry91].bitmap->surface->texture);
    EXPECT_EQ(R3D_TextureOfHandle(h90), texture91);
    EXPECT_EQ(gTextureCache[5][entry91].handle, h90);
    EXPECT_EQ(gTextureSlots[90].cacheIndex, entry91);
    EXPECT_EQ(gTextureSlots[91].cacheIndex, entry91 == 0 ? 1 : 0);
    // Asked again, the handle already names it: no swap.
    EXPECT_EQ(R3D_MakeTextureResident(90, 91, &place), 0);
    EXPECT_EQ(gTextureSwaps, 1);
    // A slot with itself: nothing to move either.
    EXPECT_EQ(R3D_MakeTextureResident(92, 92, &place), 0);
    EXPECT_EQ(R3D_MakeTextureResident(92, 0, &place), 0);
    EXPECT_EQ(place, -1);
}

TEST_F(TextureCache, AroundAMeshTheFramePictureIsShownUnderTheBoundHandle)
{
    for (int32_t slot : {90, 91, 92})
        writeTexture(slot, 64);
    ASSERT_EQ(R3D_LoadTextures(), 1);
    const int32_t h90 = gTextureSlots[90].textureHandle;
    auto* texture90 = R3D_TextureOfHandle(h90);
    auto* texture91 = R3D_TextureOfHandle(gTextureSlots[91].textureHandle);
    // The animation wrote frame 91 where the program binds slot 90's handle.
    std::array<int16_t, 2> wanted = {91, 23};
    const std::array<int16_t, 2> working = {90, 23};
    R3D_ShowMeshTextures(wanted, working);
    EXPECT_EQ(R3D_TextureOfHandle(h90), texture91);
    EXPECT_EQ(gTextureSwaps, 1);
    // After the draw the list holds the working slots again; this one pair stays exchanged.
    R3D_RestoreMeshTextures(wanted, working);
    EXPECT_EQ(wanted[0], 90);
    EXPECT_EQ(gTextureSwaps, 1);
    EXPECT_EQ(R3D_TextureOfHandle(h90), texture91);
    // The same frame again: no swap and no load.
    const int32_t loads = gTextureLoads;
    wanted[0] = 91;
    R3D_ShowMeshTextures(wanted, working);
    R3D_RestoreMeshTextures(wanted, working);
    EXPECT_EQ(gTextureSwaps, 1);
    EXPECT_EQ(gTextureLoads, loads);
    EXPECT_EQ(R3D_TextureOfHandle(h90), texture91);
    // The frame back on slot 90's own picture.
    wanted[0] = 90;
    R3D_ShowMeshTextures(wanted, working);
    EXPECT_EQ(R3D_TextureOfHandle(h90), texture90);
    // Negative positions are skipped.
    const int32_t swaps = gTextureSwaps;
    std::array<int16_t, 2> skipped = {-1, 91};
    const std::array<int16_t, 2> none = {90, -1};
    R3D_ShowMeshTextures(skipped, none);
    R3D_RestoreMeshTextures(skipped, none);
    EXPECT_EQ(gTextureSwaps, swaps);
}

TEST_F(TextureCache, ADrawnIntoSlotIsUploadedAgainAtItsNextDraw)
{
    ASSERT_EQ(R3D_LoadTextures(), 1);
    ASSERT_NE(R3D_LockTexture(65, 1), nullptr);
    R3D_LockTexture(65, 0);
    const int32_t loads = gTextureLoads;
    const std::array<int16_t, 1> working = {65};
    std::array<int16_t, 1> wanted = working;
    R3D_ShowMeshTextures(wanted, working);
    EXPECT_EQ(gTextureLoads, loads + 1);
    EXPECT_EQ(gTextureSlots[65].changed, 0u);
    R3D_ShowMeshTextures(wanted, working);
    EXPECT_EQ(gTextureLoads, loads + 1);
}

TEST_F(TextureCache, TheSoftwarePageCopiesTheSlotAtEveryLookup)
{
    gD3DHardwareDevice = 0;
    writeTexture(23, 96);
    ASSERT_EQ(R3D_LoadTextureSlot(23, 23), 1);
    gTextureSlots[23].cachePage = 0;
    const int32_t place = R3D_FindTextureSlot(23);
    EXPECT_EQ(place, 23);
    EXPECT_EQ(gCacheEntryCounts[0], kCacheEntries);
    RBM* entry = gTextureCache[0][23].bitmap;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 96);
    EXPECT_EQ(firstPixel(entry), firstPixel(gTextureSlots[23].bitmap));
    EXPECT_NE(gTextureCache[0][23].handle, 0);
    EXPECT_EQ(gTextureCache[0][24].bitmap, nullptr);
    EXPECT_EQ(R3D_FindTextureSlot(24), -1); // no bitmap, no entry
    int32_t out = 0;
    EXPECT_EQ(R3D_MakeTextureResident(23, 23, &out), 1); // the software page answers 1
    gD3DHardwareDevice = 1;
}

TEST_F(TextureCache, OnAHardwareDeviceASlotOfNoPageHasNoEntry)
{
    writeTexture(23, 64);
    ASSERT_EQ(R3D_LoadTextureSlot(23, 23), 1);
    gTextureSlots[23].cachePage = 0; // never placed
    EXPECT_EQ(R3D_FindTextureSlot(23), -1);
    EXPECT_EQ(gCacheEntryCounts[0], 0);
    gTextureSlots[23].cachePage = kCachePages;
    EXPECT_EQ(R3D_FindTextureSlot(23), -1);
}

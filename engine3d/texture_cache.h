#pragma once
// The texture cache: pages of equal-sized texture surfaces, one page per cache class (size and kind),
// into which the slots' pictures are uploaded on demand, the least recently used unlocked entry giving
// way. Programs bind textures by handles fixed at load; when a picture moves to another entry the two
// entries exchange their handles, so that a handle always names a surface holding the right picture. A
// device without a hardware colour model has one page with one bitmap per slot, refreshed by a copy at
// every lookup.

#include <cstdint>
#include <span>

struct RBM;

constexpr int kCachePages = 12;
constexpr int kCachePagesWithoutAlpha = 7;
constexpr int kCacheEntries = 281;

// Kind bits of a cache class.
constexpr int16_t R3DCK_ALPHA = 0x1;
constexpr int16_t R3DCK_KEPT = 0x2;
constexpr int16_t R3DCK_CAPTURE = 0x4; // the motion-blur tiles; no slot has this kind

struct R3DCacheEntry {
    RBM* bitmap; // a view with a texture surface, or null
    int32_t owner; // the slot whose picture the surface holds; -1 after the cache was marked empty
    int32_t handle; // the texture handle that names this entry's texture now
    int32_t lastUse; // the cache clock (ms) of the last lookup; -1 in a new entry
    int32_t flags; // R3DCEF_LOCKED
};
constexpr int32_t R3DCEF_LOCKED = 0x1; // never evicted

struct R3DCacheClass {
    int16_t width, height, mostEntries, kind;
};

extern R3DCacheEntry gTextureCache[kCachePages][kCacheEntries];
extern int16_t gCacheEntryCounts[kCachePages];
extern int16_t gCachePageCount;
extern R3DCacheClass gCacheClasses[kCachePages];
// The cache's clock runs this many ms ahead of the game clock: an eviction that finds every entry used
// at the present moment moves it on instead of the game clock.
extern int32_t gCacheClockOffset;
// Texture loads and handle swaps, for the 3-D statistics line.
extern int32_t gTextureLoads;
extern int32_t gTextureSwaps;

// The cache kind of a slot: R3DCK_ALPHA for an alpha material while alpha textures are on, plus
// R3DCK_KEPT for a kept texture.
int16_t R3D_SlotCacheKind(int32_t slot);
// The class of a texture: 0 on a device without a hardware colour model, else the first class 1..11 of
// that size and kind, or -1 when none fits.
int32_t R3D_CacheClass(int32_t width, int32_t height, int16_t kind);
// The cache's clock: the game clock moved on by the cache's own offset.
int32_t R3D_CacheClock();
// The entry that holds the slot's picture, uploaded when it was not there: (page << 16) | entry, or -1
// for an untextured slot, a slot of no page, a page without a free (unlocked) entry, or a texture
// without a handle.
int32_t R3D_FindTextureSlot(int16_t slot);
// Uploads the source bitmap's texture into the target's (every mip level): 1, or 0 without both textures
// or when the device refuses.
int32_t R3D_LoadTexture(RBM* source, RBM* target);
// Entries a and b of page p exchange their handles (in the handle maps too); the slots of the page that
// named one by its cache index name the other. Unless s is negative, slot s then names entry a.
void R3D_SwapCacheEntries(int32_t s, int32_t p, int32_t a, int32_t b);
// Makes slot b's picture resident under slot a's handle: the lookup answer into *place; 1 after a swap
// or on the software page, 0 when the handle already named it or the lookup failed.
int32_t R3D_MakeTextureResident(int32_t a, int32_t b, int32_t* place);
// Around a mesh's draw: `textureSlots` holds at each position the slot whose picture must appear,
// `workingSlots` the slot whose handle the mesh's program binds. Before the draw each wanted picture is
// made resident under the bound handle (and a drawn-into picture uploaded again); after it the handles
// are put back and the texture slot list takes the working slots. Nothing on a device without a
// hardware colour model, where every lookup copies.
void R3D_ShowMeshTextures(std::span<const int16_t> textureSlots, std::span<const int16_t> workingSlots);
void R3D_RestoreMeshTextures(std::span<int16_t> textureSlots, std::span<const int16_t> workingSlots);
// Marks every entry of every page in use empty (owner -1), so that the next lookups upload their
// pictures again: after the display device restored lost surfaces, whose contents are gone. Handles and
// locks stay.
void R3D_MarkTextureCacheEmpty();
// Frees the bitmap of every entry and clears the pages and their counts.
void R3D_FreeTextureCache();

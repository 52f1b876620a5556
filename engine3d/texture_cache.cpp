/*
 * Keeps texture pictures in a limited set of device surfaces and moves texture handles between
 * them. A lookup through R3D_FindTextureSlot builds the pages on first need, then answers the
 * entry already owned by the slot or evicts the least recently used one and uploads into it. Two
 * relations are kept apart: an entry's owner says whose picture it holds, while a slot's
 * cacheIndex says which entry carries that slot's handle. R3D_SwapCacheEntries brings the two
 * together, and the mesh functions call it around a draw. Without a hardware device, page 0 holds
 * one bitmap per slot instead.
 */
#include "engine3d/texture_cache.h"

#include <utility>

#include "engine3d/b3d_base.h"
#include "engine3d/materials.h"
#include "engine3d/r3d_device.h"
#include "engine3d/texture_slots.h"
#include "graphics2d/services.h"
#include "system/services.h"

// Indexed by page, then entry. On page 0 the entry index is the slot number, and an entry there
// may have no bitmap; on the other pages entries are filled from index 0 up to the page's count.
R3DCacheEntry gTextureCache[kCachePages][kCacheEntries];
int16_t gCacheEntryCounts[kCachePages];
int16_t gCachePageCount = kCachePages;
// The index is the page number. The alpha classes must stay last, from index 7 on, because
// lowering gCachePageCount to kCachePagesWithoutAlpha is what switches them off. The capture class
// gets its entry limit in build_pages, so the table is not constant.
R3DCacheClass gCacheClasses[kCachePages] = {
    {0, 0, 0, 0},
    {256, 256, 2, R3DCK_KEPT},
    {256, 256, 2, 0},
    {128, 128, 200, 0},
    {128, 128, 5, R3DCK_KEPT},
    {64, 64, 200, 0},
    {256, 256, 0, R3DCK_CAPTURE},
    {256, 256, 2, R3DCK_ALPHA | R3DCK_KEPT},
    {128, 128, 200, R3DCK_ALPHA},
    {128, 128, 5, R3DCK_ALPHA | R3DCK_KEPT},
    {64, 64, 200, R3DCK_ALPHA},
    {256, 256, 2, R3DCK_ALPHA},
};
int32_t gCacheClockOffset = 0;
int32_t gTextureLoads = 0;
int32_t gTextureSwaps = 0;

namespace {

// Cache entries: a view record with a texture surface.
constexpr uint32_t kEntryFlags
    = RBMF_CHUNKY | RBMF_VIEW | RBMF_NOMASK | RBMF_SURFACE | RBMF_TEXTURE | RBMF_OWNPALETTE;
// Software entries: a full record with a texture surface.
constexpr uint32_t kSoftwareEntryFlags
    = RBMF_CHUNKY | RBMF_NOMASK | RBMF_SURFACE | RBMF_TEXTURE | RBMF_OWNPALETTE;

uint32_t d3d_flags()
{
    return gSystemBase ? gSystemBase->d3dFlags : 0;
}

// Page 3, entry 5 gives 196613. Users split it with >> 16 and & 0xFFFF, and must test for -1
// first.
int32_t slot_handle(int32_t page, int32_t index)
{
    return page << 16 | index;
}

DDSurface* texture_of(const RBM* bitmap)
{
    return bitmap && bitmap->surface ? static_cast<DDSurface*>(bitmap->surface->texture) : nullptr;
}

// The device flag is a precondition; after it, either the material's own flag or the alpha format
// is enough.
bool wants_colour_key(int32_t slot)
{
    if (!(d3d_flags() & D3DF_COLOURKEYS))
        return false;
    return (gMaterials[slot].flags & R3DMF_COLOURKEY) || R3D_SlotUsesAlphaFormat(slot);
}

void stamp(R3DCacheEntry& entry)
{
    entry.lastUse = R3D_CacheClock();
}

// Builds every page from the demand of the slots that have bitmaps, one entry per class and pass: 1, or 0
// when no entry of some class could be made in the first pass.
bool build_pages(int32_t depth)
{
    int32_t demand[kCachePages] = {};
    for (int c = 1; c < kCachePages; ++c)
        if (gCacheClasses[c].kind & R3DCK_CAPTURE) {
            const RBM* screen = RBM_ScreenBitmap();
            int16_t tiles = 0;
            // Tiles of 256 x 256 covering the screen, rounded up: 640 x 480 needs 3 * 2 = 6.
            // Without motion blur the class has no demand and gets no entries.
            if ((d3d_flags() & D3DF_MOTIONBLUR) && screen)
                tiles = static_cast<int16_t>(((screen->width + 255) / 256) * ((screen->height + 255) / 256));
            gCacheClasses[c].mostEntries = tiles;
            demand[c] = tiles;
        }
    for (int32_t slot = 0; slot < kTextureSlots; ++slot) {
        const RBM* bitmap = gTextureSlots[slot].bitmap;
        if (!bitmap)
            continue;
        const int32_t c = R3D_CacheClass(bitmap->width, bitmap->height, R3D_SlotCacheKind(slot));
        // Demand is capped at the class limit, so slots beyond it have to share entries through
        // eviction.
        if (c > 0 && demand[c] < gCacheClasses[c].mostEntries)
            ++demand[c];
    }
    // New entries are appended at the page's count, so the counts must be back at 0 before the
    // passes start.
    R3D_FreeTextureCache();
    const bool mipmaps = d3d_flags() & D3DF_MIPMAP;
    // Going round the classes one entry at a time keeps one class from using up the surfaces
    // before the others have any. With demands of 3 and 1, the first pass serves both classes and
    // the next two the first class alone.
    for (bool first = true;; first = false) {
        bool anyDemand = false;
        for (int c = 1; c < gCachePageCount; ++c) {
            // The second test guards the array bound, which matters for the capture class, whose
            // demand comes from the screen size.
            if (demand[c] <= 0 || gCacheEntryCounts[c] >= kCacheEntries)
                continue;
            anyDemand = true;
            const R3DCacheClass& k = gCacheClasses[c];
            uint32_t flags = kEntryFlags;
            if (mipmaps && !(k.kind & R3DCK_KEPT))
                flags |= RBMF_MIPMAP;
            const bool alpha = k.kind & R3DCK_ALPHA;
            // The allocation takes its surface format from a global, so the alpha format is put
            // there just for this call. The swap back comes before the null test, so a failed
            // allocation leaves the formats in order too.
            if (alpha)
                std::swap(gTextureSurfaceFormat, gAlphaSurfaceFormat);
            RBM* bitmap = RBM_AllocBitmap(k.width, k.height, static_cast<int16_t>(depth), flags);
            if (alpha)
                std::swap(gTextureSurfaceFormat, gAlphaSurfaceFormat);
            if (!bitmap) {
                // In a later pass the class settles for the entries it already has; clearing its
                // demand also lets the loop end.
                demand[c] = 0;
                if (first)
                    return false;
                continue;
            }
            gTextureCache[c][gCacheEntryCounts[c]++] = {bitmap, 0, 0, -1, 0};
            --demand[c];
        }
        if (!anyDemand)
            return true;
    }
}

bool any_page_built()
{
    for (int p = 1; p < kCachePages; ++p)
        if (gCacheEntryCounts[p] > 0)
            return true;
    return false;
}

// The unlocked entry of the page used longest ago (the lowest index among equals), or -1 when every entry
// is locked. When even that entry was used at the present moment or later, the cache's clock moves on
// until its age is 1 ms.
int32_t choose_victim(int32_t page)
{
    int32_t victim = -1;
    int32_t oldest = 0;
    const int32_t now = R3D_CacheClock();
    for (int32_t i = 0; i < gCacheEntryCounts[page]; ++i) {
        const R3DCacheEntry& entry = gTextureCache[page][i];
        if (entry.flags & R3DCEF_LOCKED)
            continue;
        const int32_t age = P_CmpTime(now, entry.lastUse);
        // The strict comparison keeps the lowest index among equal ages.
        if (victim < 0 || age > oldest) {
            victim = i;
            oldest = age;
        }
    }
    // Several uploads can fall in the same millisecond. With three entries stamped 500 at time
    // 500, entry 0 is chosen and the clock moves to 501, which becomes its new stamp; the next
    // search finds entry 1 older. Without the step, entry 0 would be chosen again and its fresh
    // picture lost.
    if (victim >= 0 && oldest <= 0)
        gCacheClockOffset = SYS_ClockAdd(gCacheClockOffset, 1 - oldest);
    return victim;
}

// Asks for the handle by bitmap rather than relying on the stored one. A handle of 0 means the
// texture cannot be bound, and the lookup fails.
int32_t finish_load(int32_t page, int32_t index)
{
    R3DCacheEntry& entry = gTextureCache[page][index];
    entry.handle = R3D_TextureHandle(entry.bitmap);
    return entry.handle ? slot_handle(page, index) : -1;
}

// The software page: one bitmap per slot, the slot's picture copied in at every lookup.
int32_t find_software(int32_t n, int32_t depth)
{
    // The first lookup allocates bitmaps for the slots that have a picture at that moment. A slot
    // that gets its picture later has no bitmap here, and its lookups answer -1 until the cache is
    // freed and built again.
    if (gCacheEntryCounts[0] == 0) {
        gCacheEntryCounts[0] = kCacheEntries;
        for (int32_t slot = 0; slot < kTextureSlots; ++slot) {
            const RBM* bitmap = gTextureSlots[slot].bitmap;
            gTextureCache[0][slot] = {nullptr, 0, 0, -1, 0};
            if (!bitmap)
                continue;
            gTextureCache[0][slot].bitmap = RBM_AllocBitmap(
                bitmap->width, bitmap->height, static_cast<int16_t>(depth), kSoftwareEntryFlags);
            if (!gTextureCache[0][slot].bitmap)
                P_Leave(kExitOutOfMemory);
        }
    }
    RBM* source = gTextureSlots[n].bitmap;
    R3DCacheEntry& entry = gTextureCache[0][n];
    if (!source || !entry.bitmap)
        return -1;
    RBM_BlitRect(source, entry.bitmap, 0, 0, 0, 0, entry.bitmap->width, entry.bitmap->height);
    // Up to 8 bits the pixels are palette indices, so the copy needs the source's pens as well.
    if (depth <= 8) {
        entry.bitmap->penCount = source->penCount;
        RBM_CopyPalette(source, entry.bitmap, 0, 0, -1);
    }
    if (wants_colour_key(n))
        RBM_SetColourKey(entry.bitmap, 0);
    stamp(entry);
    entry.owner = n;
    return finish_load(0, n);
}

} // namespace

int16_t R3D_SlotCacheKind(int32_t slot)
{
    if (slot < 0 || slot >= kMaterialEntries)
        return 0;
    int16_t kind = R3D_SlotUsesAlphaFormat(slot) ? R3DCK_ALPHA : 0;
    if (gMaterials[slot].flags & R3DMF_KEPT)
        kind |= R3DCK_KEPT;
    return kind;
}

// Size and kind must match exactly; nothing is rounded up. 128 x 128 kept gives 4, 256 x 256 alpha
// gives 11 because class 7 is also kept, and 128 x 64 gives -1.
int32_t R3D_CacheClass(int32_t width, int32_t height, int16_t kind)
{
    if (!gD3DHardwareDevice)
        return 0;
    for (int c = 1; c < kCachePages; ++c)
        if (gCacheClasses[c].width == width && gCacheClasses[c].height == height
            && gCacheClasses[c].kind == kind)
            return c;
    return -1;
}

int32_t R3D_CacheClock()
{
    const int32_t gameTime = gSystemBase ? static_cast<int32_t>(gSystemBase->gameTime) : 0;
    // The game time lies on the clock's circle already; only an offset needs the reduction.
    return gCacheClockOffset ? SYS_ClockAdd(gameTime, gCacheClockOffset) : gameTime;
}

// Tries the slot's own cache index, then the whole page, and evicts only when neither holds the
// picture. The search is needed because cacheIndex follows the slot's handle, and the picture may
// lie in another entry. A hit refreshes the entry's last use.
int32_t R3D_FindTextureSlot(int16_t n)
{
    if (n < 0 || n >= kTextureSlots)
        return -1;
    // The common case first: the entry at the slot's cache index still holds its picture.
    if (gD3DHardwareDevice) {
        const R3DTextureSlot& slot = gTextureSlots[n];
        const int32_t p = slot.cachePage, i = slot.cacheIndex;
        if (p > 0 && p < kCachePages && i >= 0 && i < gCacheEntryCounts[p]
            && gTextureCache[p][i].owner == n) {
            stamp(gTextureCache[p][i]);
            return slot_handle(p, i);
        }
    }
    if (!gMaterials[n].texture)
        return -1;
    R3DTextureSlot& slot = gTextureSlots[n];
    const int32_t p = slot.cachePage;
    if (!gD3DHardwareDevice)
        return p == 0 ? find_software(n, R3D_TextureDepth(n)) : -1;
    // Set before the range test and before build_pages, since both depend on it.
    gCachePageCount = R3D_AlphaTexturesOn() ? kCachePages : kCachePagesWithoutAlpha;
    // Page 0 is the software page, and a slot of no class has no page.
    if (p <= 0 || p >= gCachePageCount)
        return -1;
    R3DCacheEntry* page = gTextureCache[p];
    if (gCacheEntryCounts[p] > 0) {
        for (int32_t i = 0; i < gCacheEntryCounts[p]; ++i)
            if (page[i].owner == n) {
                stamp(page[i]);
                return slot_handle(p, i);
            }
    } else if (any_page_built() || !build_pages(R3D_TextureDepth(n)) || gCacheEntryCounts[p] == 0) {
        // Pages are built once, all at a time; a page that got no entry then stays without.
        return -1;
    }
    const int32_t victim = choose_victim(p);
    if (victim < 0)
        return -1;
    R3DCacheEntry& entry = page[victim];
    if (!slot.bitmap)
        R3D_EnsureTextureSlot(n);
    R3D_LoadTexture(slot.bitmap, entry.bitmap);
    // A locked entry is passed over by choose_victim, so this picture keeps its place until
    // R3D_FreeTextureCache clears the flags.
    if (gMaterials[n].flags & R3DMF_FIRSTPASS)
        entry.flags |= R3DCEF_LOCKED;
    // The upload has just carried the current picture over; a bit left set would make
    // R3D_ShowMeshTextures upload it again.
    slot.changed &= ~1u;
    if (wants_colour_key(n))
        RBM_SetColourKey(entry.bitmap, 0);
    stamp(entry);
    entry.owner = n;
    return finish_load(p, victim);
}

int32_t R3D_LoadTexture(RBM* source, RBM* target)
{
    DDSurface* from = texture_of(source);
    DDSurface* to = texture_of(target);
    if (!from || !to || gD3D->textureLoad(to, from) != DD_OK)
        return 0;
    ++gTextureLoads;
    return 1;
}

// Suppose slot s has handle 7 on entry 2 while the wanted picture lies in entry 5 under handle 9.
// Calling this with a = 5 and b = 2 puts handle 7 on entry 5 and handle 9 on entry 2, and s then
// names entry 5. Pictures and owners do not move. An index outside the page's count leaves
// everything unchanged.
void R3D_SwapCacheEntries(int32_t s, int32_t p, int32_t a, int32_t b)
{
    if (p < 0 || p >= kCachePages || a < 0 || b < 0 || a >= gCacheEntryCounts[p] || b >= gCacheEntryCounts[p])
        return;
    ++gTextureSwaps;
    R3DCacheEntry& ea = gTextureCache[p][a];
    R3DCacheEntry& eb = gTextureCache[p][b];
    R3D_ExchangeTextureHandles(texture_of(ea.bitmap), texture_of(eb.bitmap));
    std::swap(ea.handle, eb.handle);
    // Other slots bound to either handle must follow it to its new entry, or their cacheIndex
    // would name an entry with a foreign handle.
    for (int32_t i = 0; i < gMaterialCount && i < kTextureSlots; ++i) {
        R3DTextureSlot& slot = gTextureSlots[i];
        if (i == s || slot.cachePage != p)
            continue;
        if (slot.cacheIndex == a)
            slot.cacheIndex = static_cast<int16_t>(b);
        else if (slot.cacheIndex == b)
            slot.cacheIndex = static_cast<int16_t>(a);
    }
    if (s >= 0 && s < kTextureSlots)
        gTextureSlots[s].cacheIndex = static_cast<int16_t>(a);
}

int32_t R3D_MakeTextureResident(int32_t a, int32_t b, int32_t* place)
{
    // Slot a is tested before the lookup because its record is read afterwards; a bad a therefore
    // causes no upload.
    const int32_t r = a >= 0 && a < kTextureSlots ? R3D_FindTextureSlot(static_cast<int16_t>(b)) : -1;
    if (place)
        *place = r;
    if (r == -1)
        return 0;
    const int32_t page = r >> 16, index = r & 0xFFFF;
    if (gTextureSlots[a].textureHandle == gTextureCache[page][index].handle)
        return page == 0 ? 1 : 0;
    R3D_SwapCacheEntries(a, page, index, gTextureSlots[a].cacheIndex);
    return 1;
}

void R3D_ShowMeshTextures(std::span<const int16_t> textureSlots, std::span<const int16_t> workingSlots)
{
    if (!gD3DHardwareDevice)
        return;
    for (size_t i = 0; i < textureSlots.size() && i < workingSlots.size(); ++i) {
        const int16_t s = textureSlots[i], w = workingSlots[i];
        if (s < 0 || w < 0 || s >= kTextureSlots || w >= kTextureSlots || !gMaterials[w].texture)
            continue;
        R3DTextureSlot& working = gTextureSlots[w];
        int32_t page = gTextureSlots[s].cachePage, index = working.cacheIndex;
        // The page comes from the wanted slot s but the index from the working slot w: this is the
        // entry that w's handle names, and the test asks whether it holds s's picture.
        const bool own = page > 0 && page < kCachePages && index >= 0 && index < gCacheEntryCounts[page]
            && gTextureCache[page][index].owner == s;
        if (w == s && own) {
            stamp(gTextureCache[page][index]);
        } else {
            const int32_t r = R3D_FindTextureSlot(s);
            if (r == -1)
                continue;
            page = r >> 16;
            index = r & 0xFFFF;
            // Equal handles mean the program already binds the right surface, so no swap is
            // needed.
            if (working.textureHandle != gTextureCache[page][index].handle)
                R3D_SwapCacheEntries(w, page, index, working.cacheIndex);
        }
        // Bit 0 of changed marks a picture altered since its last upload, so being resident is not
        // enough.
        if (page == 0 || !(working.changed & 1))
            continue;
        R3DCacheEntry& entry = gTextureCache[page][index];
        if (!working.bitmap && gB3DBase)
            R3D_LoadTextureSlot(w, static_cast<uint16_t>(gMaterials[w].texture));
        R3D_LoadTexture(working.bitmap, entry.bitmap);
        working.changed &= ~1u;
        stamp(entry);
        // The surface now holds w's picture. If s is another slot, its next lookup must no longer
        // find its picture here.
        entry.owner = w;
    }
}

void R3D_RestoreMeshTextures(std::span<int16_t> textureSlots, std::span<const int16_t> workingSlots)
{
    if (!gD3DHardwareDevice)
        return;
    for (size_t i = 0; i < textureSlots.size() && i < workingSlots.size(); ++i) {
        const int16_t s = textureSlots[i], w = workingSlots[i];
        if (s < 0 || w < 0 || s >= kTextureSlots || w >= kTextureSlots || !gMaterials[w].texture)
            continue;
        // With s = 3 and w = 8, slot 3's handle is made to name the entry holding slot 8's
        // picture, and the list position then becomes 8. The position changes even if the lookup
        // fails; pairs skipped above keep their old slot.
        if (s != w) {
            const int32_t r = R3D_FindTextureSlot(w);
            if (r != -1 && gTextureSlots[s].textureHandle != gTextureCache[r >> 16][r & 0xFFFF].handle)
                R3D_SwapCacheEntries(s, r >> 16, r & 0xFFFF, gTextureSlots[s].cacheIndex);
        }
        textureSlots[i] = w;
    }
}

// Slot numbers start at 0, so an owner of -1 fails both owner tests in R3D_FindTextureSlot and
// forces a new upload on a hardware page.
void R3D_MarkTextureCacheEmpty()
{
    for (int p = 0; p < gCachePageCount && p < kCachePages; ++p)
        for (int32_t i = 0; i < gCacheEntryCounts[p]; ++i)
            gTextureCache[p][i].owner = -1;
}

void R3D_FreeTextureCache()
{
    // Runs over the full page range, not gCachePageCount, so alpha pages built earlier are freed
    // even if alpha textures are now off. With the counts at 0 the next lookup may build the pages
    // again.
    for (int p = 0; p < kCachePages; ++p) {
        for (R3DCacheEntry& entry : gTextureCache[p]) {
            RBM_FreeBitmap(entry.bitmap);
            entry = {};
        }
        gCacheEntryCounts[p] = 0;
    }
}

/*
 * Loads the pictures of the material slots in a texture format chosen from the 3-D device's list,
 * and gives textures integer handles. R3D_ChooseTextureFormats must succeed first: it fills the
 * format table and picks one main and one alpha format, which each load looks up. Loading
 * temporarily puts the texture's pixel layout into the display record, so picture conversion
 * writes texture pixels, and then restores the screen's. R3D_LoadTextures runs the whole sequence
 * for the materials in use, and R3D_ReleaseAllTextures takes everything down in the reverse
 * direction, ending with the device and screen.
 */
#include "engine3d/texture_slots.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine3d/b3d_base.h"
#include "engine3d/materials.h"
#include "engine3d/r3d_device.h"
#include "engine3d/scene.h"
#include "engine3d/texture_cache.h"
#include "graphics2d/services.h"

// Shares its index with gMaterials: slot n holds the bitmap, material block and cache place of
// material n.
R3DTextureSlot gTextureSlots[kTextureSlots];
// Set by R3D_ReleaseAllTextures so that a second call does nothing; nothing here sets it back to
// 0.
int32_t gTexturesReleased = 0;
// The alpha format's index, or -1 for none. While an alpha texture loads it trades values with
// gTextureSurfaceFormat.
int32_t gAlphaSurfaceFormat = -1;
// The last handle given out. Handles start at 1, which leaves 0 to mean no texture.
int32_t gTextureHandleCounter = 0;

namespace {

// Bitmap flags of slot pictures: chunky, no mask, a texture surface with its own palette, and mip levels.
constexpr uint32_t kSlotFlags = RBMF_CHUNKY | RBMF_NOMASK | RBMF_SURFACE | RBMF_TEXTURE | RBMF_OWNPALETTE;
constexpr char kDefaultTexturePattern[] = "Tex/%s.jpg";

// The handle maps: texture surface -> handle and handle -> texture surface, 211 chained buckets each.
constexpr uint32_t kHandleBuckets = 211;
struct HandleNode {
    HandleNode* next;
    uintptr_t key;
    uintptr_t value;
};
HandleNode* gForwardMap[kHandleBuckets];
HandleNode* gReverseMap[kHandleBuckets];

// Remainder 0 is moved to bucket 1, so bucket 0 stays empty: keys 211 and 1 share a chain. Lookups
// compare the full key, so sharing does no harm, but searching and appending must both use this
// function.
uint32_t handle_bucket(uintptr_t key)
{
    const auto bucket = static_cast<uint32_t>(key % kHandleBuckets);
    return bucket ? bucket : 1;
}

HandleNode* find_node(HandleNode* const* map, uintptr_t key)
{
    for (HandleNode* node = map[handle_bucket(key)]; node; node = node->next)
        if (node->key == key)
            return node;
    return nullptr;
}

// Adds at the tail without looking for an existing key, so callers search first. R3D_TextureHandle
// also relies on the tail position when it takes a node back out.
bool append_node(HandleNode** map, uintptr_t key, uintptr_t value)
{
    auto* node = static_cast<HandleNode*>(SYS_AllocMem(sizeof(HandleNode), MEMF_CLEAR));
    if (!node)
        return false;
    node->key = key;
    node->value = value;
    HandleNode** tail = &map[handle_bucket(key)];
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    return true;
}

void clear_map(HandleNode** map)
{
    for (uint32_t b = 0; b < kHandleBuckets; ++b)
        while (HandleNode* node = map[b]) {
            // The head is unlinked before it is freed, because the link to the rest of the chain
            // lives in the node itself.
            map[b] = node->next;
            SYS_FreeMem(node, sizeof(HandleNode));
        }
}

// Numbering restarts at 1 as well, so a handle kept from before this call may later name a
// different texture.
void clear_handle_maps()
{
    clear_map(gForwardMap);
    clear_map(gReverseMap);
    gTextureHandleCounter = 0;
}

// The palette holders of the main and the alpha texture format.
RBM* gTexturePaletteHolder = nullptr;
// Each holder is made after the first RGB load of its format, lends its palette to the later ones
// too, and lasts until R3D_FreeTextures.
RBM* gAlphaPaletteHolder = nullptr;

// Without a system base all flags read as clear. That turns textures off, yet R3D_AlphaTexturesOn
// then reports true, because its flag is a negative one.
uint32_t d3d_flags()
{
    return gSystemBase ? gSystemBase->d3dFlags : 0;
}

// The chosen 3-D device's description and texture formats, or none.
const D3DDeviceRecord* chosen_device()
{
    if (!gDisplay || gDisplayDeviceIndex < 0 || gDisplayDeviceIndex >= gDisplay->deviceCount)
        return nullptr;
    const DisplayDevice& device = gDisplay->devices[gDisplayDeviceIndex];
    if (gD3DDriverIndex < 0 || gD3DDriverIndex >= device.d3dCount)
        return nullptr;
    return device.d3d[gD3DDriverIndex].record;
}

// Finds the lowest run of set bits: 0xF800 gives shift 11 and width 5. An empty mask returns early
// with -1 for both, since the search for a set bit would have nothing to stop it. The limit of 32
// keeps a mask that reaches the top bit from being shifted too far.
R3DChannel channel_of(uint32_t mask)
{
    if (!mask)
        return {0, -1, -1};
    int16_t shift = 0;
    while (!(mask >> shift & 1))
        ++shift;
    int16_t width = 0;
    while (shift + width < 32 && (mask >> (shift + width) & 1))
        ++width;
    return {mask, width, shift};
}

// The palette flags are tested before the RGB flag, so a format carrying both counts as a palette
// format. Kind 0 marks a format that load_bitmap reads no picture for.
R3DTextureFormat format_of(const DDPixelFormat& pixel, int32_t index)
{
    R3DTextureFormat f {};
    f.index = index;
    f.kind = (pixel.flags & DDPF_PALETTEINDEXED8) ? R3DTF_PALETTE8
        : (pixel.flags & DDPF_PALETTEINDEXED4)    ? R3DTF_PALETTE4
        : (pixel.flags & DDPF_RGB)                ? R3DTF_RGB
                                                  : 0;
    f.bitCount = static_cast<int16_t>(pixel.bitCount);
    f.red = channel_of(pixel.redMask);
    f.green = channel_of(pixel.greenMask);
    f.blue = channel_of(pixel.blueMask);
    f.alpha = channel_of(pixel.alphaMask);
    return f;
}

uint32_t depth_flags(int32_t depth)
{
    if (depth <= 16)
        return RBMF_16BIT | RBMF_PENS16;
    return depth <= 24 ? RBMF_24BIT | RBMF_PENS24 : RBMF_32BIT | RBMF_PENS24;
}

// The texture file of a folder such as "true/23" through the system's texture pattern; the pattern takes
// the folder in its one "%s" and nothing else.
std::string texture_file(const char* folder)
{
    const char* pattern = kDefaultTexturePattern;
    if (gSystemBase && gSystemBase->description && gSystemBase->description->patterns[PAT_TEXTURE])
        pattern = gSystemBase->description->patterns[PAT_TEXTURE];
    std::string name = pattern;
    const size_t at = name.find("%s");
    // The pattern may come from the system description, so it is filled in by plain text
    // replacement and must hold "%s" as its only percent sign. Otherwise the default is used,
    // which makes the second search certain to find its place. Folder "true/23" in the default
    // gives "Tex/true/23.jpg".
    if (at == std::string::npos || name.find('%', at + 2) != std::string::npos || name.find('%') != at)
        name = kDefaultTexturePattern;
    const size_t place = name.find("%s");
    return name.replace(place, 2, folder);
}

// The folder pattern must take exactly one int: "h256/%d" with 7 gives "h256/7", which
// texture_file then turns into a file name.
RBM* load_picture(const char* folderPattern, int32_t n, uint32_t flags)
{
    char folder[32];
    std::snprintf(folder, sizeof folder, folderPattern, n);
    return RBM_LoadImage(texture_file(folder).c_str(), flags);
}

// The colour key 0 of a slot's texture: a colour-keyed material, or an alpha material while alpha
// textures are on, when colour keys are on.
bool wants_colour_key(int32_t slot)
{
    const R3DMaterial& m = gMaterials[slot];
    if (!(d3d_flags() & D3DF_COLOURKEYS))
        return false;
    return (m.flags & R3DMF_COLOURKEY) || R3D_SlotUsesAlphaFormat(slot);
}

// The saved display layout while a texture layout is in use.
struct SavedLayout {
    bool saved;
    int16_t redShift, redWidth, greenShift, greenWidth, blueShift, blueWidth;
    int16_t depth;
    uint32_t visibleFlags;
};
// There is room for one saved layout only. A second R3D_UseTextureLayout before the restore would
// save the texture's layout as if it were the screen's, so the pairs must not nest.
SavedLayout gSavedLayout;

uint32_t layout_flags(int32_t bitCount)
{
    return bitCount <= 16 ? RBMF_16BIT : bitCount <= 24 ? RBMF_24BIT : RBMF_32BIT;
}

// Alpha bits for every pixel of a 16-bit alpha texture: from the mask picture when it fits, else from the
// brightness of the colour. Deeper textures get none.
void fill_alpha(RBM* bitmap, const R3DTextureFormat& f, int32_t n)
{
    if (f.bitCount > 16 || f.alpha.width <= 0)
        return;
    char folder[32];
    std::snprintf(folder, sizeof folder, "true/x%d", n);
    // The mask is a grey picture; every channel of its decoded pixels holds the mask byte.
    RBM* mask = RBM_ReadJpegFile(texture_file(folder).c_str());
    // A mask of another size is dropped, because the loop below reads it with the bitmap's own
    // coordinates and would run past its rows. The brightness is used instead.
    if (mask && (mask->width != bitmap->width || mask->height != bitmap->height)) {
        RBM_FreeBitmap(mask);
        mask = nullptr;
    }
    // A result of 2 is handled as a failed lock: the texture keeps its pixels as loaded, and the
    // mask still has to be freed.
    if (RBM_LockBitmaps(nullptr, bitmap) == 2) {
        RBM_FreeBitmap(mask);
        return;
    }
    // Brings an 8-bit level down to the alpha width. With 4 alpha bits at shift 12, level 200
    // becomes 200 >> 4 = 12 and is stored as 0xC000; with a single alpha bit, levels from 128 up
    // set it.
    const int32_t down = 8 - f.alpha.width;
    const uint32_t alphaMask = f.alpha.mask;
    for (int32_t y = 0; y < bitmap->height; ++y) {
        uint8_t* row = RBM_Row(bitmap, y);
        const uint8_t* maskRow = mask ? RBM_Row(mask, y) : nullptr;
        for (int32_t x = 0; x < bitmap->width; ++x) {
            uint16_t pixel;
            std::memcpy(&pixel, row + 2 * x, 2);
            uint32_t level;
            if (maskRow) {
                level = maskRow[3 * x];
            } else {
                // Each channel is widened to 8 bits before averaging, so channels of different
                // widths weigh the same: a full 5-bit channel gives 31 << 3 = 248.
                const uint32_t r = ((pixel & f.red.mask) >> f.red.shift) << (8 - f.red.width);
                const uint32_t g = ((pixel & f.green.mask) >> f.green.shift) << (8 - f.green.width);
                const uint32_t b = ((pixel & f.blue.mask) >> f.blue.shift) << (8 - f.blue.width);
                level = (r + g + b) / 3;
            }
            pixel = static_cast<uint16_t>(
                (pixel & ~alphaMask) | (((level >> down) << f.alpha.shift) & alphaMask));
            std::memcpy(row + 2 * x, &pixel, 2);
        }
    }
    RBM_UnlockBitmaps(nullptr, bitmap);
    RBM_FreeBitmap(mask);
}

// Exchanges the surface formats of texture and alpha textures around an alpha texture's load.
void exchange_surface_formats()
{
    std::swap(gTextureSurfaceFormat, gAlphaSurfaceFormat);
}

// Builds a 1 by 1 bitmap without pixels that exists only for its palette and pen tables. It uses
// the one saved layout itself, so it must run outside any other use of a texture layout. A failed
// palette copy gives null, and the next RGB load tries again.
RBM* make_palette_holder(const R3DTextureFormat& f)
{
    RBM* screen = RBM_ScreenBitmap();
    R3D_UseTextureLayout(&f);
    RBM* holder = RBM_AllocBitmap(1, 1, f.bitCount,
        RBMF_CHUNKY | RBMF_NOMASK | RBMF_NOPIXELS | RBMF_NOSURFACEREC | RBMF_OWNPALETTE
            | depth_flags(f.bitCount));
    if (holder && screen && !RBM_CopyPalette(screen, holder, 0, 0, 256)) {
        RBM_FreeBitmap(holder);
        holder = nullptr;
    }
    // The pens in the texture's layout, before the screen's comes back.
    RBM_RebuildPenTables(holder);
    R3D_RestoreScreenLayout();
    return holder;
}

// The slot's bitmap in the texture format: a blank bitmap of the material's blank size, or the texture
// file with its colour key and alpha bits.
RBM* load_bitmap(int32_t slot, int32_t n, const R3DTextureFormat& f, int32_t depth, uint32_t flags)
{
    const R3DMaterial& m = gMaterials[slot];
    const bool alphaFormat = R3D_SlotUsesAlphaFormat(slot);
    RBM* bitmap = nullptr;
    if (f.kind == R3DTF_RGB)
        flags |= depth_flags(depth);
    // From here to the end there must be no early return: the layout and, for alpha textures, the
    // exchanged formats both have to be put back, even when the load fails.
    R3D_UseTextureLayout(&f);
    if (alphaFormat)
        exchange_surface_formats();
    // Both sizes must be nonzero for a blank bitmap; such a slot reads no file and gets neither
    // colour key nor alpha bits here.
    if (m.blankWidth && m.blankHeight) {
        bitmap = RBM_AllocBitmap(m.blankWidth, m.blankHeight, static_cast<int16_t>(depth), flags);
        if (bitmap && RBM_ScreenBitmap() && RBM_CopyPalette(RBM_ScreenBitmap(), bitmap, 0, 0, 256))
            RBM_RebuildPenTables(bitmap);
    } else if (f.kind == R3DTF_PALETTE8 || f.kind == R3DTF_PALETTE4 || f.kind == R3DTF_RGB) {
        const char* folder = f.kind == R3DTF_PALETTE8 ? "h256/%d"
            : f.kind == R3DTF_PALETTE4                ? "h16/%d"
                                                      : "true/%d";
        bitmap = load_picture(folder, n, flags);
        if (bitmap && f.kind != R3DTF_PALETTE4 && wants_colour_key(slot))
            RBM_SetColourKey(bitmap, 0);
        if (bitmap && f.kind == R3DTF_RGB && alphaFormat)
            fill_alpha(bitmap, f, n);
    }
    if (alphaFormat)
        exchange_surface_formats();
    R3D_RestoreScreenLayout();
    return bitmap;
}

} // namespace

// Overwrites the slots without releasing what they point to, so any bitmaps and material blocks
// must already have been freed, as R3D_FreeTextures does. The handle nodes, by contrast, are freed
// here.
int32_t R3D_ClearTextureSlots()
{
    std::memset(gTextureSlots, 0, sizeof gTextureSlots);
    gMaterialCount = kMaterialEntries;
    clear_handle_maps();
    return 1;
}

// Both choices must come in as -1, the mark for not chosen yet. On a failure the records added so
// far stay in the table, and R3D_ChooseTextureFormats frees them. On a 16-bit 565 screen with the
// formats 565, 1555 and 4444 in that order, main ends as 0 for the exact match and alpha as 2 for
// its four alpha bits.
int32_t R3D_BuildTextureFormats(int32_t choice[2])
{
    const D3DDeviceRecord* device = chosen_device();
    if (!gB3DBase || !device || !gDisplay)
        return 0;
    int32_t& main = choice[0];
    int32_t& alpha = choice[1];
    const int32_t screenDepth = gDisplay->depth;
    const bool paletteScreen = screenDepth <= 8;
    bool paletteMain = false; // an 8-bit palette format is the main choice of a palette screen
    bool depthMatchSeen = false;
    bool exact = false;
    int32_t widestSum = 0;
    int32_t widestAlpha = -2; // below every alpha width, so the first format of the screen's depth counts
    for (int32_t i = 0; i < device->textureFormatCount; ++i) {
        auto* record = static_cast<R3DTextureFormat*>(B3D_AllocMem(sizeof(R3DTextureFormat), MEMF_CLEAR));
        if (!record)
            return 0;
        *record = format_of(device->textureFormats[i], i);
        // Keys are the format index plus one, because key 0 ends the walk in
        // R3D_FreeTextureFormats; R3D_FindTextureFormat adds the same one.
        if (!SYS_IdTableAdd(gB3DBase->textures, i + 1, reinterpret_cast<intptr_t>(record))) {
            SYS_FreeMem(record, sizeof(R3DTextureFormat));
            return 0;
        }
        const R3DTextureFormat& f = *record;
        const bool rgb = f.kind == R3DTF_RGB;
        // The first format of a usable kind becomes the fallback for both choices, in case none
        // matches the screen's depth.
        if ((rgb && ((f.bitCount >= 9 && f.bitCount <= 16) || f.bitCount == 24))
            || f.kind == R3DTF_PALETTE8) {
            if (alpha == -1)
                alpha = i;
            if (main == -1)
                main = i;
        }
        // Among formats of the screen's depth the one with the most colour bits wins, so 565 with
        // 16 beats 555 with 15. A format with the screen's own layout and no alpha bits settles
        // the main choice, and later ones no longer change it.
        if (rgb && f.bitCount == screenDepth) {
            if (!depthMatchSeen && !(paletteScreen && paletteMain))
                main = i;
            depthMatchSeen = true;
            if (!exact && !paletteMain) {
                const int32_t sum = f.red.width + f.green.width + f.blue.width;
                if (sum > widestSum) {
                    widestSum = sum;
                    main = i;
                }
                if (f.red.width == gDisplay->redWidth && f.red.shift == gDisplay->redShift
                    && f.green.width == gDisplay->greenWidth && f.green.shift == gDisplay->greenShift
                    && f.blue.width == gDisplay->blueWidth && f.blue.shift == gDisplay->blueShift
                    && f.alpha.width <= 0) {
                    main = i;
                    exact = true;
                }
            }
            // Takes the widest alpha of at most 4 bits, the earlier format winning a tie. A format
            // without alpha has width -1 and so still counts until a better one comes.
            if (f.alpha.width <= 4 && f.alpha.width > widestAlpha) {
                widestAlpha = f.alpha.width;
                alpha = i;
            }
        }
        // On a palette screen the first 8-bit palette format overrides any RGB choice made before
        // it, and the flag keeps later RGB formats from taking the place back.
        if (paletteScreen && f.kind == R3DTF_PALETTE8 && !paletteMain) {
            main = i;
            paletteMain = true;
        }
    }
    return 1;
}

// Does nothing when the main format is already in the table, so it can be called before every
// load. A device with no suitable format still gives 1; the choices then stay -1 and
// R3D_LoadTextureSlot returns 0.
int32_t R3D_ChooseTextureFormats()
{
    if (!gB3DBase)
        return 0;
    if (R3D_FindTextureFormat(gB3DBase->textureFormats[0]))
        return 1;
    R3D_FreeTextureFormats();
    int32_t choice[2] = {-1, -1};
    if (!R3D_BuildTextureFormats(choice)) {
        R3D_FreeTextureFormats();
        return 0;
    }
    gB3DBase->textureFormats[0] = choice[0];
    gB3DBase->textureFormats[1] = choice[1];
    gTextureSurfaceFormat = choice[0];
    gAlphaSurfaceFormat = choice[1];
    return 1;
}

void R3D_FreeTextureFormats()
{
    if (!gB3DBase)
        return;
    // The surface formats were chosen from the table's records; they go with them.
    if (SYS_IdTableNextKey(gB3DBase->textures, 0))
        gTextureSurfaceFormat = gAlphaSurfaceFormat = -1;
    // Each round asks for the next key from 0 again, since the previous round removed the entry it
    // found.
    while (int32_t key = SYS_IdTableNextKey(gB3DBase->textures, 0))
        if (auto* record = reinterpret_cast<R3DTextureFormat*>(SYS_IdTableRemove(gB3DBase->textures, key)))
            SYS_FreeMem(record, sizeof(R3DTextureFormat));
    gB3DBase->textureFormats[0] = -1;
    gB3DBase->textureFormats[1] = -1;
}

const R3DTextureFormat* R3D_SlotTextureFormat(int32_t slot)
{
    if (!gB3DBase)
        return nullptr;
    return R3D_FindTextureFormat(gB3DBase->textureFormats[R3D_SlotUsesAlphaFormat(slot) ? 1 : 0]);
}

const R3DTextureFormat* R3D_FindTextureFormat(int32_t index)
{
    if (!gB3DBase || index < 0)
        return nullptr;
    return SYS_IdTableFindRecord<R3DTextureFormat>(gB3DBase->textures, index + 1);
}

bool R3D_AlphaTexturesOn()
{
    return !(d3d_flags() & D3DF_NOALPHATEXTURES);
}

// The range test comes before gMaterials is read, so a slot outside the table simply counts as not
// alpha and R3D_SlotTextureFormat gives it the main format.
bool R3D_SlotUsesAlphaFormat(int32_t slot)
{
    return slot >= 0 && slot < kTextureSlots && R3D_IsAlphaMaterial(gMaterials[slot])
        && R3D_AlphaTexturesOn();
}

int32_t R3D_TextureDepth(int32_t slot)
{
    const R3DTextureFormat* f = R3D_SlotTextureFormat(slot);
    if (!f)
        return 0;
    return f->kind == R3DTF_PALETTE8 ? 8 : f->kind == R3DTF_PALETTE4 ? 4 : f->bitCount;
}

int32_t R3D_LoadTextureSlot(int32_t slot, int32_t n)
{
    if (slot < 0 || slot >= kTextureSlots)
        return 0;
    const R3DTextureFormat* f = R3D_SlotTextureFormat(slot);
    if (!f || !(d3d_flags() & D3DF_TEXTURES))
        return 0;
    const int32_t depth = R3D_TextureDepth(slot);
    const R3DMaterial& m = gMaterials[slot];
    uint32_t flags = kSlotFlags;
    if (!(m.flags & R3DMF_KEPT) && (d3d_flags() & D3DF_MIPMAP))
        flags |= RBMF_MIPMAP;
    if (gD3DHardwareDevice)
        flags |= RBMF_SYSMEM;
    R3DTextureSlot& entry = gTextureSlots[slot];
    // A slot that already holds a bitmap counts as loaded whatever n is; to change its picture the
    // old bitmap has to be freed first.
    if (entry.bitmap)
        return 1;
    RBM* bitmap = load_bitmap(slot, n, *f, depth, flags);
    if (!bitmap)
        return 0;
    // The holder is made only now because load_bitmap and make_palette_holder each borrow the
    // single saved layout. If no holder can be made the load still succeeds, with the bitmap
    // keeping its own palette.
    if (f->kind == R3DTF_RGB) {
        const bool alphaFormat = R3D_SlotUsesAlphaFormat(slot);
        RBM*& holder = alphaFormat ? gAlphaPaletteHolder : gTexturePaletteHolder;
        if (!holder)
            holder = make_palette_holder(*f);
        if (holder)
            RBM_SharePalette(holder, bitmap);
    }
    entry.bitmap = bitmap;
    return 1;
}

int32_t R3D_EnsureTextureSlot(int32_t slot)
{
    if (!gB3DBase || !R3D_FindTextureFormat(gB3DBase->textureFormats[0]) || slot < 0 || slot >= kTextureSlots)
        return 0;
    // The cast takes the texture number as unsigned 16 bits, so it reaches the file name without a
    // sign.
    return R3D_LoadTextureSlot(slot, static_cast<uint16_t>(gMaterials[slot].texture));
}

// Works in stages: load all bitmaps and note their cache classes, then create materials and claim
// cache places, then free the bitmaps. A failure part way returns 0 and leaves what was loaded in
// the slots, where R3D_FreeTextures releases it. Without a device only the formats are attempted
// and the result is 1.
int32_t R3D_LoadTextures()
{
    if (!gD3DDevice) {
        R3D_ChooseTextureFormats();
        return 1;
    }
    if (!R3D_ChooseTextureFormats())
        return 0;
    if (gDisplay && gDisplay->width > 640)
        for (R3DMaterial& m : gMaterials)
            m.flags = static_cast<int16_t>(m.flags & ~R3DMF_POINTSAMPLED);
    for (int32_t slot = 0; slot < gMaterialCount; ++slot) {
        if (!gMaterials[slot].texture
            || !R3D_LoadTextureSlot(slot, static_cast<uint16_t>(gMaterials[slot].texture)))
            continue;
        const RBM* bitmap = gTextureSlots[slot].bitmap;
        // For now cachePage holds the class of the size; the loop below replaces it with the page
        // actually found and uses a class of -1 to tell a texture that cannot be cached from a
        // real failure.
        gTextureSlots[slot].cachePage
            = static_cast<int16_t>(R3D_CacheClass(bitmap->width, bitmap->height, R3D_SlotCacheKind(slot)));
    }
    // Materials with the first-pass flag ask for their cache places before all the others; the
    // second pass takes the rest, so each slot is set up once.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t slot = 0; slot < gMaterialCount; ++slot) {
            const bool firstPass = gMaterials[slot].flags & R3DMF_FIRSTPASS;
            if (firstPass != (pass == 0))
                continue;
            R3DTextureSlot& entry = gTextureSlots[slot];
            if (!entry.materialBlock)
                entry.materialBlock
                    = static_cast<R3DMaterialBlock*>(SYS_AllocMem(sizeof(R3DMaterialBlock), MEMF_CLEAR));
            if (!entry.materialBlock
                || gD3D->createMaterial(gD3DDevice, &entry.materialBlock->material) != DD_OK)
                return 0;
            if (entry.bitmap) {
                const int32_t place = R3D_FindTextureSlot(static_cast<int16_t>(slot));
                // A texture of no cache class renders untextured; it is no failure.
                if (place != -1) {
                    // The place packs the page in the high 16 bits and the index in the low ones:
                    // 0x00020005 is page 2, index 5.
                    entry.cachePage = static_cast<int16_t>(place >> 16);
                    entry.cacheIndex = static_cast<int16_t>(place & 0xFFFF);
                    entry.textureHandle = gTextureCache[entry.cachePage][entry.cacheIndex].handle;
                } else if (entry.cachePage != -1) {
                    return 0;
                }
            }
            if (!R3D_SetupSlotMaterial(slot))
                return 0;
        }
    for (R3DTextureSlot& entry : gTextureSlots) {
        const int32_t slot = static_cast<int32_t>(&entry - gTextureSlots);
        // Bitmaps are dropped only after every slot has asked for its cache place. Materials
        // marked as kept hold on to theirs; for the others R3D_LockTexture loads the picture again
        // on demand.
        if (!(gMaterials[slot].flags & R3DMF_KEPT)) {
            RBM_FreeBitmap(entry.bitmap);
            entry.bitmap = nullptr;
        }
    }
    return 1;
}

void R3D_FreeTextures()
{
    for (R3DTextureSlot& slot : gTextureSlots) {
        RBM_FreeBitmap(slot.bitmap);
        slot.bitmap = nullptr;
        slot.changed = 0;
        if (slot.materialBlock) {
            // The device material is released before its block, which holds the only pointer to it
            // used here.
            if (slot.materialBlock->material)
                gD3D->releaseMaterial(slot.materialBlock->material);
            SYS_FreeMem(slot.materialBlock, sizeof(R3DMaterialBlock));
            slot.materialBlock = nullptr;
        }
    }
    // The holders go after the slot bitmaps, which were given their palettes through
    // RBM_SharePalette.
    RBM_FreeBitmap(gTexturePaletteHolder);
    RBM_FreeBitmap(gAlphaPaletteHolder);
    gTexturePaletteHolder = gAlphaPaletteHolder = nullptr;
    R3D_FreeTextureCache();
    clear_handle_maps();
    R3D_ClearCountedMaterials();
    gMaterialCount = kMaterialEntries;
}

void R3D_ReleaseBodyMaterials() { }

// Mode 0 marks the slot as changed and returns null, so null is a failure only in the other modes,
// which return the bitmap. An empty slot is loaded first in every mode.
RBM* R3D_LockTexture(int32_t slot, int32_t mode)
{
    if (!gB3DBase || !R3D_FindTextureFormat(gB3DBase->textureFormats[0]) || slot < 0 || slot >= kTextureSlots)
        return nullptr;
    R3DTextureSlot& entry = gTextureSlots[slot];
    if (!entry.bitmap && !R3D_EnsureTextureSlot(slot))
        return nullptr;
    if (mode == 0) {
        entry.changed |= 1;
        return nullptr;
    }
    return entry.bitmap;
}

int32_t RBM_SetColourKey(RBM* bitmap, uint32_t value)
{
    DDSurface* surface = RBM_SurfaceOf(bitmap);
    if (!surface || !gDDraw)
        return 0;
    // The low and high ends of the key range are equal, so exactly one colour value is keyed out.
    const DDColorKey key = {value, value};
    return gDDraw->setColorKey(surface, DDCKEY_SRCBLT, &key) == DD_OK ? 1 : 0;
}

// Must be followed by R3D_RestoreScreenLayout before the screen is drawn to or another layout is
// used. With no display or format nothing is saved, and the restore then does nothing unless an
// earlier layout is still pending.
void R3D_UseTextureLayout(const R3DTextureFormat* format)
{
    DisplayRecord* display = gDisplay;
    if (!display || !format)
        return;
    RBM* visible = display->visible;
    gSavedLayout = {true, display->redShift, display->redWidth, display->greenShift, display->greenWidth,
        display->blueShift, display->blueWidth, display->depth, visible ? visible->flags : 0};
    display->redShift = format->red.shift;
    display->redWidth = format->red.width;
    display->greenShift = format->green.shift;
    display->greenWidth = format->green.width;
    display->blueShift = format->blue.shift;
    display->blueWidth = format->blue.width;
    // The conversions read the depth of the display record, the visible bitmap's flags stand beside it.
    display->depth = static_cast<int16_t>(format->bitCount <= 16 ? 16 : format->bitCount <= 24 ? 24 : 32);
    if (visible)
        visible->flags = (visible->flags & ~RBMF_DEPTHFLAGS) | layout_flags(format->bitCount);
}

void R3D_RestoreScreenLayout()
{
    DisplayRecord* display = gDisplay;
    if (!display || !gSavedLayout.saved)
        return;
    display->redShift = gSavedLayout.redShift;
    display->redWidth = gSavedLayout.redWidth;
    display->greenShift = gSavedLayout.greenShift;
    display->greenWidth = gSavedLayout.greenWidth;
    display->blueShift = gSavedLayout.blueShift;
    display->blueWidth = gSavedLayout.blueWidth;
    display->depth = gSavedLayout.depth;
    if (display->visible)
        display->visible->flags = gSavedLayout.visibleFlags;
    // Clearing the mark makes a second restore harmless to later display changes. The pen tables
    // are rebuilt after the fields are back, so that they follow the screen's layout again.
    gSavedLayout.saved = false;
    RBM_RebuildPenTables(display->visible);
    RBM_RebuildPenTables(display->back);
}

// Asking again for the same texture returns the same handle. Each new one is entered in both maps,
// and 0 means no texture or no memory.
int32_t R3D_TextureHandle(RBM* bitmap)
{
    if (!bitmap || !bitmap->surface || !bitmap->surface->texture)
        return 0;
    const auto key = reinterpret_cast<uintptr_t>(bitmap->surface->texture);
    if (const HandleNode* node = find_node(gForwardMap, key))
        return static_cast<int32_t>(node->value);
    const int32_t handle = gTextureHandleCounter + 1;
    if (!append_node(gForwardMap, key, static_cast<uintptr_t>(handle)))
        return 0;
    // The two maps must agree, so when the reverse entry fails the forward one is taken out again;
    // otherwise a later call would return a handle that R3D_TextureOfHandle cannot resolve.
    if (!append_node(gReverseMap, static_cast<uintptr_t>(handle), key)) {
        // The forward node just appended is the last of its chain.
        HandleNode** end = &gForwardMap[handle_bucket(key)];
        while ((*end)->next)
            end = &(*end)->next;
        SYS_FreeMem(*end, sizeof(HandleNode));
        *end = nullptr;
        return 0;
    }
    // The counter moves only after both entries exist, so a failed attempt uses up no number.
    gTextureHandleCounter = handle;
    return handle;
}

void R3D_ClearTextureHandleMaps()
{
    clear_handle_maps();
}

DDSurface* R3D_TextureOfHandle(int32_t handle)
{
    if (handle <= 0)
        return nullptr;
    const HandleNode* node = find_node(gReverseMap, static_cast<uintptr_t>(handle));
    return node ? reinterpret_cast<DDSurface*>(node->value) : nullptr;
}

// After the exchange each texture answers to the other's handle: with a at 3 and b at 7, a becomes
// 7 and b becomes 3, while handle 3 finds b and 7 finds a. All four nodes are looked up before
// anything is written, so a missing one leaves both maps unchanged.
void R3D_ExchangeTextureHandles(DDSurface* a, DDSurface* b)
{
    if (!a || !b || a == b)
        return;
    HandleNode* forwardA = find_node(gForwardMap, reinterpret_cast<uintptr_t>(a));
    HandleNode* forwardB = find_node(gForwardMap, reinterpret_cast<uintptr_t>(b));
    if (!forwardA || !forwardB)
        return;
    HandleNode* reverseA = find_node(gReverseMap, forwardA->value);
    HandleNode* reverseB = find_node(gReverseMap, forwardB->value);
    if (!reverseA || !reverseB)
        return;
    std::swap(forwardA->value, forwardB->value);
    std::swap(reverseA->value, reverseB->value);
}

void R3D_ReleaseAllTextures()
{
    if (gTexturesReleased)
        return;
    // Set before the work starts, so a call arriving during the release returns at once.
    gTexturesReleased = 1;
    if (gB3DBase) {
        // The next node is read after the body has run, so the release calls must leave the scene
        // itself in the list. Custom and disabled scenes are passed over.
        for (ListNode* node = SYS_FirstNode(&gB3DBase->sceneList); node; node = SYS_NextNode(node)) {
            auto* scene = reinterpret_cast<B3DScene*>(node);
            if ((scene->flags & B3DSF_ENABLED) && !(scene->flags & B3DSF_CUSTOM)) {
                B3D_ReleaseSceneInstances(scene);
                R3D_ReleaseViewport(scene);
            }
        }
    }
    R3D_ReleaseBodyMaterials();
    // Order matters from here on: materials are released through the Direct3D layer while the
    // device is still open, the format records go once no slot needs them, and the screen closes
    // last.
    R3D_FreeTextures();
    R3D_FreeTextureFormats();
    R3D_CloseDevice();
    GUI_FreeScreenResources();
    GUI_CloseScreen(0);
}

// Texture slots with their files: the texture formats, pictures in the texture format, colour keys and
// alpha bits, the slots' materials and handles, and the load of every slot.
#include <gtest/gtest.h>

#include "platform/ddraw/ddraw.h"
#include "tests/engine3d/texture_fixture.h"

namespace {
using TextureFiles = TextureTest;

DDSurface* surface_of(RBM* bitmap)
{
    return RBM_SurfaceOf(bitmap);
}
} // namespace

TEST_F(TextureFiles, TheFormatRecordsDescribeTheDevicesFormats)
{
    const R3DTextureFormat* f565 = R3D_FindTextureFormat(0);
    ASSERT_NE(f565, nullptr);
    EXPECT_EQ(f565->kind, R3DTF_RGB);
    EXPECT_EQ(f565->bitCount, 16);
    EXPECT_EQ(f565->red.mask, 0xF800u);
    EXPECT_EQ(f565->red.width, 5);
    EXPECT_EQ(f565->red.shift, 11);
    EXPECT_EQ(f565->green.width, 6);
    EXPECT_EQ(f565->green.shift, 5);
    EXPECT_EQ(f565->alpha.width, -1); // an empty mask
    EXPECT_EQ(f565->alpha.shift, -1);
    const R3DTextureFormat* f4444 = R3D_FindTextureFormat(2);
    ASSERT_NE(f4444, nullptr);
    EXPECT_EQ(f4444->alpha.width, 4);
    EXPECT_EQ(f4444->alpha.shift, 12);
    EXPECT_EQ(R3D_FindTextureFormat(4), nullptr);
    EXPECT_EQ(R3D_FindTextureFormat(-1), nullptr);
}

TEST_F(TextureFiles, TheChoiceFollowsTheScreensDepth)
{
    // On the 16-bit screen: 5-6-5 for textures, 4-4-4-4 (the widest alpha of at most 4 bits) for alpha.
    EXPECT_EQ(gB3DBase->textureFormats[0], 0);
    EXPECT_EQ(gB3DBase->textureFormats[1], 2);
    EXPECT_EQ(gTextureSurfaceFormat, 0);
    EXPECT_EQ(gAlphaSurfaceFormat, 2);
    struct Case {
        int16_t depth;
        ChannelSpec red, green, blue;
        int32_t main, alpha;
    };
    const Case cases[] = {
        {16, {11, 5}, {5, 6}, {0, 5}, 0, 2},
        {16, {10, 5}, {5, 5}, {0, 5}, 0, 2}, // no exact match: the widest channels of 16 bits
        {24, {16, 8}, {8, 8}, {0, 8}, 0, 0}, // no format of the depth: the first of 9 to 16 bits
        {32, {16, 8}, {8, 8}, {0, 8}, 3, 3},
    };
    for (const Case& c : cases) {
        R3D_FreeTextureFormats();
        TestScreen other(c.depth, c.red, c.green, c.blue);
        TextureDevice device(other.record());
        EXPECT_EQ(gB3DBase->textureFormats[0], c.main) << c.depth;
        EXPECT_EQ(gB3DBase->textureFormats[1], c.alpha) << c.depth;
    }
}

TEST_F(TextureFiles, ASlotLoadsItsFileInTheTextureFormat)
{
    writeTexture(23, 64, "ff0000");
    ASSERT_EQ(R3D_LoadTextureSlot(23, 23), 1);
    RBM* bitmap = gTextureSlots[23].bitmap;
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 64);
    EXPECT_EQ(bitmap->height, 64);
    EXPECT_EQ(bitmap->depth, 16);
    EXPECT_TRUE(bitmap->flags & RBMF_TEXTURE);
    EXPECT_TRUE(bitmap->flags & RBMF_SYSMEM); // on a hardware device the cache holds the device's copy
    EXPECT_TRUE(bitmap->flags & RBMF_MIPMAP); // mipmaps are on by default
    ASSERT_NE(surface_of(bitmap), nullptr);
    EXPECT_EQ(surface_of(bitmap)->desc.format.redMask, 0xF800u);
    EXPECT_EQ(firstPixel(bitmap) & 0xF800, 0xF800);
    EXPECT_EQ(firstPixel(bitmap) & 0x07E0, 0);
    EXPECT_EQ(R3D_LoadTextureSlot(23, 23), 1); // a slot with its bitmap loads nothing more
    EXPECT_EQ(gTextureSlots[23].bitmap, bitmap);
    // The texture depth of a slot, and the screen's layout back after the load.
    EXPECT_EQ(R3D_TextureDepth(23), 16);
    EXPECT_EQ(gDisplay->redShift, 11);
    EXPECT_EQ(gDisplay->depth, 16);
}

TEST_F(TextureFiles, KeptTexturesAndMipmapsOffLoadWithoutMipLevels)
{
    writeTexture(160, 128);
    writeTexture(24, 64);
    gSystemBase->d3dFlags &= ~D3DF_MIPMAP;
    ASSERT_EQ(R3D_LoadTextureSlot(24, 24), 1);
    EXPECT_FALSE(gTextureSlots[24].bitmap->flags & RBMF_MIPMAP);
    gSystemBase->d3dFlags |= D3DF_MIPMAP;
    ASSERT_EQ(R3D_LoadTextureSlot(160, 160), 1);
    EXPECT_FALSE(gTextureSlots[160].bitmap->flags & RBMF_MIPMAP);
}

TEST_F(TextureFiles, WithTexturesOffOrAMissingFileTheSlotStaysWithoutABitmap)
{
    writeTexture(23, 64);
    gSystemBase->d3dFlags &= ~D3DF_TEXTURES;
    EXPECT_EQ(R3D_LoadTextureSlot(23, 23), 0);
    EXPECT_EQ(R3D_LoadTextureSlot(61, 61), 0); // not even a blank
    EXPECT_EQ(gTextureSlots[23].bitmap, nullptr);
    gSystemBase->d3dFlags |= D3DF_TEXTURES;
    EXPECT_EQ(R3D_LoadTextureSlot(24, 24), 0);
    EXPECT_EQ(gTextureSlots[24].bitmap, nullptr);
    EXPECT_EQ(R3D_LoadTextureSlot(-1, 23), 0);
    EXPECT_EQ(R3D_LoadTextureSlot(kTextureSlots, 23), 0);
}

TEST_F(TextureFiles, TheTexturePatternTakesTheFolderInItsOneString)
{
    writeTexture(23, 64);
    SystemDescription description = {};
    description.patterns[PAT_TEXTURE] = "Tex/%s.jpg";
    gSystemBase->description = &description;
    EXPECT_EQ(R3D_LoadTextureSlot(23, 23), 1);
    R3D_FreeTextures();
    // A pattern with anything but one string in it is not used as a format.
    description.patterns[PAT_TEXTURE] = "Tex/%s%n.jpg";
    EXPECT_EQ(R3D_LoadTextureSlot(23, 23), 1);
    gSystemBase->description = nullptr;
}

TEST_F(TextureFiles, ColourKeysFollowTheMaterialAndTheFlags)
{
    struct Case {
        int32_t slot;
        uint32_t d3dFlags;
        bool keyed;
    };
    const Case cases[] = {
        {181, kDefaultD3DFlags, true}, // colour-keyed material
        {181, kDefaultD3DFlags & ~D3DF_COLOURKEYS, false},
        {69, kDefaultD3DFlags, false}, // alpha material with alpha textures off
        {69, kDefaultD3DFlags & ~D3DF_NOALPHATEXTURES, true},
        {23, kDefaultD3DFlags, false},
    };
    for (const Case& c : cases) {
        writeTexture(c.slot, 64);
        gSystemBase->d3dFlags = c.d3dFlags;
        ASSERT_EQ(R3D_LoadTextureSlot(c.slot, c.slot), 1) << c.slot;
        DDSurface* s = surface_of(gTextureSlots[c.slot].bitmap);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->hasSourceKey, c.keyed) << c.slot << " " << std::hex << c.d3dFlags;
        if (c.keyed) {
            EXPECT_EQ(s->sourceKey.low, 0u);
        }
        R3D_FreeTextures();
    }
}

TEST_F(TextureFiles, AlphaTexturesTakeTheirAlphaFromTheMaskOrTheBrightness)
{
    gSystemBase->d3dFlags = kDefaultD3DFlags & ~D3DF_NOALPHATEXTURES;
    writeTexture(69, 64, "606060");
    ASSERT_EQ(R3D_LoadTextureSlot(69, 69), 1);
    RBM* bitmap = gTextureSlots[69].bitmap;
    EXPECT_EQ(surface_of(bitmap)->desc.format.alphaMask, 0xF000u); // the alpha format
    EXPECT_EQ(gTextureSurfaceFormat, 0); // exchanged back
    uint16_t pixel = firstPixel(bitmap);
    EXPECT_EQ(pixel >> 12, 0x6); // (r + g + b) / 3 of 0x60, the top four bits
    EXPECT_EQ(pixel & 0xFFF, 0x666);
    R3D_FreeTextures();
    writeMask(69, 64, 0xF0);
    ASSERT_EQ(R3D_LoadTextureSlot(69, 69), 1);
    EXPECT_EQ(firstPixel(gTextureSlots[69].bitmap) >> 12, 0xF);
    R3D_FreeTextures();
    // A mask of another size is not used.
    writeMask(69, 32, 0xF0);
    ASSERT_EQ(R3D_LoadTextureSlot(69, 69), 1);
    EXPECT_EQ(firstPixel(gTextureSlots[69].bitmap) >> 12, 0x6);
    R3D_FreeTextures();
    // With alpha textures off the texture is an opaque texture of the main format.
    gSystemBase->d3dFlags = kDefaultD3DFlags;
    ASSERT_EQ(R3D_LoadTextureSlot(69, 69), 1);
    EXPECT_EQ(surface_of(gTextureSlots[69].bitmap)->desc.format.alphaMask, 0u);
}

TEST_F(TextureFiles, HandlesAreUniquePerTextureAndStayWithIt)
{
    writeTexture(23, 64);
    writeTexture(24, 64);
    ASSERT_EQ(R3D_LoadTextureSlot(23, 23), 1);
    ASSERT_EQ(R3D_LoadTextureSlot(24, 24), 1);
    const int32_t a = R3D_TextureHandle(gTextureSlots[23].bitmap);
    const int32_t b = R3D_TextureHandle(gTextureSlots[24].bitmap);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(R3D_TextureHandle(gTextureSlots[23].bitmap), a);
    EXPECT_EQ(R3D_TextureOfHandle(a), gTextureSlots[23].bitmap->surface->texture);
    EXPECT_EQ(R3D_TextureOfHandle(b + 1), nullptr);
    EXPECT_EQ(R3D_TextureOfHandle(0), nullptr);
    EXPECT_EQ(R3D_TextureHandle(nullptr), 0);
    EXPECT_EQ(R3D_TextureHandle(screen.visible()), 0); // no texture
    // The two textures exchange their handles in both maps.
    auto* ta = static_cast<DDSurface*>(gTextureSlots[23].bitmap->surface->texture);
    auto* tb = static_cast<DDSurface*>(gTextureSlots[24].bitmap->surface->texture);
    R3D_ExchangeTextureHandles(ta, tb);
    EXPECT_EQ(R3D_TextureHandle(gTextureSlots[23].bitmap), b);
    EXPECT_EQ(R3D_TextureOfHandle(a), tb);
    EXPECT_EQ(R3D_TextureOfHandle(b), ta);
    R3D_FreeTextures();
    EXPECT_EQ(gTextureHandleCounter, 0);
    EXPECT_EQ(R3D_TextureOfHandle(a), nullptr);
}

TEST_F(TextureFiles, EveryMaterialGetsItsMaterialTexturedOrNot)
{
    writeTexture(23, 64);
    ASSERT_EQ(R3D_LoadTextures(), 1);
    for (int32_t slot : {0, 3, 22, 23, 24, 250, 280}) {
        ASSERT_NE(gTextureSlots[slot].materialBlock, nullptr) << slot;
        EXPECT_NE(gTextureSlots[slot].materialBlock->handle, 0u) << slot;
    }
    EXPECT_EQ(gTextureSlots[0].bitmap, nullptr);
    // Slot 23 has its place in the cache and the handle of that entry; its bitmap went back after the upload.
    EXPECT_EQ(gTextureSlots[23].cachePage, 5);
    EXPECT_NE(gTextureSlots[23].textureHandle, 0);
    EXPECT_EQ(gTextureSlots[23].materialBlock->desc.texture,
        static_cast<uint32_t>(gTextureSlots[23].textureHandle));
    EXPECT_EQ(gTextureSlots[23].bitmap, nullptr);
    EXPECT_EQ(gTextureSlots[24].textureHandle, 0); // no file: untextured
    // The kept blanks stay drawable.
    for (int32_t slot : {61, 62, 66, 236}) {
        ASSERT_NE(gTextureSlots[slot].bitmap, nullptr) << slot;
        EXPECT_NE(gTextureSlots[slot].textureHandle, 0) << slot;
    }
    EXPECT_EQ(gTextureSlots[61].cachePage, 1);
    EXPECT_EQ(gTextureSlots[62].cachePage, 4);
}

TEST_F(TextureFiles, ATextureOfNoClassSizeRendersUntextured)
{
    writeTexture(23, 96);
    writeTexture(24, 64);
    ASSERT_EQ(R3D_LoadTextures(), 1);
    EXPECT_EQ(gTextureSlots[23].cachePage, -1);
    EXPECT_EQ(gTextureSlots[23].textureHandle, 0);
    EXPECT_NE(gTextureSlots[23].materialBlock, nullptr);
    EXPECT_EQ(R3D_FindTextureSlot(23), -1);
    EXPECT_NE(gTextureSlots[24].textureHandle, 0);
}

TEST_F(TextureFiles, OnlyScreensUpTo640PixelsKeepPointSampling)
{
    struct Case {
        int16_t width;
        bool kept;
    };
    const Case cases[] = {{639, true}, {640, true}, {641, false}};
    for (const Case& c : cases) {
        gMaterials = kBuiltInMaterials;
        screen.record().width = c.width;
        ASSERT_EQ(R3D_LoadTextures(), 1);
        EXPECT_EQ((gMaterials[24].flags & R3DMF_POINTSAMPLED) != 0, c.kept) << c.width;
        R3D_FreeTextures();
        R3D_ClearTextureSlots();
    }
}

TEST_F(TextureFiles, TheDeviceRefusingAMaterialFailsTheLoad)
{
    gD3DDevice = nullptr;
    EXPECT_EQ(R3D_LoadTextures(), 1); // before the device is open: nothing to make
    EXPECT_EQ(gTextureSlots[0].materialBlock, nullptr);
    gD3DDevice = device_;
    recording_d3d_fail(D3DCall::CreateMaterial, 1);
    EXPECT_EQ(R3D_LoadTextures(), 0);
}

TEST_F(TextureFiles, ADrawnSlotLoadsOnDemandAndIsMarkedChanged)
{
    writeTexture(23, 64);
    RBM* bitmap = R3D_LockTexture(23, 1);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(gTextureSlots[23].bitmap, bitmap);
    EXPECT_EQ(R3D_LockTexture(23, 0), nullptr);
    EXPECT_EQ(gTextureSlots[23].changed, 1u);
    EXPECT_EQ(R3D_LockTexture(24, 1), nullptr); // no file
    EXPECT_EQ(R3D_EnsureTextureSlot(281), 0);
}

TEST_F(TextureFiles, TheTextureLayoutIsBracketedAndTheScreensComesBack)
{
    const R3DTextureFormat* f4444 = R3D_FindTextureFormat(2);
    ASSERT_NE(f4444, nullptr);
    const uint32_t visibleFlags = screen.visible()->flags;
    const uint16_t white = RBM_PenToPixel16(screen.visible(), 2);
    R3D_UseTextureLayout(f4444);
    EXPECT_EQ(gDisplay->redShift, 8);
    EXPECT_EQ(gDisplay->redWidth, 4);
    EXPECT_EQ(gDisplay->blueShift, 0);
    EXPECT_EQ(gDisplay->depth, 16);
    R3D_RestoreScreenLayout();
    EXPECT_EQ(gDisplay->redShift, 11);
    EXPECT_EQ(gDisplay->redWidth, 5);
    EXPECT_EQ(gDisplay->greenWidth, 6);
    EXPECT_EQ(screen.visible()->flags, visibleFlags);
    EXPECT_EQ(RBM_PenToPixel16(screen.visible(), 2), white); // the pens rebuilt in the screen's layout
    R3D_RestoreScreenLayout(); // a second restore changes nothing
    EXPECT_EQ(gDisplay->redShift, 11);
    // The 32-bit format: the depth of the conversion follows the format.
    R3D_UseTextureLayout(R3D_FindTextureFormat(3));
    EXPECT_EQ(gDisplay->depth, 32);
    EXPECT_EQ(gDisplay->redShift, 16);
    R3D_RestoreScreenLayout();
    EXPECT_EQ(gDisplay->depth, 16);
}

TEST_F(TextureFiles, TexturesOfOneFormatShareOnePaletteHolder)
{
    writeTexture(23, 64);
    writeTexture(24, 64);
    ASSERT_EQ(R3D_LoadTextureSlot(23, 23), 1);
    ASSERT_EQ(R3D_LoadTextureSlot(24, 24), 1);
    ASSERT_EQ(R3D_LoadTextureSlot(62, 62), 1);
    RBM* a = gTextureSlots[23].bitmap;
    RBM* b = gTextureSlots[24].bitmap;
    RBM* blank = gTextureSlots[62].bitmap;
    EXPECT_EQ(a->palette, b->palette);
    EXPECT_EQ(a->palette, blank->palette);
    EXPECT_EQ(a->paletteSize, 0); // borrowed
    EXPECT_EQ(a->penTable, b->penTable);
    // The holder's pens are the screen's colours in the texture's layout.
    EXPECT_EQ(RBM_PenToPixel16(a, 2), RBM_PenToPixel16(screen.visible(), 2));
    EXPECT_EQ(RBM_PenToPixel16(blank, 4), 0xF800);
}

TEST_F(TextureFiles, TexturesDeeperThanSixteenBitsGetNoAlphaBits)
{
    writeTexture(69, 64, "606060");
    writeMask(69, 64, 0xF0);
    gSystemBase->d3dFlags = kDefaultD3DFlags & ~D3DF_NOALPHATEXTURES;
    R3D_FreeTextureFormats();
    TestScreen deep(32, {16, 8}, {8, 8}, {0, 8});
    TextureDevice device(deep.record());
    ASSERT_TRUE(device.chosen());
    ASSERT_EQ(R3D_TextureDepth(69), 32);
    ASSERT_EQ(R3D_LoadTextureSlot(69, 69), 1);
    RBM* bitmap = gTextureSlots[69].bitmap;
    ASSERT_EQ(RBM_LockBitmaps(nullptr, bitmap), 1);
    uint32_t pixel;
    std::memcpy(&pixel, bitmap->pixels, 4);
    RBM_UnlockBitmaps(nullptr, bitmap);
    EXPECT_EQ(pixel & 0xFFFFFF, 0x606060u);
    EXPECT_EQ(pixel >> 24, 0u); // no alpha bits from the mask
    R3D_FreeTextures();
}

// Texture files: the input is a texture picture and its alpha mask, as files held in memory. Byte 0 gives
// the Direct3D options (1: alpha textures on, 2: mipmaps, 4: colour keys), bytes 1 and 2 the length of
// the texture picture that follows (little-endian); the rest is the mask. The picture is loaded into an
// opaque, an alpha-textured and a colour-keyed slot of a 16-bit screen's texture formats, the slots take
// their places in the texture cache and are looked up again, and everything they took is given back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine3d/services.h"
#include "fuzz/picture_fuzz.h"
#include "graphics2d/services.h"
#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/jpeg/jpeg.h"
#include "system/services.h"

namespace {

// A 16-bit screen on the memory display device with the 3-D device's texture formats, made once.
struct Screen {
    DisplayRecord display {};
    D3DDeviceRecord device {};
    std::vector<DDPixelFormat> formats;

    Screen()
    {
        kMemoryDDraw.create(nullptr, &gDirectDraw);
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
        device.textureFormats = formats.data();
        display.devices[0].d3dCount = 1;
        display.devices[0].d3d[0].record = &device;
        display.deviceCount = 1;
        display.depth = 16;
        display.width = 16;
        display.height = 8;
        display.redShift = 11;
        display.redWidth = 5;
        display.greenShift = 5;
        display.greenWidth = 6;
        display.blueWidth = 5;
        display.visible = RBM_AllocBitmap(16, 8, 16, RBMF_CHUNKY | RBMF_PENS16);
        gDisplay = &display;
        gDisplayDeviceIndex = 0;
        gD3DDriverIndex = 0;
    }
};

constexpr int32_t kOpaqueSlot = 23;
constexpr int32_t kAlphaSlot = 69;
constexpr int32_t kKeyedSlot = 181;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static Screen screen;
    static SystemBase base;
    base = SystemBase {};
    gSystemBase = &base;
    gJpeg = &kTurboJpeg;
    const uint8_t options = data[0];
    size_t pictureSize = static_cast<size_t>(data[1] | data[2] << 8);
    data += 3;
    size -= 3;
    if (pictureSize > size)
        pictureSize = size;
    base.d3dFlags = D3DF_TEXTURES | ((options & 1) ? 0 : D3DF_NOALPHATEXTURES)
        | ((options & 2) ? D3DF_MIPMAP : 0) | ((options & 4) ? D3DF_COLOURKEYS : 0);

    SYS_FlushMemCaches();
    const uint64_t before = gAllocatedBytes;
    if (!B3D_OpenBase())
        return 0;
    R3D_ClearTextureSlots();
    R3D_ChooseTextureFormats();
    PLAT_RemoveMemoryFiles();
    for (int32_t slot : {kOpaqueSlot, kAlphaSlot, kKeyedSlot}) {
        const std::string number = std::to_string(slot);
        set_fuzz_file(("Tex/true/" + number + ".jpg").c_str(), data, pictureSize);
        set_fuzz_file(("Tex/true/x" + number + ".jpg").c_str(), data + pictureSize, size - pictureSize);
    }
    static bool finished;
    finished = false;
    read_picture(data, 0, "unused.jpg", [] {
        for (int32_t slot : {kOpaqueSlot, kAlphaSlot, kKeyedSlot}) {
            if (!R3D_LoadTextureSlot(slot, slot))
                continue;
            const RBM* bitmap = gTextureSlots[slot].bitmap;
            gTextureSlots[slot].cachePage = static_cast<int16_t>(
                R3D_CacheClass(bitmap->width, bitmap->height, R3D_SlotCacheKind(slot)));
        }
        for (int round = 0; round < 2; ++round)
            for (int32_t slot : {kOpaqueSlot, kAlphaSlot, kKeyedSlot})
                R3D_FindTextureSlot(static_cast<int16_t>(slot));
        R3D_MarkTextureCacheEmpty();
        R3D_FindTextureSlot(kOpaqueSlot);
        finished = true;
    });
    R3D_FreeTextures();
    B3D_CloseBase();
    PLAT_RemoveMemoryFiles();
    SYS_FlushMemCaches();
    if (finished && gAllocatedBytes != before)
        std::abort(); // a texture kept a block
    return 0;
}

#include "engine3d/r3d_device.h"

#include "graphics2d/services.h"
#include "system/services.h"

D3DDevice* gD3DDevice = nullptr;
int32_t gD3DHardwareDevice = 1;
D3DMaterial* gBackgroundMaterial = nullptr;
uint32_t gBackgroundHandle = 0;
DDSurface* gZBufferSurface = nullptr;

// First form: the device itself comes with the renderer; the choice of the 3-D device is here already,
// for the screen opening.
int32_t R3D_OpenDevice()
{
    return 1;
}
void R3D_CloseDevice() { }

namespace {
uint32_t depth_flag(int32_t depth)
{
    switch (depth) {
    case 1:
        return DDBD_1;
    case 2:
        return DDBD_2;
    case 4:
        return DDBD_4;
    case 8:
        return DDBD_8;
    case 16:
        return DDBD_16;
    case 24:
        return DDBD_24;
    case 32:
        return DDBD_32;
    default:
        return 0;
    }
}
} // namespace

int32_t R3D_ChooseDevice(int32_t depth, uint32_t videoFlags, int32_t* index)
{
    if (!gDisplay || gDisplayDeviceIndex < 0 || gDisplayDeviceIndex >= gDisplay->deviceCount)
        return 0;
    const DisplayDevice& device = gDisplay->devices[gDisplayDeviceIndex];
    uint32_t flag = depth_flag(depth);
    if (depth != 0 && flag == 0)
        return 0;
    constexpr uint32_t kTextureMemory
        = D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_TEXTURENONLOCALVIDMEM;
    bool preferRamp = videoFlags & VIDF_RAMP;
    int32_t taken = -1;
    uint32_t takenModel = 0;
    for (int32_t k = 0; k < device.d3dCount; ++k) {
        const D3DDeviceDesc& hw = device.d3d[k].record->hardware;
        if ((depth != 0 && !(hw.renderBitDepths & flag)) || !(hw.devCaps & kTextureMemory))
            continue;
        bool replace = taken < 0
            || (!preferRamp && hw.colorModel == D3DCOLOR_RGB && takenModel == D3DCOLOR_MONO)
            || (preferRamp && hw.colorModel == D3DCOLOR_MONO && takenModel != D3DCOLOR_MONO);
        if (replace) {
            taken = k;
            takenModel = hw.colorModel;
        }
    }
    if (taken < 0)
        return 0;
    if (gD3DDriverIndex == -1)
        gD3DDriverIndex = static_cast<int16_t>(taken);
    *index = taken;
    return 1;
}

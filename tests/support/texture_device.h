#pragma once
// The 3-D device's texture formats on a test's display record: a memory display device with the one 3-D
// device and its texture formats, chosen as the display and 3-D device in use, the texture formats chosen
// into the 3-D base (which must be open), and textures switched on in the system base when there is one.
// Everything goes back at the end.

#include <vector>

#include "engine3d/texture_slots.h"
#include "graphics2d/display.h"
#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/memory_ddraw.h"
#include "system/device_settings.h"
#include "system/system_base.h"

class TextureDevice {
public:
    explicit TextureDevice(DisplayRecord& display)
        : display_(display)
        , savedDevice_(display.devices[0])
        , savedCount_(display.deviceCount)
        , savedDisplayIndex_(gDisplayDeviceIndex)
        , savedDriverIndex_(gD3DDriverIndex)
        , savedDirectDraw_(gDirectDraw)
    {
        if (!gDirectDraw && kMemoryDDraw.create(nullptr, &ddraw_) == DD_OK)
            gDirectDraw = ddraw_;
        gD3D->enumTextureFormats(gDirectDraw, &d3d_common::kDeviceGuid, collect, &formats_);
        record_.guid = d3d_common::kDeviceGuid;
        record_.hardware = d3d_common::hardware_desc();
        record_.textureFormatCount = static_cast<int16_t>(formats_.size());
        record_.textureFormats = formats_.data();
        display.devices[0] = {};
        display.devices[0].d3dCount = 1;
        display.devices[0].d3d[0].record = &record_;
        display.deviceCount = 1;
        gDisplayDeviceIndex = 0;
        gD3DDriverIndex = 0;
        if (gSystemBase) {
            savedFlags_ = gSystemBase->d3dFlags;
            gSystemBase->d3dFlags |= D3DF_TEXTURES;
        }
        chosen_ = R3D_ChooseTextureFormats() == 1;
    }
    ~TextureDevice()
    {
        R3D_FreeTextureFormats();
        if (gSystemBase)
            gSystemBase->d3dFlags = savedFlags_;
        display_.devices[0] = savedDevice_;
        display_.deviceCount = savedCount_;
        gDisplayDeviceIndex = savedDisplayIndex_;
        gD3DDriverIndex = savedDriverIndex_;
        gDirectDraw = savedDirectDraw_;
        if (ddraw_)
            kMemoryDDraw.release(ddraw_);
    }
    TextureDevice(const TextureDevice&) = delete;
    TextureDevice& operator=(const TextureDevice&) = delete;

    bool chosen() const { return chosen_; }

private:
    static bool collect(const DDPixelFormat* format, void* context)
    {
        static_cast<std::vector<DDPixelFormat>*>(context)->push_back(*format);
        return true;
    }

    DisplayRecord& display_;
    DisplayDevice savedDevice_;
    int16_t savedCount_;
    int16_t savedDisplayIndex_;
    int16_t savedDriverIndex_;
    DDDisplay* savedDirectDraw_;
    DDDisplay* ddraw_ = nullptr;
    uint32_t savedFlags_ = 0;
    std::vector<DDPixelFormat> formats_;
    D3DDeviceRecord record_ {};
    bool chosen_ = false;
};

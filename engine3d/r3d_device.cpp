/*
 * Picks and opens the Direct3D device, keeps its global state, and prepares the motion blur.
 * R3D_OpenDevice chooses a device, attaches a z-buffer, trims the settings to the device's
 * abilities, creates it, and then sets texture formats, transforms, background material and blur,
 * in that order because later steps read what earlier ones stored. R3D_CloseDevice takes these
 * down again and resets the globals. Texture slots are reached through a table of functions, and
 * the last transforms are kept in gTransforms.
 */
#include "engine3d/r3d_device.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine3d/b3d_base.h"
#include "engine3d/texture_cache.h"
#include "engine3d/texture_effects.h"
#include "engine3d/texture_slots.h"
#include "graphics2d/services.h"
#include "system/services.h"

D3DDevice* gD3DDevice = nullptr;
int32_t gD3DHardwareDevice = 1;
D3DMaterial* gBackgroundMaterial = nullptr;
uint32_t gBackgroundHandle = 0;
DDSurface* gZBufferSurface = nullptr;
D3DDeviceDesc gD3DCaps = {};
uint32_t gRenderStateMask = 0;
uint32_t gDefaultStateMask = 0;
int32_t gDefaultsPending = 0;
// An angle in 16.16 turns: 0x4000 is a quarter turn, which R3D_OpenDevice turns into a field of
// view of pi / 2.
int32_t gFocusCached = 0x4000;
R3DTransforms gTransforms = {};
float gCurrentProjection[16] = {};
const float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
R3DMotionBlur gMotionBlur = {};

namespace {

uint32_t slot_material_handle(int32_t slot)
{
    // Handle 0 stands for no material, both for a slot out of range and for one without a material
    // block.
    if (slot < 0 || slot >= kTextureSlots || !gTextureSlots[slot].materialBlock)
        return 0;
    return gTextureSlots[slot].materialBlock->handle;
}
uint32_t slot_texture_handle(int32_t slot)
{
    if (slot < 0 || slot >= kTextureSlots)
        return 0;
    return static_cast<uint32_t>(gTextureSlots[slot].textureHandle);
}
DDSurface* texture_of_handle(uint32_t handle)
{
    // The lookup takes a signed number, so handles that would turn negative are answered with null
    // first.
    return handle > 0x7FFFFFFFu ? nullptr : R3D_TextureOfHandle(static_cast<int32_t>(handle));
}
void make_resident(int32_t slot)
{
    if (slot < 0 || slot >= kTextureSlots)
        return;
    // The slot is passed as both slot arguments, and the place reported back is not used here.
    int32_t place = -1;
    R3D_MakeTextureResident(slot, slot, &place);
}

} // namespace

// The table is filled by position, so the order of these functions has to follow the members of
// the struct.
R3DTextureServices gR3DTextures = {
    slot_material_handle, slot_texture_handle, texture_of_handle, make_resident, R3D_ClearTextureHandleMaps};

namespace {

// The surface the open device renders to.
DDSurface* gDeviceTarget = nullptr;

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
        // A depth that is not listed, such as 15, has no flag, and R3D_ChooseDevice then refuses
        // it.
        return 0;
    }
}

const DisplayDevice* display_device()
{
    // The index may be unset or stale against the current device list, so callers get null instead
    // of a record out of range.
    if (!gDisplay || gDisplayDeviceIndex < 0 || gDisplayDeviceIndex >= gDisplay->deviceCount)
        return nullptr;
    return &gDisplay->devices[gDisplayDeviceIndex];
}

const D3DDeviceRecord* device_record(int32_t index)
{
    const DisplayDevice* device = display_device();
    if (!device || index < 0 || index >= device->d3dCount)
        return nullptr;
    return device->d3d[index].record;
}

uint32_t video_memory()
{
    const DisplayDevice* device = display_device();
    // An unknown size counts as 0, which fails the memory minimums of the motion blur.
    return device && device->info ? device->info->driverCaps.vidMemTotal : 0;
}

// The render target: the back surface of a double-buffered screen, else the primary surface.
DDSurface* render_target()
{
    return (gDisplay && (gDisplay->flags & VIDEO_DOUBLE) && gBackSurface) ? gBackSurface : gPrimarySurface;
}

void release_zbuffer()
{
    if (!gZBufferSurface)
        return;
    gDDraw->releaseSurface(gZBufferSurface);
    gZBufferSurface = nullptr;
}

// The z-buffer of the first format with the largest depth, attached to the target: 1, 0 on failure.
int32_t make_zbuffer(const D3DDeviceRecord* record, bool hardware, DDSurface* target)
{
    // Opening can try two devices in turn, so the buffer made for an earlier try is dropped before
    // a new one is made.
    release_zbuffer();
    // Running without a z-buffer is a success when the settings do not want one or the device
    // lists no format.
    if (!(gSystemBase->d3dFlags & D3DF_ZBUFFER) || record->zFormatCount <= 0)
        return 1;
    const DDPixelFormat* best = nullptr;
    for (int32_t i = 0; i < record->zFormatCount; ++i) {
        const DDPixelFormat& f = record->zFormats[i];
        if (f.zBitDepth > 0 && (!best || f.zBitDepth > best->zBitDepth))
            best = &f;
    }
    if (!best)
        return 0;
    DDSurfaceDesc desc = {};
    // The z-buffer takes the size of its target, and it lives in video memory for a hardware
    // device but in system memory for an emulated one.
    desc.width = target->desc.width;
    desc.height = target->desc.height;
    desc.caps = DDSCAPS_ZBUFFER | (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    desc.format = *best;
    desc.hasFormat = true;
    if (gDDraw->createSurface(gDirectDraw, &desc, &gZBufferSurface) != DD_OK) {
        gZBufferSurface = nullptr;
        return 0;
    }
    // If attaching fails the surface stays in gZBufferSurface, where the next make_zbuffer or
    // R3D_CloseDevice releases it.
    return gDDraw->addAttachedSurface(target, gZBufferSurface) == DD_OK ? 1 : 0;
}

// Trims the settings word (and the caps' simultaneous textures) to what the device offers.
void trim_flags()
{
    uint32_t& flags = gSystemBase->d3dFlags;
    const D3DPrimCaps& tri = gD3DCaps.triCaps;
    // Blur needs one of the two inverse colour factors and at least 12 MB of video memory
    // (0xC00000).
    if (!(tri.srcBlendCaps & (D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_INVDESTCOLOR))
        || video_memory() < 0xC00000)
        flags &= ~D3DF_MOTIONBLUR;
    // Two textures at once need the setting, two stages, a shared texture memory and the add
    // operation. If one is lacking, the count in the caps drops to 1, while the settings flag
    // stays as it was.
    bool twoTextures = (flags & D3DF_TWOTEXTURES) && gD3DCaps.maxSimultaneousTextures >= 2
        && !(gD3DCaps.devCaps & D3DDEVCAPS_SEPARATETEXTUREMEMORIES)
        && (gD3DCaps.textureOpCaps & D3DTEXOPCAPS_ADD);
    if (!twoTextures)
        gD3DCaps.maxSimultaneousTextures = 1;
    if (!(tri.textureFilterCaps
            & (D3DPTFILTERCAPS_MIPNEAREST | D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_LINEARMIPLINEAR)))
        flags &= ~D3DF_MIPMAP;
    if (!(tri.textureCaps & D3DPTEXTURECAPS_PERSPECTIVE))
        flags &= ~D3DF_PERSPECTIVE;
    if (tri.textureFilterCaps == 0)
        flags &= ~D3DF_TEXTURES;
    if (!(tri.shadeCaps & (D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_COLORGOURAUDMONO)))
        flags &= ~D3DF_GOURAUD;
    if (!(tri.rasterCaps & D3DPRASTERCAPS_DITHER))
        flags &= ~D3DF_DITHER;
    constexpr uint32_t kMethods = D3DF_ADDITIVE | D3DF_ALPHABLENDED | D3DF_STIPPLED;
    // When the settings name no transparency method, the first one the device can do is taken:
    // additive, then alpha blending, then stippling. Additive uses one texture format for
    // everything, the other two do not.
    if (!(flags & kMethods)) {
        if ((tri.srcBlendCaps & D3DPBLENDCAPS_ONE) && (tri.destBlendCaps & D3DPBLENDCAPS_ONE)) {
            flags |= D3DF_ADDITIVE | D3DF_ONEFORMAT;
        } else if ((tri.textureCaps & D3DPTEXTURECAPS_ALPHA) && (tri.srcBlendCaps & D3DPBLENDCAPS_SRCALPHA)
            && (tri.destBlendCaps & D3DPBLENDCAPS_INVSRCALPHA)) {
            flags = (flags | D3DF_ALPHABLENDED) & ~D3DF_ONEFORMAT;
        } else if (tri.shadeCaps & D3DPSHADECAPS_ALPHAFLATSTIPPLED) {
            flags = (flags | D3DF_STIPPLED) & ~D3DF_ONEFORMAT;
            if (tri.rasterCaps & D3DPRASTERCAPS_DITHER)
                flags &= ~D3DF_DITHER;
        }
    } else if (gDeviceSettings.textureFormat != -1 && gDeviceSettings.texture2Format != -1) {
        // With a method already set and both formats chosen, the one-format flag simply follows
        // whether the two are equal; -1 marks a format not yet chosen.
        if (gDeviceSettings.textureFormat == gDeviceSettings.texture2Format)
            flags |= D3DF_ONEFORMAT;
        else
            flags &= ~D3DF_ONEFORMAT;
    }
}

// Caps, z-buffer, trimming and the device itself on the target (or the primary surface): 1, or 0.
int32_t attempt(int32_t index)
{
    const D3DDeviceRecord* record = device_record(index);
    DDSurface* target = render_target();
    if (!record || !target)
        return 0;
    bool hardware = record->hardware.colorModel != 0;
    // A colour model of 0 in the hardware description marks an emulated device.
    gD3DHardwareDevice = hardware ? 1 : 0;
    // The records keep no emulation description of their own; the second copy stands for it.
    gD3DCaps = hardware ? record->hardware : record->second;
    if (!hardware)
        gSystemBase->d3dFlags &= ~D3DF_MIPMAP;
    // The z-buffer comes before the device because Direct3D expects it on the target surface when
    // the device is created.
    if (!make_zbuffer(record, hardware, target))
        return 0;
    trim_flags();
    gDeviceTarget = target;
    if (gD3D->createDevice(gDirectDraw, &record->guid, target, &gD3DDevice) == DD_OK)
        return 1;
    gD3DDevice = nullptr;
    gDeviceTarget = gPrimarySurface;
    // The primary surface is a second chance just when the first try was on the back surface.
    // gDeviceTarget follows along, since sizes are later read from it.
    if (target == gBackSurface && gPrimarySurface && gPrimarySurface != target
        && gD3D->createDevice(gDirectDraw, &record->guid, gPrimarySurface, &gD3DDevice) == DD_OK)
        return 1;
    gD3DDevice = nullptr;
    gDeviceTarget = nullptr;
    return 0;
}

// Whether the format is RGB with an alpha mask longer than one bit.
bool wide_alpha(const D3DDeviceRecord* record, int32_t format)
{
    if (format < 0 || format >= record->textureFormatCount)
        return false;
    const DDPixelFormat& f = record->textureFormats[format];
    // A mask of 0xF000 has four bits and counts as wide; 0x8000 has one and does not.
    return (f.flags & DDPF_RGB) && std::popcount(f.alphaMask) > 1;
}

int32_t choose_texture_formats(const D3DDeviceRecord* record)
{
    if (!R3D_ChooseTextureFormats())
        return 0;
    const int32_t choice[2] = {gB3DBase->textureFormats[0], gB3DBase->textureFormats[1]};
    bool one = gSystemBase->d3dFlags & D3DF_ONEFORMAT;
    // A format already in the settings is kept, and just the value -1 is replaced by the automatic
    // choice. In one-format mode the second is then made equal to the first.
    if (gDeviceSettings.textureFormat == -1)
        gDeviceSettings.textureFormat = choice[0];
    if (gDeviceSettings.texture2Format == -1)
        gDeviceSettings.texture2Format = one ? choice[0] : choice[1];
    if (one)
        gDeviceSettings.texture2Format = gDeviceSettings.textureFormat;
    if (gB3DBase) {
        gB3DBase->textureFormats[0] = gDeviceSettings.textureFormat;
        gB3DBase->textureFormats[1] = gDeviceSettings.texture2Format;
    }
    // One-bit alpha is assumed first and withdrawn when the second texture format has a longer
    // alpha mask.
    gSystemBase->d3dFlags |= D3DF_ONEBITALPHA;
    if (wide_alpha(record, gDeviceSettings.texture2Format))
        gSystemBase->d3dFlags &= ~D3DF_ONEBITALPHA;
    return 1;
}

int32_t make_background()
{
    if (gD3D->createMaterial(gD3DDevice, &gBackgroundMaterial) != DD_OK) {
        gBackgroundMaterial = nullptr;
        return 0;
    }
    D3DMaterialDesc black = {};
    black.size = kD3DMaterialSize;
    black.rampSize = 1;
    // On failure the material stays in its global, so R3D_CloseDevice can still release it.
    if (gD3D->setMaterial(gBackgroundMaterial, &black) != DD_OK
        || gD3D->getMaterialHandle(gBackgroundMaterial, gD3DDevice, &gBackgroundHandle) != DD_OK)
        return 0;
    return 1;
}

} // namespace

int32_t R3D_ChooseDevice(int32_t depth, uint32_t videoFlags, int32_t* index)
{
    const DisplayDevice* device = display_device();
    if (!device)
        return 0;
    // Depth 0 means any depth will do, while any other depth must map to a flag.
    uint32_t flag = depth_flag(depth);
    if (depth != 0 && flag == 0)
        return 0;
    constexpr uint32_t kTextureMemory
        = D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_TEXTURENONLOCALVIDMEM;
    bool preferRamp = videoFlags & VIDF_RAMP;
    int32_t taken = -1;
    uint32_t takenModel = 0;
    for (int32_t k = 0; k < device->d3dCount; ++k) {
        const D3DDeviceDesc& hw = device->d3d[k].record->hardware;
        if ((depth != 0 && !(hw.renderBitDepths & flag)) || !(hw.devCaps & kTextureMemory))
            continue;
        // The first usable device is taken, and a later one replaces it just when it has the
        // preferred colour model and the taken one does not. For a list of MONO, RGB, RGB this
        // gives index 1, or index 0 when ramp is preferred.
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
    // An index that was already set is left alone; the choice is still handed back through the
    // parameter.
    if (gD3DDriverIndex == -1)
        gD3DDriverIndex = static_cast<int16_t>(taken);
    *index = taken;
    return 1;
}

int32_t R3D_OpenDevice()
{
    gDefaultsPending = 1;
    gD3DCaps = {};
    gD3DDevice = nullptr;
    gTransforms = {};
    if (!gSystemBase || !gDisplay)
        return 0;
    int32_t chosen = -1;
    RBM* screen = RBM_ScreenBitmap();
    if (!R3D_ChooseDevice(screen ? screen->depth : gDisplay->depth, gDisplay->flags, &chosen))
        return 0;
    // The stored index wins if it names a hardware device, otherwise the fresh choice replaces it.
    const D3DDeviceRecord* registry = device_record(gD3DDriverIndex);
    if (!registry || registry->hardware.colorModel == 0)
        gD3DDriverIndex = static_cast<int16_t>(chosen);
    // The stored device is tried first and the fresh choice only after it fails, so a stored
    // device that no longer opens does not stop the start.
    int32_t opened = attempt(gD3DDriverIndex) ? gD3DDriverIndex : attempt(chosen) ? chosen : -1;
    if (opened < 0)
        return 0;
    // The texture formats are read from the device that opened.
    gD3DDriverIndex = static_cast<int16_t>(opened);
    if (!choose_texture_formats(device_record(opened)))
        return 0;

    const DDSurface* target = gDeviceTarget;
    // The aspect is width over height of the surface actually opened, for example 640 / 480 =
    // 1.33.
    R3D_ProjectionMatrix(gCurrentProjection, 1.0f, 1.0e11f,
        static_cast<float>(gFocusCached / 65536.0 * 2.0 * std::numbers::pi),
        static_cast<float>(target->desc.width) / static_cast<float>(target->desc.height));
    std::memcpy(gTransforms.view, kIdentityMatrix, sizeof gTransforms.view);
    std::memcpy(gTransforms.projection, gCurrentProjection, sizeof gTransforms.projection);
    std::memcpy(gTransforms.world, kIdentityMatrix, sizeof gTransforms.world);
    // These calls send the stored copies to the new device, which knows none of them yet.
    R3D_SetTransform(D3DTRANSFORMSTATE_WORLD, gTransforms.world);
    R3D_SetTransform(D3DTRANSFORMSTATE_VIEW, gTransforms.view);
    R3D_SetTransform(D3DTRANSFORMSTATE_PROJECTION, gTransforms.projection);
    if (!make_background())
        return 0;
    // R3D_OpenMotionBlur reads the target and the caps, so it comes after both are settled. It
    // answers 1 when blur is merely unavailable, and just a failed creation stops the opening.
    if ((gSystemBase->d3dFlags & D3DF_MOTIONBLUR) && !R3D_OpenMotionBlur())
        return 0;
    return 1;
}

void R3D_CloseDevice()
{
    // Things made from the device are released before the device, and the z-buffer after it.
    if (gMotionBlur.viewport)
        gD3D->releaseViewport(gMotionBlur.viewport);
    if (gMotionBlur.buffer)
        gD3D->releaseVertexBuffer(gMotionBlur.buffer);
    R3D_ReleaseBlurTiles();
    // A blur that was switched off as unusable keeps its -1 through the reset; any other state
    // returns to 0.
    const int32_t blurState = gMotionBlur.state;
    gMotionBlur = {};
    gMotionBlur.state = blurState == -1 ? -1 : 0;
    if (gBackgroundMaterial)
        gD3D->releaseMaterial(gBackgroundMaterial);
    gBackgroundMaterial = nullptr;
    gBackgroundHandle = 0;
    if (gD3DDevice)
        gD3D->releaseDevice(gD3DDevice);
    gD3DDevice = nullptr;
    gDeviceTarget = nullptr;
    release_zbuffer();
    gTransforms = {};
    gD3DCaps = {};
    // Texture handles belong to the device that is now gone, so the maps must not carry them over
    // to the next one.
    gR3DTextures.clearHandleMaps();
}

int32_t R3D_OpenMotionBlur()
{
    // The tiles are freed before the record is cleared, because clearing drops the list that holds
    // them.
    R3D_ReleaseBlurTiles();
    gMotionBlur = {};
    // The state stays -1 until everything below has been made, so the early exits leave the blur
    // off.
    gMotionBlur.state = -1;
    gMotionBlur.averageTime = kStartBlurAverage;
    if (!(gSystemBase->d3dFlags & D3DF_MOTIONBLUR) || video_memory() < 0x800000)
        return 1;
    uint32_t source = gD3DCaps.triCaps.srcBlendCaps;
    // The low bits record the blend factor that draw_captured_frame will use: 1 for the inverse
    // source colour, which is preferred, 2 for the inverse destination colour.
    uint32_t mode = (source & D3DPBLENDCAPS_INVSRCCOLOR) ? 1 : (source & D3DPBLENDCAPS_INVDESTCOLOR) ? 2 : 0;
    if (!mode)
        return 1;
    // The device keeps every texture on the GPU, so the timing probe always finds video memory faster.
    mode |= 0x100;
    const DDSurface* target = gDeviceTarget;
    int32_t w = target->desc.width, h = target->desc.height;
    // Rounding up covers the edges: 640 by 480 gives 3 columns and 2 rows.
    int32_t columns = (w + 255) / 256, rows = (h + 255) / 256;
    struct Vertex {
        float x, y, z, rhw;
        uint32_t diffuse, specular;
        float uv[6];
    };
    static_assert(sizeof(Vertex) == 48);
    constexpr uint32_t kFormat
        = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (3 << D3DFVF_TEXCOUNT_SHIFT);
    std::vector<Vertex> vertices;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            for (int32_t k = 0; k < 4; ++k) {
                // The corners run top left, top right, bottom left, bottom right, the order a
                // triangle strip needs. The positions are already in screen pixels, and rhw is 1 /
                // 0.0001.
                float u = (k & 1) ? 1.0f : 0.0f, v = (k & 2) ? 1.0f : 0.0f;
                vertices.push_back({(c + u) * 256.0f, (r + v) * 256.0f, 0.0001f, 10000.0f, 0xFFFFFFFF, 0,
                    {u, v, 0, 0, 0, 0}});
            }
    uint32_t caps = gD3DHardwareDevice ? 0 : D3DVBCAPS_SYSTEMMEMORY;
    void* bytes = nullptr;
    if (gD3D->createVertexBuffer(
            gD3DDevice, kFormat, static_cast<uint32_t>(vertices.size()), caps, &gMotionBlur.buffer)
            != DD_OK
        || gD3D->lockVertexBuffer(gMotionBlur.buffer, &bytes, nullptr) != DD_OK)
        return 0;
    std::memcpy(bytes, vertices.data(), vertices.size() * sizeof(Vertex));
    gD3D->unlockVertexBuffer(gMotionBlur.buffer);
    D3DViewportDesc desc = {0, 0, w, h, w / 2.0f, h / 2.0f, 1.0f, 1.0f, 0.1f, 1e11f};
    // The viewport is added to the device before its description is set, as Direct3D requires a
    // viewport to belong to a device by then.
    if (gD3D->createViewport(gD3DDevice, &gMotionBlur.viewport) != DD_OK
        || gD3D->addViewport(gD3DDevice, gMotionBlur.viewport) != DD_OK
        || gD3D->setViewport(gMotionBlur.viewport, &desc) != DD_OK)
        return 0;
    gMotionBlur.mode = mode;
    gMotionBlur.columns = columns;
    gMotionBlur.rows = rows;
    gMotionBlur.width = w;
    gMotionBlur.height = h;
    // State 1 asks R3D_EndSceneBlurred to make the tiles at the end of the next scene.
    gMotionBlur.state = 1;
    return 1;
}

float* R3D_ProjectionMatrix(float out[16], float nearPlane, float, float fov, float aspect)
{
    double h = fov / 2.0, s = std::sin(h), c = std::cos(h);
    // The far plane is built in as 1e11, so the third parameter is ignored. Depth is q * (z -
    // near) and w is z * s, which gives 0 at the near plane and 1 at the far one. At a
    // quarter-turn field of view and near 1, both s and q are about 0.7071.
    double q = s / (1.0 - nearPlane * 1e-11);
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = static_cast<float>(c);
    out[5] = static_cast<float>(c * aspect);
    out[10] = static_cast<float>(q);
    out[11] = static_cast<float>(s);
    out[14] = static_cast<float>(-q * nearPlane);
    return out;
}

DDResult R3D_SetTransform(uint32_t kind, const float matrix[16])
{
    if (!matrix || kind < D3DTRANSFORMSTATE_WORLD || kind > D3DTRANSFORMSTATE_PROJECTION)
        return DDERR_INVALIDPARAMS;
    // Without a device the caller gets an error, but the copy below is still stored.
    DDResult r = gD3DDevice ? gD3D->setTransform(gD3DDevice, kind, matrix) : DDERR_GENERIC;
    float* copies[] = {gTransforms.world, gTransforms.view, gTransforms.projection};
    // The kinds run from 1 to 3 in the order of the list. R3D_OpenDevice passes the stored copies
    // themselves, so source and target can be the same memory, which memmove allows.
    std::memmove(copies[kind - 1], matrix, 16 * sizeof(float));
    return r;
}

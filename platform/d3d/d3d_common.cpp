/*
 * Keeps the 3-D device's state on the CPU and checks the calls that change it, answering a refused
 * one with an error code; nothing is drawn or cleared here. A device is made from the GUID that
 * the enumeration hands out, and it lists its viewports, lights, materials and vertex buffers,
 * which point back to it. Releasing an object takes it out of its device's lists, and deleting the
 * device clears the back pointers. A viewport must be created, added, given its rectangle and then
 * made current, in that order. The draw checks need an open scene and an unlocked buffer.
 */
#include "platform/d3d/d3d_common.h"

#include <algorithm>
#include <cstring>

// One hardware RGB device is reported, able to do everything the renderer asks for: Gouraud and flat
// shading, perspective-correct and alpha textures, every filter and mip filter, the blend factors the
// transparency methods use, two textures in one pass with ADD, and z-buffers of 16 and 24 bits.

namespace {

// Bit n - 1 stands for blend factor n: D3DBLEND_DESTCOLOR is 9 and its bit is 0x100. Factors 11 to
// 13 are not reported.
constexpr uint32_t kBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR
    | D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTALPHA
    | D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR;

// The values go by position, so their order must follow the fields of D3DPrimCaps.
// D3DPTEXTURECAPS_POW2 is left out because it would tell the renderer that texture sides must be
// powers of two.
constexpr D3DPrimCaps kPrimCaps = {
    0,
    D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SUBPIXEL,
    0xFF,
    kBlendCaps,
    kBlendCaps,
    0xFF,
    D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDMONO | D3DPSHADECAPS_COLORGOURAUDRGB
        | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAFLATSTIPPLED
        | D3DPSHADECAPS_ALPHAGOURAUDBLEND,
    D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_TRANSPARENCY,
    D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPNEAREST | D3DPTFILTERCAPS_MIPLINEAR
        | D3DPTFILTERCAPS_LINEARMIPNEAREST | D3DPTFILTERCAPS_LINEARMIPLINEAR,
    0xFF,
    0x1,
};

// The z-buffer depths given here must agree with kZFormats, and the two stage counts at the end
// with what the texture-stage calls accept.
constexpr D3DDeviceDesc kHardware = {
    D3DCOLOR_RGB,
    D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_HWRASTERIZATION,
    DDBD_16 | DDBD_24 | DDBD_32,
    DDBD_16 | DDBD_24,
    kPrimCaps,
    kPrimCaps,
    2048,
    2048,
    D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE
        | D3DTEXOPCAPS_ADD,
    2,
    2,
};

// Texture formats: 5-6-5, 1-5-5-5, 4-4-4-4 and 8-8-8-8 without alpha; no palette formats.
constexpr DDPixelFormat kTextureFormats[] = {
    {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0},
    {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0},
    {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0},
    {DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0},
};

// The second format is 32 bits wide but holds depth in 24 of them, as its mask 0xFFFFFF shows.
constexpr DDPixelFormat kZFormats[] = {
    {DDPF_ZBUFFER, 16, 0xFFFF, 0, 0, 0, 16},
    {DDPF_ZBUFFER, 32, 0xFFFFFF, 0, 0, 0, 24},
};

// A null GUID matches nothing, so callers need no null check of their own.
bool same_guid(const DDGuid* a, const DDGuid& b)
{
    return a && std::memcmp(a->bytes, b.bytes, sizeof b.bytes) == 0;
}

// Takes every entry equal to the pointer out of the list and keeps the others in order. An item
// that is not listed changes nothing. The item itself is not read, only its address is compared.
template<typename T> void forget(std::vector<T*>& list, const T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

void set_identity(float m[16])
{
    // The diagonal of a 4 by 4 matrix lies at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// out = a * b for row-major 4 by 4 matrices, in double precision.
void multiply(const double a[16], const double b[16], double out[16])
{
    // The result is written while the inputs are still being read, so out must not be the same
    // array as a or b.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
}

// Relies on the primitive types being consecutive, from 1 (points) to 6 (fan).
bool known_primitive(uint32_t primitive)
{
    return primitive >= D3DPT_POINTLIST && primitive <= D3DPT_TRIANGLEFAN;
}

// The part of the draw checks that both kinds of draw share. Wrong arguments, among them a buffer
// of another device, are told apart from a wrong moment: a draw outside a scene or from a locked
// buffer gets DDERR_GENERIC.
DDResult check_buffer(D3DDevice* device, uint32_t primitive, const D3DVertexBuffer* buffer)
{
    if (!device || !buffer || buffer->device != device || !known_primitive(primitive))
        return DDERR_INVALIDPARAMS;
    if (!device->inScene || buffer->locked)
        return DDERR_GENERIC;
    return DD_OK;
}

// One TransformVertices pass, its choices made once: with clip codes or without, with screen positions or
// without.
struct TransformRun {
    const D3DVector* points;
    uint32_t* codes; // may be null
    // Read only when kScreen is set, and must then have room for every point.
    D3DTLPoint* screen;
    // World times view times projection, row-major.
    const double* m;
    double maxX, maxY;
    const D3DViewportDesc* viewport;
    // The codes of the points so far, and-ed and or-ed. The caller sets the starting values.
    uint32_t all, any;
};

// Handles each point on its own: multiply by the matrix, then add clip codes and a screen position
// as the template flags ask. The flags are compile-time constants, so the loop carries no test for
// the work left out.
template<bool kClipped, bool kScreen> void transform_points(TransformRun& run, uint32_t count)
{
    const double* m = run.m;
    const D3DViewportDesc& d = *run.viewport;
    uint32_t all = run.all, any = run.any;
    for (uint32_t i = 0; i < count; ++i) {
        const D3DVector& in = run.points[i];
        double c[4];
        // A row vector with w = 1 times the matrix: the fourth row, m[12] to m[15], is the
        // translation and is added unscaled.
        for (int k = 0; k < 4; ++k)
            c[k] = in.x * m[k] + in.y * m[4 + k] + in.z * m[8 + k] + m[12 + k];
        if constexpr (kClipped) {
            // Branch-free: each plane test adds its bit.
            const double wx = run.maxX * c[3], wy = run.maxY * c[3];
            uint32_t code = (c[0] < -wx ? D3DCLIP_LEFT : 0u) | (c[0] > wx ? D3DCLIP_RIGHT : 0u)
                | (c[1] > wy ? D3DCLIP_TOP : 0u) | (c[1] < -wy ? D3DCLIP_BOTTOM : 0u)
                | (c[2] < 0.0 ? D3DCLIP_FRONT : 0u) | (c[2] > c[3] ? D3DCLIP_BACK : 0u);
            if (run.codes)
                run.codes[i] = code;
            // Codes LEFT (1) and LEFT with TOP (5) give any = 5 and all = 1: both points lie left,
            // so nothing between them can be seen through the viewport.
            any |= code;
            all &= code;
        }
        if constexpr (kScreen) {
            // A point on the eye plane has no screen position; it keeps the viewport's centre.
            double rhw = c[3] != 0.0 ? 1.0 / c[3] : 0.0;
            // Clip-space y grows upwards and screen y downwards, hence the minus. In a viewport at
            // 0, 0 of 640 by 480 with scales 320 and 240, x / w = 0.5 and y / w = 0.5 land at 320
            // + 160 = 480 and 240 - 120 = 120.
            run.screen[i] = {static_cast<float>(d.x + d.width / 2.0 + d.scaleX * c[0] * rhw),
                static_cast<float>(d.y + d.height / 2.0 - d.scaleY * c[1] * rhw),
                static_cast<float>(c[2] * rhw), static_cast<float>(rhw)};
        }
    }
    run.all = all;
    run.any = any;
}

} // namespace

namespace d3d_common {

// The one identity this device answers to. The format enumerations and new_device refuse any other
// GUID.
const DDGuid kDeviceGuid = {{'C', 'O', 'R', 'V', 'A', 'N', 'E', '-', 'G', 'L', '-', 'R', 'G', 'B', 0, 1}};

const D3DDeviceDesc& hardware_desc()
{
    return kHardware;
}

DDResult enum_devices(DDDisplay* display, D3DEnumDevicesCallback callback, void* context)
{
    if (!display || !callback)
        return DDERR_INVALIDPARAMS;
    // Left all zero: a colour model of 0 tells the callback that the emulation description does
    // not apply.
    D3DDeviceDesc emulation = {};
    callback(&kDeviceGuid, "CORVANE OpenGL renderer", "RGB", &kHardware, &emulation, context);
    return DD_OK;
}

DDResult enum_zbuffer_formats(
    DDDisplay* display, const DDGuid* device, D3DEnumFormatsCallback callback, void* context)
{
    if (!display || !callback || !same_guid(device, kDeviceGuid))
        return DDERR_INVALIDPARAMS;
    // A callback that returns false has found what it wants. Stopping early still counts as
    // success.
    for (const DDPixelFormat& f : kZFormats)
        if (!callback(&f, context))
            break;
    return DD_OK;
}

DDResult enum_texture_formats(
    DDDisplay* display, const DDGuid* device, D3DEnumFormatsCallback callback, void* context)
{
    if (!display || !callback || !same_guid(device, kDeviceGuid))
        return DDERR_INVALIDPARAMS;
    for (const DDPixelFormat& f : kTextureFormats)
        if (!callback(&f, context))
            break;
    return DD_OK;
}

// Makes the device record on a surface created for 3-D use. The output pointer is cleared before
// the other checks, so a refused call leaves null in it.
DDResult new_device(DDDisplay* display, const DDGuid* guid, DDSurface* renderTarget, D3DDevice** device)
{
    if (!device)
        return DDERR_INVALIDPARAMS;
    *device = nullptr;
    if (!display || !renderTarget || !same_guid(guid, kDeviceGuid)
        || !(renderTarget->desc.caps & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDPARAMS;
    // The surface is of the right kind by now; a pixel format that cannot be rendered to gets its
    // own error code.
    uint32_t bits = renderTarget->desc.format.bitCount;
    if (!(renderTarget->desc.format.flags & DDPF_RGB) || (bits != 16 && bits != 24 && bits != 32))
        return DDERR_UNSUPPORTED;
    auto* d = new D3DDevice {};
    d->display = display;
    d->renderTarget = renderTarget;
    // Identity transforms let TransformVertices work before the renderer has set any matrix.
    for (float* m : d->transforms)
        set_identity(m);
    *device = d;
    return DD_OK;
}

// Frees the device record only. Viewports, lights, materials and buffers belong to whoever created
// them and are still to be released one by one; with their device pointer null, those releases
// leave the freed lists alone.
void delete_device(D3DDevice* device)
{
    if (!device)
        return;
    // What outlives the device stays a valid record that no call accepts any more.
    for (D3DViewport* v : device->made) {
        v->added = false;
        v->device = nullptr;
    }
    for (D3DLight* l : device->lights)
        l->device = nullptr;
    for (D3DMaterial* m : device->materials)
        m->device = nullptr;
    for (D3DVertexBuffer* b : device->buffers)
        b->device = nullptr;
    delete device;
}

DDResult create_viewport(D3DDevice* device, D3DViewport** viewport)
{
    if (!device || !viewport)
        return DDERR_INVALIDPARAMS;
    *viewport = new D3DViewport {};
    (*viewport)->device = device;
    // The list of made viewports holds those not yet added too, so that deleting the device
    // reaches them all.
    device->made.push_back(*viewport);
    return DD_OK;
}

void release_viewport(D3DViewport* viewport)
{
    if (!viewport)
        return;
    // The device must forget the viewport in both lists and as the current one before the memory
    // goes, or it would keep a dangling pointer.
    if (D3DDevice* device = viewport->device) {
        forget(device->viewports, viewport);
        forget(device->made, viewport);
        if (device->current == viewport)
            device->current = nullptr;
    }
    // The lights live on and may be added to another viewport, which add_light allows only when
    // this pointer is null.
    for (D3DLight* l : viewport->lights)
        l->viewport = nullptr;
    delete viewport;
}

DDResult add_viewport(D3DDevice* device, D3DViewport* viewport)
{
    if (!device || !viewport || viewport->added)
        return DDERR_INVALIDPARAMS;
    viewport->device = device;
    viewport->added = true;
    device->viewports.push_back(viewport);
    return DD_OK;
}

// Undoes add_viewport but keeps the record, its rectangle and its place among the made viewports,
// so it can be added again without a new description.
DDResult delete_viewport(D3DDevice* device, D3DViewport* viewport)
{
    if (!device || !viewport || !viewport->added || viewport->device != device)
        return DDERR_INVALIDPARAMS;
    forget(device->viewports, viewport);
    viewport->added = false;
    if (device->current == viewport)
        device->current = nullptr;
    return DD_OK;
}

DDResult set_viewport(D3DViewport* viewport, const D3DViewportDesc* desc)
{
    // Only an added viewport takes a rectangle, and an empty or negative one is refused, so a
    // stored width and height are at least 1.
    if (!viewport || !desc || !viewport->added || desc->width <= 0 || desc->height <= 0)
        return DDERR_INVALIDPARAMS;
    viewport->desc = *desc;
    viewport->hasDesc = true;
    return DD_OK;
}

DDResult get_viewport(D3DViewport* viewport, D3DViewportDesc* desc)
{
    if (!viewport || !desc || !viewport->hasDesc)
        return DDERR_INVALIDPARAMS;
    *desc = viewport->desc;
    return DD_OK;
}

DDResult set_current_viewport(D3DDevice* device, D3DViewport* viewport)
{
    // Needing hasDesc here means that a current viewport has a rectangle to draw into.
    if (!device || !viewport || !viewport->added || viewport->device != device || !viewport->hasDesc)
        return DDERR_INVALIDPARAMS;
    device->current = viewport;
    return DD_OK;
}

// Cuts a rectangle to both the viewport and the render target; false means nothing is left and
// clipped is untouched. The viewport must have a device. For a viewport at x = 100 of width 200 on
// a target 640 wide, 50..400 becomes 100..300.
bool clip_to_viewport(const D3DViewport* viewport, const D3DRect& rect, D3DRect* clipped)
{
    const D3DViewportDesc& v = viewport->desc;
    const DDSurface* target = viewport->device->renderTarget;
    int32_t x1 = std::max({rect.x1, v.x, 0});
    int32_t y1 = std::max({rect.y1, v.y, 0});
    int32_t x2 = std::min({rect.x2, v.x + v.width, target->desc.width});
    int32_t y2 = std::min({rect.y2, v.y + v.height, target->desc.height});
    if (x1 >= x2 || y1 >= y2)
        return false;
    *clipped = {x1, y1, x2, y2};
    return true;
}

DDResult texture_load(DDSurface* destination, DDSurface* source)
{
    if (!destination || !source || !(destination->desc.caps & DDSCAPS_TEXTURE))
        return DDERR_INVALIDPARAMS;
    // Walks both mip chains in step. The loop runs while either has a level left, so chains of
    // different length meet the null test below and are refused.
    for (DDSurface *d = destination, *s = source; d || s; d = d->attached, s = s->attached) {
        if (!d || !s || d->desc.width != s->desc.width || d->desc.height != s->desc.height
            || d->desc.format.bitCount != s->desc.format.bitCount)
            return DDERR_INVALIDPARAMS;
        // The source's CPU copy must be current before it is read, and the destination is
        // announced before and after the write so its newer-side flag stays right.
        PLAT_SurfaceCpuCurrent(s);
        PLAT_SurfaceCpuWriting(d);
        std::memcpy(d->memory, s->memory, std::min(d->memorySize, s->memorySize));
        PLAT_SurfaceCpuWrote(d);
        // The colour key travels with the pixels, since it names one of their colours.
        d->hasSourceKey = s->hasSourceKey;
        d->sourceKey = s->sourceKey;
    }
    return DD_OK;
}

DDResult set_background(D3DViewport* viewport, uint32_t materialHandle)
{
    if (!viewport || !viewport->device)
        return DDERR_INVALIDPARAMS;
    // Handle 0 means no background; any other must be one that get_material_handle gave out and
    // whose material still exists.
    if (materialHandle && !viewport->device->handles.count(materialHandle))
        return DDERR_INVALIDPARAMS;
    viewport->background = materialHandle;
    return DD_OK;
}

DDResult transform_vertices(
    D3DViewport* viewport, uint32_t count, D3DTransformData* data, uint32_t flags, uint32_t* offscreen)
{
    if (!viewport || !viewport->device || !viewport->hasDesc || !data || (count && !data->in))
        return DDERR_INVALIDPARAMS;
    // The flags must be exactly one of the two values; neither or both is an error.
    if (flags != D3DTRANSFORM_CLIPPED && flags != D3DTRANSFORM_UNCLIPPED)
        return DDERR_INVALIDPARAMS;
    const D3DDevice* device = viewport->device;
    double w[16], v[16], p[16], wv[16], m[16];
    for (int i = 0; i < 16; ++i) {
        w[i] = device->transforms[0][i];
        v[i] = device->transforms[1][i];
        p[i] = device->transforms[2][i];
    }
    // With row vectors the first transform stands on the left: world, then view, then projection.
    multiply(w, v, wv);
    multiply(wv, p, m);
    const D3DViewportDesc& d = viewport->desc;
    // A maximum that is not positive counts as 1, which gives the plain test against w.
    double maxX = d.maxX > 0.0f ? d.maxX : 1.0;
    double maxY = d.maxY > 0.0f ? d.maxY : 1.0;
    bool clipped = flags == D3DTRANSFORM_CLIPPED;
    // The and-ed codes start with all bits set so that the first point decides them. Without
    // clipping no code is computed, so they start at 0 and stay there.
    TransformRun run = {data->in, data->clip, data->out, m, maxX, maxY, &d, clipped ? ~0u : 0u, 0};
    if (clipped)
        data->out ? transform_points<true, true>(run, count) : transform_points<true, false>(run, count);
    else
        data->out ? transform_points<false, true>(run, count) : transform_points<false, false>(run, count);
    uint32_t all = run.all, any = run.any;
    // With no points the and-ed codes would still have every bit set and report an empty set as
    // off screen.
    if (!count)
        all = 0;
    data->clipUnion = any;
    data->clipIntersection = all;
    if (offscreen)
        *offscreen = all;
    return DD_OK;
}

DDResult create_light(D3DDevice* device, D3DLight** light)
{
    if (!light)
        return DDERR_INVALIDPARAMS;
    *light = nullptr;
    if (!device)
        return DDERR_INVALIDPARAMS;
    *light = new D3DLight {};
    (*light)->device = device;
    device->lights.push_back(*light);
    return DD_OK;
}

void release_light(D3DLight* light)
{
    if (!light)
        return;
    // The viewport and the device each list the light, and either link may already be gone, so
    // each is undone by itself.
    if (light->viewport)
        forget(light->viewport->lights, light);
    if (light->device)
        forget(light->device->lights, light);
    delete light;
}

DDResult set_light(D3DLight* light, const D3DLightDesc* desc)
{
    if (!light || !light->device || !desc || (desc->size != kD3DLightSize && desc->size != kD3DLight2Size)
        || desc->type < D3DLIGHT_POINT || desc->type > D3DLIGHT_DIRECTIONAL)
        return DDERR_INVALIDPARAMS;
    light->desc = *desc;
    // The smaller description has no flags word, so what the record holds there must not pass for
    // D3DLIGHT_ACTIVE.
    if (desc->size == kD3DLightSize)
        light->desc.flags = 0;
    light->hasDesc = true;
    return DD_OK;
}

DDResult add_light(D3DViewport* viewport, D3DLight* light)
{
    // A light belongs to one viewport at a time and must share its device; delete_light frees it
    // for another.
    if (!viewport || !viewport->device || !light || light->device != viewport->device || light->viewport)
        return DDERR_INVALIDPARAMS;
    light->viewport = viewport;
    viewport->lights.push_back(light);
    return DD_OK;
}

DDResult delete_light(D3DViewport* viewport, D3DLight* light)
{
    if (!viewport || !light || light->viewport != viewport)
        return DDERR_INVALIDPARAMS;
    forget(viewport->lights, light);
    light->viewport = nullptr;
    return DD_OK;
}

DDResult create_material(D3DDevice* device, D3DMaterial** material)
{
    if (!material)
        return DDERR_INVALIDPARAMS;
    *material = nullptr;
    if (!device)
        return DDERR_INVALIDPARAMS;
    *material = new D3DMaterial {};
    (*material)->device = device;
    device->materials.push_back(*material);
    return DD_OK;
}

void release_material(D3DMaterial* material)
{
    if (!material)
        return;
    // Erasing the handle makes later calls with that number fail their lookup instead of reaching
    // a freed material.
    if (D3DDevice* device = material->device) {
        forget(device->materials, material);
        if (material->handle)
            device->handles.erase(material->handle);
    }
    delete material;
}

DDResult set_material(D3DMaterial* material, const D3DMaterialDesc* desc)
{
    if (!material || !material->device || !desc || desc->size != kD3DMaterialSize)
        return DDERR_INVALIDPARAMS;
    material->desc = *desc;
    material->hasDesc = true;
    return DD_OK;
}

DDResult get_material_handle(D3DMaterial* material, D3DDevice* device, uint32_t* handle)
{
    if (!material || !device || material->device != device || !handle)
        return DDERR_INVALIDPARAMS;
    // A handle is given out on the first request and kept, so later calls answer the same number.
    // Counting up before use keeps the first handle off 0, which means none.
    if (!material->handle) {
        material->handle = ++device->lastHandle;
        device->handles[material->handle] = material;
    }
    *handle = material->handle;
    return DD_OK;
}

DDResult set_render_state(D3DDevice* device, uint32_t state, uint32_t value)
{
    if (!device)
        return DDERR_INVALIDPARAMS;
    device->renderStates[state] = value;
    return DD_OK;
}

DDResult set_texture_stage_state(D3DDevice* device, uint32_t stage, uint32_t type, uint32_t value)
{
    if (!device || stage >= kD3DTextureStages)
        return DDERR_INVALIDPARAMS;
    // Stage and type share one key: stage 1 with D3DTSS_ALPHAOP (4) is 0x10004.
    device->stageStates[stage << 16 | type] = value;
    return DD_OK;
}

DDResult set_texture(D3DDevice* device, uint32_t stage, DDSurface* texture)
{
    // A null texture is accepted and empties the stage.
    if (!device || stage >= kD3DTextureStages || (texture && !(texture->desc.caps & DDSCAPS_TEXTURE)))
        return DDERR_INVALIDPARAMS;
    device->textures[stage] = texture;
    return DD_OK;
}

DDResult set_light_state(D3DDevice* device, uint32_t type, uint32_t value)
{
    if (!device)
        return DDERR_INVALIDPARAMS;
    // Only the material state holds a handle and is checked against the known ones; other values
    // are stored as they come.
    if (type == D3DLIGHTSTATE_MATERIAL && value && !device->handles.count(value))
        return DDERR_INVALIDPARAMS;
    device->lightStates[type] = value;
    return DD_OK;
}

DDResult set_transform(D3DDevice* device, uint32_t kind, const float matrix[16])
{
    if (!device || !matrix || kind < D3DTRANSFORMSTATE_WORLD || kind > D3DTRANSFORMSTATE_PROJECTION)
        return DDERR_INVALIDPARAMS;
    // Kinds 1 to 3 go to slots 0 to 2, the order in which transform_vertices reads them.
    std::memcpy(device->transforms[kind - 1], matrix, sizeof device->transforms[0]);
    return DD_OK;
}

DDResult create_vertex_buffer(
    D3DDevice* device, uint32_t fvf, uint32_t count, uint32_t caps, D3DVertexBuffer** buffer)
{
    if (!buffer)
        return DDERR_INVALIDPARAMS;
    *buffer = nullptr;
    // A format without a position has stride 0 and is refused below. Position, normal and one
    // texture coordinate pair make 12 + 12 + 8 = 32 bytes.
    uint32_t stride = PLAT_VertexSize(fvf);
    // A buffer is at most 65,536 vertices, the reach of a 16-bit index.
    if (!device || !stride || count == 0 || count > 0x10000)
        return DDERR_INVALIDPARAMS;
    auto* b = new D3DVertexBuffer {};
    b->device = device;
    b->fvf = fvf;
    b->count = count;
    b->caps = caps;
    b->stride = stride;
    b->data.assign(static_cast<size_t>(stride) * count, 0);
    device->buffers.push_back(b);
    *buffer = b;
    return DD_OK;
}

void release_vertex_buffer(D3DVertexBuffer* buffer)
{
    if (!buffer)
        return;
    if (buffer->device)
        forget(buffer->device->buffers, buffer);
    delete buffer;
}

DDResult lock_vertex_buffer(D3DVertexBuffer* buffer, void** data, uint32_t* bytes)
{
    if (!buffer || !buffer->device || !data)
        return DDERR_INVALIDPARAMS;
    // An optimized buffer can no longer be locked, so its vertices must be filled in before
    // optimize_vertex_buffer.
    if (buffer->locked || buffer->optimized)
        return DDERR_GENERIC;
    buffer->locked = true;
    *data = buffer->data.data();
    if (bytes)
        *bytes = static_cast<uint32_t>(buffer->data.size());
    return DD_OK;
}

DDResult unlock_vertex_buffer(D3DVertexBuffer* buffer)
{
    // The device is not asked for, so a buffer locked when its device was deleted can still be
    // unlocked.
    if (!buffer || !buffer->locked)
        return DDERR_NOTLOCKED;
    buffer->locked = false;
    return DD_OK;
}

DDResult optimize_vertex_buffer(D3DVertexBuffer* buffer, D3DDevice* device)
{
    if (!buffer || !device || buffer->device != device || buffer->locked)
        return DDERR_INVALIDPARAMS;
    buffer->optimized = true;
    return DD_OK;
}

DDResult check_indexed_draw(D3DDevice* device, uint32_t primitive, const D3DVertexBuffer* buffer,
    const uint16_t* indices, uint32_t indexCount)
{
    DDResult r = check_buffer(device, primitive, buffer);
    if (r != DD_OK)
        return r;
    if (indexCount && !indices)
        return DDERR_INVALIDPARAMS;
    // Every index is checked, so a draw cannot read past the buffer: with 4 vertices, index 3
    // passes and 4 is refused.
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= buffer->count)
            return DDERR_INVALIDPARAMS;
    return DD_OK;
}

DDResult check_draw(D3DDevice* device, uint32_t primitive, const D3DVertexBuffer* buffer,
    uint32_t startVertex, uint32_t vertexCount)
{
    DDResult r = check_buffer(device, primitive, buffer);
    if (r != DD_OK)
        return r;
    // Subtracting instead of adding avoids overflow: start 2 with count 0xFFFFFFFF would add up to
    // 1 and pass. The first test keeps the subtraction from going below zero.
    if (startVertex > buffer->count || vertexCount > buffer->count - startVertex)
        return DDERR_INVALIDPARAMS;
    return DD_OK;
}

} // namespace d3d_common

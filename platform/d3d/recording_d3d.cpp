/*
 * Wraps the memory device's table in a second one that keeps a log of calls and can make chosen
 * calls fail on demand. A typical wrapper asks planned_failure first, forwards to kMemoryD3D if
 * nothing is planned, then appends a record through add and fills in the arguments. The log and
 * the planned failures are process-wide, shared by all devices, and stay until
 * recording_d3d_reset. Plan failures with recording_d3d_fail before the calls they should hit,
 * then read the log back whole, by call or as text.
 */
#include "platform/d3d/recording_d3d.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#include "platform/d3d/d3d_common.h"

// Every operation is the memory device's, wrapped: a planned failure answers DDERR_GENERIC before the
// memory device is asked, and every answer is logged with the call's arguments.

namespace {

// The log lives in a function static, so it is built on first use and does not depend on the order
// in which globals are initialised.
std::vector<D3DRecord>& log_of()
{
    static std::vector<D3DRecord> log;
    return log;
}

// Maps a call to the number of its next attempts that must fail; a call without an entry runs
// normally.
std::map<D3DCall, int32_t>& failures()
{
    static std::map<D3DCall, int32_t> planned;
    return planned;
}

// Asking uses up one planned failure, so a wrapper must ask exactly once per call. With 2 planned,
// the first call takes the count to 1 and fails, the second takes it to 0, drops the entry and
// fails, and the third finds nothing and goes through.
bool planned_failure(D3DCall call)
{
    auto it = failures().find(call);
    if (it == failures().end() || it->second <= 0)
        return false;
    if (--it->second == 0)
        failures().erase(it);
    return true;
}

// Returns the record inside the log so that the wrapper can fill in the fields its call needs. The
// reference holds only until the next add, since push_back may move the whole vector. The object
// pointers are stored as plain identities: the log owns nothing, and they may outlive what they
// point at.
D3DRecord& add(D3DCall call, DDResult result, const void* object, const void* other = nullptr)
{
    // The braces value-initialise the record, so fields that a wrapper does not fill hold defaults
    // and not leftover stack contents.
    D3DRecord record {};
    record.call = call;
    record.result = result;
    record.object = object;
    record.other = other;
    log_of().push_back(std::move(record));
    return log_of().back();
}

DDResult create_device(DDDisplay* display, const DDGuid* guid, DDSurface* renderTarget, D3DDevice** device)
{
    DDResult r;
    if (planned_failure(D3DCall::CreateDevice)) {
        // A planned failure still clears the caller's pointer, so neither the caller nor the
        // record below picks up a stale device.
        if (device)
            *device = nullptr;
        r = DDERR_GENERIC;
    } else {
        r = kMemoryD3D.createDevice(display, guid, renderTarget, device);
    }
    // Logged after the call because the new device's address exists only then. A null device
    // argument is passed on to the memory device and logged as a null object.
    add(D3DCall::CreateDevice, r, device ? *device : nullptr, renderTarget);
    return r;
}

// Release wrappers return nothing and never ask planned_failure, so a failure planned for one of
// them has no effect and stays in the map until the reset. The record is added first, while the
// pointer still names a live object.
void release_device(D3DDevice* device)
{
    add(D3DCall::ReleaseDevice, DD_OK, device);
    kMemoryD3D.releaseDevice(device);
}

// The new viewport is the record's object and the device its other, the same order as in the other
// create wrappers.
DDResult create_viewport(D3DDevice* device, D3DViewport** viewport)
{
    DDResult r;
    if (planned_failure(D3DCall::CreateViewport)) {
        if (viewport)
            *viewport = nullptr;
        r = DDERR_GENERIC;
    } else {
        r = kMemoryD3D.createViewport(device, viewport);
    }
    add(D3DCall::CreateViewport, r, viewport ? *viewport : nullptr, device);
    return r;
}

void release_viewport(D3DViewport* viewport)
{
    add(D3DCall::ReleaseViewport, DD_OK, viewport);
    kMemoryD3D.releaseViewport(viewport);
}

// Here the device is the object and the viewport the other, the reverse of create_viewport; a
// search of the log by pointer has to look at both fields.
DDResult add_viewport(D3DDevice* device, D3DViewport* viewport)
{
    DDResult r
        = planned_failure(D3DCall::AddViewport) ? DDERR_GENERIC : kMemoryD3D.addViewport(device, viewport);
    add(D3DCall::AddViewport, r, device, viewport);
    return r;
}

DDResult delete_viewport(D3DDevice* device, D3DViewport* viewport)
{
    DDResult r = planned_failure(D3DCall::DeleteViewport) ? DDERR_GENERIC
                                                          : kMemoryD3D.deleteViewport(device, viewport);
    add(D3DCall::DeleteViewport, r, device, viewport);
    return r;
}

DDResult set_viewport(D3DViewport* viewport, const D3DViewportDesc* desc)
{
    DDResult r
        = planned_failure(D3DCall::SetViewport) ? DDERR_GENERIC : kMemoryD3D.setViewport(viewport, desc);
    D3DRecord& record = add(D3DCall::SetViewport, r, viewport);
    // The description is copied even when the call failed, so the record shows what was asked for,
    // not what took effect. Copying also keeps it valid after the caller's structure is gone.
    if (desc)
        record.viewport = *desc;
    return r;
}

DDResult set_current_viewport(D3DDevice* device, D3DViewport* viewport)
{
    DDResult r = planned_failure(D3DCall::SetCurrentViewport)
        ? DDERR_GENERIC
        : kMemoryD3D.setCurrentViewport(device, viewport);
    add(D3DCall::SetCurrentViewport, r, device, viewport);
    return r;
}

DDResult clear2(D3DViewport* viewport, int32_t count, const D3DRect* rects, uint32_t flags, uint32_t color,
    float z, uint32_t stencil)
{
    DDResult r = planned_failure(D3DCall::Clear2)
        ? DDERR_GENERIC
        : kMemoryD3D.clear2(viewport, count, rects, flags, color, z, stencil);
    D3DRecord& record = add(D3DCall::Clear2, r, viewport);
    record.a = flags;
    record.b = color;
    // The cast keeps the bits of a refused negative count: -1 is logged as 4294967295.
    record.c = static_cast<uint32_t>(count);
    // Only the first rectangle is kept; for a call with several, the count in c is the sole trace
    // of the others. The test on count keeps rects[0] from being read out of an empty array.
    if (count > 0 && rects)
        record.rect = rects[0];
    record.z = z;
    return r;
}

// A planned failure never reaches the memory device, so inScene stays as it was. If no scene was
// open, an end_scene that follows is then refused by the memory device itself, without a failure
// planned for it.
DDResult begin_scene(D3DDevice* device)
{
    DDResult r = planned_failure(D3DCall::BeginScene) ? DDERR_GENERIC : kMemoryD3D.beginScene(device);
    add(D3DCall::BeginScene, r, device);
    return r;
}

// After a planned failure the scene is still open in the memory device: another begin_scene is
// refused until an end_scene gets through.
DDResult end_scene(D3DDevice* device)
{
    DDResult r = planned_failure(D3DCall::EndScene) ? DDERR_GENERIC : kMemoryD3D.endScene(device);
    add(D3DCall::EndScene, r, device);
    return r;
}

DDResult set_background(D3DViewport* viewport, uint32_t materialHandle)
{
    DDResult r = planned_failure(D3DCall::SetBackground) ? DDERR_GENERIC
                                                         : kMemoryD3D.setBackground(viewport, materialHandle);
    add(D3DCall::SetBackground, r, viewport).a = materialHandle;
    return r;
}

DDResult transform_vertices(
    D3DViewport* viewport, uint32_t count, D3DTransformData* data, uint32_t flags, uint32_t* offscreen)
{
    DDResult r = planned_failure(D3DCall::TransformVertices)
        ? DDERR_GENERIC
        : kMemoryD3D.transformVertices(viewport, count, data, flags, offscreen);
    D3DRecord& record = add(D3DCall::TransformVertices, r, viewport);
    record.a = flags;
    record.b = count;
    // The offscreen result is read only after success, as a failed call may not have written it.
    if (r == DD_OK && offscreen)
        record.c = *offscreen;
    // The input points are copied whatever the result, so in must hold count readable entries even
    // for a call that is going to fail.
    if (data && data->in)
        record.points.assign(data->in, data->in + count);
    // The clip results are outputs, so they are copied only after success, and only when flags
    // equals D3DTRANSFORM_CLIPPED exactly; with other flags the record's clip list stays empty.
    if (r == DD_OK && data && data->clip && flags == D3DTRANSFORM_CLIPPED)
        record.clip.assign(data->clip, data->clip + count);
    return r;
}

// The out pointer is handled as in create_device: null after a planned failure, otherwise whatever
// the memory device put there.
DDResult create_light(D3DDevice* device, D3DLight** light)
{
    DDResult r;
    if (planned_failure(D3DCall::CreateLight)) {
        if (light)
            *light = nullptr;
        r = DDERR_GENERIC;
    } else {
        r = kMemoryD3D.createLight(device, light);
    }
    add(D3DCall::CreateLight, r, light ? *light : nullptr, device);
    return r;
}

void release_light(D3DLight* light)
{
    add(D3DCall::ReleaseLight, DD_OK, light);
    kMemoryD3D.releaseLight(light);
}

DDResult set_light(D3DLight* light, const D3DLightDesc* desc)
{
    DDResult r = planned_failure(D3DCall::SetLight) ? DDERR_GENERIC : kMemoryD3D.setLight(light, desc);
    D3DRecord& record = add(D3DCall::SetLight, r, light);
    if (desc)
        record.light = *desc;
    return r;
}

// Lights are attached to a viewport, not to the device, so the viewport is the object here and the
// light the other.
DDResult add_light(D3DViewport* viewport, D3DLight* light)
{
    DDResult r = planned_failure(D3DCall::AddLight) ? DDERR_GENERIC : kMemoryD3D.addLight(viewport, light);
    add(D3DCall::AddLight, r, viewport, light);
    return r;
}

DDResult delete_light(D3DViewport* viewport, D3DLight* light)
{
    DDResult r
        = planned_failure(D3DCall::DeleteLight) ? DDERR_GENERIC : kMemoryD3D.deleteLight(viewport, light);
    add(D3DCall::DeleteLight, r, viewport, light);
    return r;
}

DDResult create_material(D3DDevice* device, D3DMaterial** material)
{
    DDResult r;
    if (planned_failure(D3DCall::CreateMaterial)) {
        if (material)
            *material = nullptr;
        r = DDERR_GENERIC;
    } else {
        r = kMemoryD3D.createMaterial(device, material);
    }
    add(D3DCall::CreateMaterial, r, material ? *material : nullptr, device);
    return r;
}

void release_material(D3DMaterial* material)
{
    add(D3DCall::ReleaseMaterial, DD_OK, material);
    kMemoryD3D.releaseMaterial(material);
}

DDResult set_material(D3DMaterial* material, const D3DMaterialDesc* desc)
{
    DDResult r
        = planned_failure(D3DCall::SetMaterial) ? DDERR_GENERIC : kMemoryD3D.setMaterial(material, desc);
    D3DRecord& record = add(D3DCall::SetMaterial, r, material);
    // Like the viewport and light descriptions, the material is logged by value, so later changes
    // to the caller's structure do not alter the record.
    if (desc)
        record.material = *desc;
    return r;
}

DDResult get_material_handle(D3DMaterial* material, D3DDevice* device, uint32_t* handle)
{
    DDResult r = planned_failure(D3DCall::GetMaterialHandle)
        ? DDERR_GENERIC
        : kMemoryD3D.getMaterialHandle(material, device, handle);
    // The handle is logged only when the call succeeded; otherwise a is 0, and the caller's
    // variable is not read.
    add(D3DCall::GetMaterialHandle, r, material, device).a = (r == DD_OK && handle) ? *handle : 0;
    return r;
}

DDResult set_render_state(D3DDevice* device, uint32_t state, uint32_t value)
{
    DDResult r = planned_failure(D3DCall::SetRenderState) ? DDERR_GENERIC
                                                          : kMemoryD3D.setRenderState(device, state, value);
    D3DRecord& record = add(D3DCall::SetRenderState, r, device);
    record.a = state;
    record.b = value;
    return r;
}

// The type goes into a and the value into b, as in set_render_state, which leaves c for the stage.
// recording_d3d_describe relies on this and prints c first.
DDResult set_texture_stage_state(D3DDevice* device, uint32_t stage, uint32_t type, uint32_t value)
{
    DDResult r = planned_failure(D3DCall::SetTextureStageState)
        ? DDERR_GENERIC
        : kMemoryD3D.setTextureStageState(device, stage, type, value);
    D3DRecord& record = add(D3DCall::SetTextureStageState, r, device);
    record.a = type;
    record.b = value;
    record.c = stage;
    return r;
}

DDResult set_texture(D3DDevice* device, uint32_t stage, DDSurface* texture)
{
    DDResult r = planned_failure(D3DCall::SetTexture) ? DDERR_GENERIC
                                                      : kMemoryD3D.setTexture(device, stage, texture);
    // The stage sits in c here too, so both texture wrappers can be filtered by stage in the same
    // way.
    add(D3DCall::SetTexture, r, device, texture).c = stage;
    return r;
}

DDResult set_light_state(D3DDevice* device, uint32_t type, uint32_t value)
{
    DDResult r = planned_failure(D3DCall::SetLightState) ? DDERR_GENERIC
                                                         : kMemoryD3D.setLightState(device, type, value);
    D3DRecord& record = add(D3DCall::SetLightState, r, device);
    record.a = type;
    record.b = value;
    return r;
}

DDResult set_transform(D3DDevice* device, uint32_t kind, const float matrix[16])
{
    DDResult r = planned_failure(D3DCall::SetTransform) ? DDERR_GENERIC
                                                        : kMemoryD3D.setTransform(device, kind, matrix);
    D3DRecord& record = add(D3DCall::SetTransform, r, device);
    record.a = kind;
    if (matrix)
        std::memcpy(record.matrix, matrix, sizeof record.matrix);
    return r;
}

DDResult create_vertex_buffer(
    D3DDevice* device, uint32_t fvf, uint32_t count, uint32_t caps, D3DVertexBuffer** buffer)
{
    DDResult r;
    if (planned_failure(D3DCall::CreateVertexBuffer)) {
        if (buffer)
            *buffer = nullptr;
        r = DDERR_GENERIC;
    } else {
        r = kMemoryD3D.createVertexBuffer(device, fvf, count, caps, buffer);
    }
    D3DRecord& record = add(D3DCall::CreateVertexBuffer, r, buffer ? *buffer : nullptr, device);
    record.a = fvf;
    record.b = count;
    record.c = caps;
    return r;
}

void release_vertex_buffer(D3DVertexBuffer* buffer)
{
    add(D3DCall::ReleaseVertexBuffer, DD_OK, buffer);
    kMemoryD3D.releaseVertexBuffer(buffer);
}

DDResult lock_vertex_buffer(D3DVertexBuffer* buffer, void** data, uint32_t* bytes)
{
    DDResult r;
    if (planned_failure(D3DCall::LockVertexBuffer)) {
        // Only the data pointer is cleared on a planned failure; bytes keeps the caller's old
        // value, so it means nothing unless the result is DD_OK.
        if (data)
            *data = nullptr;
        r = DDERR_GENERIC;
    } else {
        r = kMemoryD3D.lockVertexBuffer(buffer, data, bytes);
    }
    add(D3DCall::LockVertexBuffer, r, buffer);
    return r;
}

DDResult unlock_vertex_buffer(D3DVertexBuffer* buffer)
{
    DDResult r = planned_failure(D3DCall::UnlockVertexBuffer) ? DDERR_GENERIC
                                                              : kMemoryD3D.unlockVertexBuffer(buffer);
    add(D3DCall::UnlockVertexBuffer, r, buffer);
    return r;
}

DDResult optimize_vertex_buffer(D3DVertexBuffer* buffer, D3DDevice* device)
{
    DDResult r = planned_failure(D3DCall::OptimizeVertexBuffer)
        ? DDERR_GENERIC
        : kMemoryD3D.optimizeVertexBuffer(buffer, device);
    add(D3DCall::OptimizeVertexBuffer, r, buffer, device);
    return r;
}

// A planned failure skips the memory device's check and its count, so drawsInScene does not grow
// although the log gains a record.
DDResult draw_indexed_primitive_vb(D3DDevice* device, uint32_t primitive, D3DVertexBuffer* buffer,
    const uint16_t* indices, uint32_t indexCount, uint32_t flags)
{
    DDResult r = planned_failure(D3DCall::DrawIndexedPrimitiveVB)
        ? DDERR_GENERIC
        : kMemoryD3D.drawIndexedPrimitiveVB(device, primitive, buffer, indices, indexCount, flags);
    D3DRecord& record = add(D3DCall::DrawIndexedPrimitiveVB, r, device, buffer);
    record.a = primitive;
    record.b = indexCount;
    record.c = flags;
    // The indices are copied even for a refused draw, so a non-null pointer must give indexCount
    // readable entries. The copy lets the caller reuse its index array straight after the draw.
    if (indices)
        record.indices.assign(indices, indices + indexCount);
    return r;
}

DDResult draw_primitive_vb(D3DDevice* device, uint32_t primitive, D3DVertexBuffer* buffer,
    uint32_t startVertex, uint32_t vertexCount, uint32_t flags)
{
    DDResult r = planned_failure(D3DCall::DrawPrimitiveVB)
        ? DDERR_GENERIC
        : kMemoryD3D.drawPrimitiveVB(device, primitive, buffer, startVertex, vertexCount, flags);
    D3DRecord& record = add(D3DCall::DrawPrimitiveVB, r, device, buffer);
    record.a = primitive;
    record.b = vertexCount;
    record.c = flags;
    // The start vertex has a field of its own because a, b and c already hold the same things as
    // for an indexed draw: primitive, count and flags.
    record.start = startVertex;
    return r;
}

DDResult texture_load(DDSurface* destination, DDSurface* source)
{
    DDResult r
        = planned_failure(D3DCall::TextureLoad) ? DDERR_GENERIC : kMemoryD3D.textureLoad(destination, source);
    add(D3DCall::TextureLoad, r, destination, source);
    return r;
}

// Indexed by the value of D3DCall, so the names must stand in the order of the enumerators.
constexpr const char* kCallNames[] = {"CreateDevice", "ReleaseDevice", "CreateViewport", "ReleaseViewport",
    "AddViewport", "DeleteViewport", "SetViewport", "SetCurrentViewport", "Clear2", "BeginScene", "EndScene",
    "SetBackground", "TransformVertices", "CreateLight", "ReleaseLight", "SetLight", "AddLight",
    "DeleteLight", "CreateMaterial", "ReleaseMaterial", "SetMaterial", "GetMaterialHandle", "SetRenderState",
    "SetTextureStageState", "SetTexture", "SetLightState", "SetTransform", "CreateVertexBuffer",
    "ReleaseVertexBuffer", "LockVertexBuffer", "UnlockVertexBuffer", "OptimizeVertexBuffer",
    "DrawIndexedPrimitiveVB", "DrawPrimitiveVB", "TextureLoad"};
// Catches a name added or forgotten, as long as TextureLoad stays the last enumerator. It compares
// only the number of entries; two names swapped would still compile.
static_assert(std::size(kCallNames) == static_cast<size_t>(D3DCall::TextureLoad) + 1);

} // namespace

// The three enumerations and getViewport go straight to d3d_common: they leave no record and
// cannot be made to fail.
const PlatformD3D kRecordingD3D = {
    .enumDevices = d3d_common::enum_devices,
    .enumZBufferFormats = d3d_common::enum_zbuffer_formats,
    .createDevice = create_device,
    .releaseDevice = release_device,
    .enumTextureFormats = d3d_common::enum_texture_formats,
    .createViewport = create_viewport,
    .releaseViewport = release_viewport,
    .addViewport = add_viewport,
    .deleteViewport = delete_viewport,
    .setViewport = set_viewport,
    .getViewport = d3d_common::get_viewport,
    .setCurrentViewport = set_current_viewport,
    .clear2 = clear2,
    .beginScene = begin_scene,
    .endScene = end_scene,
    .setBackground = set_background,
    .transformVertices = transform_vertices,
    .createLight = create_light,
    .releaseLight = release_light,
    .setLight = set_light,
    .addLight = add_light,
    .deleteLight = delete_light,
    .createMaterial = create_material,
    .releaseMaterial = release_material,
    .setMaterial = set_material,
    .getMaterialHandle = get_material_handle,
    .setRenderState = set_render_state,
    .setTextureStageState = set_texture_stage_state,
    .setTexture = set_texture,
    .setLightState = set_light_state,
    .setTransform = set_transform,
    .createVertexBuffer = create_vertex_buffer,
    .releaseVertexBuffer = release_vertex_buffer,
    .lockVertexBuffer = lock_vertex_buffer,
    .unlockVertexBuffer = unlock_vertex_buffer,
    .optimizeVertexBuffer = optimize_vertex_buffer,
    .drawIndexedPrimitiveVB = draw_indexed_primitive_vb,
    .drawPrimitiveVB = draw_primitive_vb,
    .textureLoad = texture_load,
};

// Gives the live log, not a copy: it grows with later calls and is emptied by recording_d3d_reset,
// so references to its records should not be held across either.
const std::vector<D3DRecord>& recording_d3d_log()
{
    return log_of();
}

// Returns copies in the order the calls were made, failed ones included, and these stay valid
// after a reset. The result is empty if the call was never logged.
std::vector<D3DRecord> recording_d3d_calls(D3DCall call)
{
    std::vector<D3DRecord> found;
    for (const D3DRecord& record : log_of())
        if (record.call == call)
            found.push_back(record);
    return found;
}

// Drops unused planned failures along with the log, so that they do not leak into the next test.
// Devices and other objects made through the table are not released.
void recording_d3d_reset()
{
    log_of().clear();
    failures().clear();
}

// Plans add up: asking for 2 and then 3 makes the next 5 calls fail. Zero or a negative number is
// ignored and cannot cancel an earlier plan.
void recording_d3d_fail(D3DCall call, int32_t times)
{
    if (times > 0)
        failures()[call] += times;
}

const char* recording_d3d_name(D3DCall call)
{
    auto index = static_cast<size_t>(call);
    // A value outside the enumeration gives "?" and does not read past the table; a negative one
    // becomes a huge index and ends up there too.
    return index < std::size(kCallNames) ? kCallNames[index] : "?";
}

std::string recording_d3d_describe(const D3DRecord& record)
{
    // snprintf cuts longer text to 159 characters and always terminates it, so the conversion to a
    // string below has an end to find.
    char text[160];
    const char* name = recording_d3d_name(record.call);
    switch (record.call) {
    case D3DCall::SetViewport:
        std::snprintf(text, sizeof text, "%s %d %d %d %d", name, record.viewport.x, record.viewport.y,
            record.viewport.width, record.viewport.height);
        break;
    case D3DCall::SetLight:
        std::snprintf(text, sizeof text, "%s type %u colour %g %g %g range %g", name, record.light.type,
            static_cast<double>(record.light.color.r), static_cast<double>(record.light.color.g),
            static_cast<double>(record.light.color.b), static_cast<double>(record.light.range));
        break;
    case D3DCall::SetRenderState:
    case D3DCall::SetLightState:
    case D3DCall::SetTransform:
    case D3DCall::SetBackground:
    case D3DCall::GetMaterialHandle:
        // These share one format, though only the two state calls fill b; for the others the
        // second number is just the record's default. The matrix of a SetTransform is not printed,
        // only its kind.
        std::snprintf(text, sizeof text, "%s %u %u", name, record.a, record.b);
        break;
    case D3DCall::SetTextureStageState:
        std::snprintf(text, sizeof text, "%s stage %u %u %u", name, record.c, record.a, record.b);
        break;
    case D3DCall::DrawIndexedPrimitiveVB:
    case D3DCall::DrawPrimitiveVB:
        // The start vertex of a DrawPrimitiveVB is left out, so two draws that differ only there
        // give the same line.
        std::snprintf(
            text, sizeof text, "%s primitive %u count %u flags %u", name, record.a, record.b, record.c);
        break;
    default:
        std::snprintf(text, sizeof text, "%s", name);
        break;
    }
    std::string line = text;
    // A successful call has no suffix; a failed one ends in " -> " and the result as a number,
    // added to the string so that the buffer's limit cannot cut it off.
    if (record.result != DD_OK)
        line += " -> " + std::to_string(record.result);
    return line;
}

/*
 * Builds the table of display devices by nested enumeration and hands it out as a copy.
 * GUI_EnumDisplayDevices starts the outer enumeration, whose callback has probe_device open the
 * device and run the mode, 3-D device and format enumerations; their callbacks fill the entry or
 * record passed as context. gDisplayDeviceCount rises only after a probe succeeds, so the entry
 * being probed lies just past the counted ones.
 */
#include "graphics2d/display_devices.h"

#include <cstring>

#include "graphics2d/display.h"
#include "system/services.h"

// The device layer reports its devices itself, and a 3-D device is known to work in every mode, so a
// 3-D device is not opened to probe it and no display mode is switched while enumerating.

DisplayDevice gDisplayDevices[kMaxDisplayDevices];
int16_t gDisplayDeviceCount = 0;

namespace {

// A list of copies growing by one element at a time.
template<typename T> bool append(T** list, int16_t* count, const T& item)
{
    // The block is always exactly as long as the count, because SYS_FreeMem is given the size:
    // with 2 elements held, 3 are allocated, 2 copied and the old block freed as 2. A failed
    // allocation leaves list and count untouched.
    auto* grown = static_cast<T*>(SYS_AllocMem(static_cast<uint32_t>((*count + 1) * sizeof(T)), MEMF_CLEAR));
    if (!grown)
        return false;
    if (*list) {
        std::memcpy(grown, *list, *count * sizeof(T));
        SYS_FreeMem(*list, static_cast<uint32_t>(*count * sizeof(T)));
    }
    grown[*count] = item;
    *list = grown;
    ++*count;
    return true;
}

void free_d3d_slot(D3DDeviceSlot* slot)
{
    if (D3DDeviceRecord* r = slot->record) {
        // Each count must still match its array here, as it gives the size to free; the record
        // goes last because it holds both.
        if (r->textureFormats)
            SYS_FreeMem(
                r->textureFormats, static_cast<uint32_t>(r->textureFormatCount * sizeof(DDPixelFormat)));
        if (r->zFormats)
            SYS_FreeMem(r->zFormats, static_cast<uint32_t>(r->zFormatCount * sizeof(DDPixelFormat)));
        SYS_FreeMem(r, sizeof(D3DDeviceRecord));
    }
    SYS_FreeText(&slot->name);
    *slot = {};
}

// Visits every 3-D slot rather than the first d3dCount, then clears the entry so that the next
// probe starts from null lists and zero counts.
void free_entry(DisplayDevice* entry)
{
    if (DisplayDeviceInfo* info = entry->info) {
        if (info->modes)
            SYS_FreeMem(info->modes, static_cast<uint32_t>(info->modeCount * sizeof(DDSurfaceDesc)));
        SYS_FreeMem(info, sizeof(DisplayDeviceInfo));
    }
    for (D3DDeviceSlot& slot : entry->d3d)
        free_d3d_slot(&slot);
    SYS_FreeText(&entry->description);
    *entry = {};
}

// Fills the entry at the end of the table; false rejects the device.
bool probe_device(DisplayDevice* entry, const DDGuid* guid)
{
    // Stored in the entry at once, so a failure below can simply return: the device callback's
    // free_entry releases it. The cleared memory also gives append its empty mode list.
    entry->info = static_cast<DisplayDeviceInfo*>(SYS_AllocMem(sizeof(DisplayDeviceInfo), MEMF_CLEAR));
    if (!entry->info)
        return false;
    DDDisplay* display = nullptr;
    if (gDDraw->create(guid, &display) != DD_OK)
        return false;
    DDIdentifier identifier;
    // The chain stops at the first failure, but control still reaches the release of the display
    // below.
    bool ok = gDDraw->getIdentifier(display, &identifier) == DD_OK
        && gDDraw->getCaps(display, &entry->info->driverCaps, &entry->info->emulationCaps) == DD_OK
        && gDDraw->enumDisplayModes(display, GUI_EnumModeCallback, entry->info) == DD_OK
        && entry->info->modeCount > 0;
    entry->d3dCount = 0;
    ok = ok && gD3D->enumDevices(display, GUI_EnumD3DDeviceCallback, entry) == DD_OK && entry->d3dCount > 0;
    for (int k = 0; ok && k < entry->d3dCount; ++k) {
        D3DDeviceRecord* r = entry->d3d[k].record;
        // Z-buffer formats are optional: after a failure the partial list is freed while its count
        // is still valid, then both are reset. Texture formats are required, so one 3-D device
        // without them rejects the whole display device.
        if (gD3D->enumZBufferFormats(display, &r->guid, GUI_EnumZFormatCallback, r) != DD_OK) {
            if (r->zFormats)
                SYS_FreeMem(r->zFormats, static_cast<uint32_t>(r->zFormatCount * sizeof(DDPixelFormat)));
            r->zFormats = nullptr;
            r->zFormatCount = 0;
        }
        ok = gD3D->enumTextureFormats(display, &r->guid, GUI_EnumTextureFormatCallback, r) == DD_OK
            && r->textureFormatCount > 0;
    }
    if (ok) {
        entry->description = SYS_CopyText(identifier.description);
        ok = entry->description != nullptr;
    }
    if (ok && guid)
        entry->info->guid = *guid;
    gDDraw->release(display);
    return ok;
}

} // namespace

bool GUI_EnumModeCallback(const DDSurfaceDesc* mode, void* context)
{
    auto* info = static_cast<DisplayDeviceInfo*>(context);
    return append(&info->modes, &info->modeCount, *mode);
}

bool GUI_EnumZFormatCallback(const DDPixelFormat* format, void* context)
{
    auto* r = static_cast<D3DDeviceRecord*>(context);
    return append(&r->zFormats, &r->zFormatCount, *format);
}

bool GUI_EnumTextureFormatCallback(const DDPixelFormat* format, void* context)
{
    auto* r = static_cast<D3DDeviceRecord*>(context);
    return append(&r->textureFormats, &r->textureFormatCount, *format);
}

bool GUI_EnumD3DDeviceCallback(const DDGuid* guid, const char*, const char* name,
    const D3DDeviceDesc* hardware, const D3DDeviceDesc*, void* context)
{
    auto* entry = static_cast<DisplayDevice*>(context);
    if (entry->d3dCount >= kMaxD3DDevices)
        return false;
    D3DDeviceSlot& slot = entry->d3d[entry->d3dCount];
    slot.record = static_cast<D3DDeviceRecord*>(SYS_AllocMem(sizeof(D3DDeviceRecord), MEMF_CLEAR));
    slot.name = SYS_CopyText(name);
    if (!slot.record || !slot.name) {
        free_d3d_slot(&slot);
        return false;
    }
    slot.record->guid = *guid;
    slot.record->hardware = *hardware;
    slot.record->second = *hardware;
    slot.index = entry->d3dCount;
    ++entry->d3dCount;
    // Storing a device in slot 3 raises the count to 4, and the answer is then false because no
    // slot is left.
    return entry->d3dCount < kMaxD3DDevices;
}

bool GUI_EnumDeviceCallback(const DDGuid* guid, const char*, const char*, void*)
{
    if (gDisplayDeviceCount >= kMaxDisplayDevices)
        return false;
    DisplayDevice* entry = &gDisplayDevices[gDisplayDeviceCount];
    if (!probe_device(entry, guid)) {
        free_entry(entry); // the entry is reused by the next device
        return true;
    }
    entry->index = gDisplayDeviceCount;
    ++gDisplayDeviceCount;
    return gDisplayDeviceCount < kMaxDisplayDevices;
}

int32_t GUI_EnumDisplayDevices()
{
    if (!gDisplay)
        return 0;
    // A filled table is reused. If the enumeration succeeds but accepts no device, the answer is
    // still 1, and the next call enumerates again.
    if (gDisplayDeviceCount == 0
        && gDDraw->enumerate(
               GUI_EnumDeviceCallback, nullptr, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES)
            != DD_OK)
        return 0;
    gDisplay->deviceCount = gDisplayDeviceCount;
    std::memcpy(gDisplay->devices, gDisplayDevices, sizeof gDisplayDevices);
    return 1;
}

void GUI_FreeDisplayDevices(int32_t release)
{
    if (!gDisplay || gDisplay->deviceCount == 0)
        return;
    gDisplay->deviceCount = 0;
    // These pointers are shared with gDisplayDevices, so they are wiped here and freed only
    // through the table.
    std::memset(gDisplay->devices, 0, sizeof gDisplay->devices);
    if (release) {
        for (int i = 0; i < gDisplayDeviceCount; ++i)
            free_entry(&gDisplayDevices[i]);
        gDisplayDeviceCount = 0;
    }
}

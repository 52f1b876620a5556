/*
 * Lets the player choose display, 3-D device, texture formats, resolution and rendering flags, and
 * requests a video reopen when the choice differs from what was shown. The lists form a chain: the
 * display decides the 3-D devices, and the pair decides texture formats and modes, so a change
 * above empties and refills those below. The fill functions leave a list that has rows alone, so
 * emptying must come first. Row numbers double as indexes into the device records. The choices
 * reach the settings only at OK, where the lists are read and emptied and the result is compared
 * with gRemembered.
 */
#include "dialogs/graphics_dialog.h"

#include <cstdio>
#include <cstring>

#include "dialogs/device_reopen.h"
#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"
#include "dialogs/modal_dialogs.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "script/services.h"

namespace {

constexpr int32_t kTextResetQuestion = 582;
constexpr int32_t kTextResetCaption = 583;
constexpr int32_t kExitResetSettings = 35; // the exit routine deletes the settings
constexpr size_t kEntryLength = 128;

// Ties a check box to its bit in the 3-D flags. Showing and reading walk the same tables, so a box
// added to a table is handled both ways; an extended one also needs its bit in kExtendedBits, or
// unticking it would not clear it.
struct FlagBox {
    int32_t id;
    uint32_t bit;
};

// The boxes of the extended template.
constexpr FlagBox kExtendedBoxes[] = {
    {IDC_ANTIALIASING, kD3DAntialiasing},
    {IDC_FILTERING, kD3DFiltering},
    {IDC_GOURAUD, kD3DGouraud},
    {IDC_STARS_DUST, kD3DStarsDust},
    {IDC_PERSP_CORRECT, kD3DPerspectiveCorrect},
    {IDC_DITHERING, kD3DDithering},
    {IDC_ZBUFFER, kD3DZBuffer},
    {IDC_SPECULAR, kD3DSpecular},
    {IDC_SUN_LENSFLARES, kD3DSunLensflares},
    {IDC_HW_LENSFLARES, kD3DHardwareLensflares},
    {IDC_MODULATE_ALPHA, kD3DModulateAlpha},
};
// What OK clears before it reads the extended template. Beyond the boxes' own bits it holds the
// three transparency bits, so that an old choice does not stay set beside the new one, and
// kD3DAutoQuality, which the common boxes set again.
constexpr uint32_t kExtendedBits = kD3DAntialiasing | kD3DFiltering | kD3DGouraud | kD3DStarsDust
    | kD3DPerspectiveCorrect | kD3DDithering | kD3DZBuffer | kD3DSpecular | kD3DSunLensflares
    | kD3DHardwareLensflares | kD3DDestBlending | kD3DAlphaBlending | kD3DStippled | kD3DModulateAlpha
    | kD3DAutoQuality;

// The boxes of every template.
constexpr FlagBox kCommonBoxes[] = {
    {IDC_AUTOMATIC_QUALITY, kD3DAutoQuality},
    {IDC_MULTI_TEXTURING, kD3DMultiTexture},
    {IDC_MOTION_BLUR, kD3DMotionBlur},
};

// What the dialog showed at the start, for the change test at OK.
struct Remembered {
    int16_t display, d3d;
    int32_t texture, texture2;
    VideoMode mode;
    uint32_t videoFlags, d3dFlags;
};
Remembered gRemembered;
// Which rows of the transparency list the 3-D device can use (its row data holds the bits).
bool gTransparencyUsable[4];

int16_t device_count()
{
    return gDisplay ? gDisplay->deviceCount : 0;
}

// Null for an index out of range, including the -1 of a list without a selection, so callers may
// pass selected_row() straight in.
const DisplayDevice* display_device(int32_t display)
{
    return display >= 0 && display < device_count() ? &gDisplay->devices[display] : nullptr;
}

// Null also when the slot exists but has no record, as for a device that DLG_Fill3DDevices shows
// grey.
const D3DDeviceRecord* d3d_record(int32_t display, int32_t d3d)
{
    const DisplayDevice* device = display_device(display);
    if (!device || d3d < 0 || d3d >= device->d3dCount)
        return nullptr;
    return device->d3d[d3d].record;
}

// The description the 3-D device renders with, or null.
const D3DDeviceDesc* description(int32_t display, int32_t d3d)
{
    const D3DDeviceRecord* record = d3d_record(display, d3d);
    return record ? &record->hardware : nullptr;
}

// A leading '!' in a row's text marks it as not usable; add_row() turns the mark into row data 1.
bool grey(const char* text)
{
    return text && text[0] == '!';
}

intptr_t row_count(PlatWindow dialog, int32_t listId)
{
    return SendDlgItemMessage(dialog, listId, CB_GETCOUNT, 0, 0);
}

bool row_is_grey(PlatWindow dialog, int32_t listId, intptr_t row);

// Moves the selection from `from` forward past grey rows, wrapping once; stays at `from` when every row
// is grey.
void select_usable(PlatWindow dialog, int32_t listId, intptr_t from)
{
    const intptr_t rows = row_count(dialog, listId);
    if (rows <= 0)
        return;
    // A stored -1 or a row the present list does not have starts the search at the first row.
    if (from < 0 || from >= rows)
        from = 0;
    for (intptr_t step = 0; step < rows; ++step) {
        // With five rows and from = 3 the order is 3, 4, 0, 1, 2.
        const intptr_t row = (from + step) % rows;
        if (!row_is_grey(dialog, listId, row)) {
            SendDlgItemMessage(dialog, listId, CB_SETCURSEL, static_cast<uintptr_t>(row), 0);
            return;
        }
    }
    SendDlgItemMessage(dialog, listId, CB_SETCURSEL, static_cast<uintptr_t>(from), 0);
}

// The manager keeps the rows' texts; the row data holds whether a row is grey.
bool row_is_grey(PlatWindow dialog, int32_t listId, intptr_t row)
{
    // This list's row data is a flag bit, or 0 for "None", so greyness comes from a separate array
    // that DLG_ShowGraphicsOptions fills.
    if (listId == IDC_TRANSPARENCY)
        return row >= 0 && row < 4 && !gTransparencyUsable[row];
    return SendDlgItemMessage(dialog, listId, CB_GETITEMDATA, static_cast<uintptr_t>(row), 0) == 1;
}

void add_row(PlatWindow dialog, int32_t listId, const char* text)
{
    const intptr_t row
        = SendDlgItemMessage(dialog, listId, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text));
    SendDlgItemMessage(dialog, listId, CB_SETITEMDATA, static_cast<uintptr_t>(row), grey(text) ? 1 : 0);
}

void empty_list(PlatWindow dialog, int32_t listId)
{
    SendDlgItemMessage(dialog, listId, CB_RESETCONTENT, 0, 0);
}

// The number of consecutive set bits from the mask's lowest set bit.
int32_t mask_width(uint32_t mask)
{
    // A zero mask has no set bit, and the shift loop below would never end. For 0x07E0 five shifts
    // leave 0x3F, which gives 6.
    if (mask == 0)
        return 0;
    while (!(mask & 1))
        mask >>= 1;
    int32_t width = 0;
    for (; mask & 1; mask >>= 1)
        ++width;
    return width;
}

uint32_t depth_flag(int32_t bits)
{
    switch (bits) {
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
        // No flag, so a mode of another depth fails the test in DLG_DisplayModeText and is shown
        // grey.
        return 0;
    }
}

bool can_render_windowed(int32_t display)
{
    const DisplayDevice* device = display_device(display);
    return device && device->info && (device->info->driverCaps.caps2 & DDCAPS2_CANRENDERWINDOWED);
}

uint32_t screen_video_flags()
{
    return gDisplay ? gDisplay->flags : gSystemBase->videoFlags;
}

int32_t selected_row(PlatWindow dialog, int32_t listId)
{
    return static_cast<int32_t>(SendDlgItemMessage(dialog, listId, CB_GETCURSEL, 0, 0));
}

// Fills the texture format and resolution lists of the pair; false when one stays empty.
bool fill_pair_lists(PlatWindow dialog, int32_t display, int32_t d3d)
{
    // Each result is kept in its own variable so that one empty list does not keep the others from
    // being filled, as a chain of && would.
    const bool texture
        = DLG_FillTextureFormats(dialog, display, d3d, gDeviceSettings.textureFormat, IDC_TEXTURE_FORMAT);
    const bool texture2
        = DLG_FillTextureFormats(dialog, display, d3d, gDeviceSettings.texture2Format, IDC_TEXTURE2_FORMAT);
    const bool modes = DLG_FillDisplayModes(dialog, display, d3d, gSystemBase->videoMode);
    return texture && texture2 && modes;
}

void empty_lists(PlatWindow dialog)
{
    for (int32_t id :
        {IDC_DISPLAY_DEVICE, IDC_3D_DEVICE, IDC_TEXTURE_FORMAT, IDC_TEXTURE2_FORMAT, IDC_RESOLUTION})
        empty_list(dialog, id);
}

void end(PlatWindow window, intptr_t result)
{
    gDialogOpen = 0;
    EndDialog(window, result);
}

// Fills the lists from the top of the chain down, reading back the selected row after each step
// because a fill may settle on another row than the stored index. False means that a list could
// not be filled; DLG_GraphicsProc then closes the dialog.
bool init(PlatWindow window)
{
    gDialogWindow = window;
    if (!DLG_FillDisplayDevices(window, gDisplayDeviceIndex))
        return false;
    const int32_t display = selected_row(window, IDC_DISPLAY_DEVICE);
    if (!DLG_Fill3DDevices(window, display, gD3DDriverIndex))
        return false;
    const int32_t d3d = selected_row(window, IDC_3D_DEVICE);
    if (!fill_pair_lists(window, display, d3d))
        return false;
    DLG_ShowGraphicsOptions(window, display, d3d, screen_video_flags(), gSystemBase->d3dFlags);
    // The change test compares with the rows shown: a stored -1 ("the first usable") that the lists
    // showed as its row is no change.
    gRemembered = {static_cast<int16_t>(display), static_cast<int16_t>(d3d),
        selected_row(window, IDC_TEXTURE_FORMAT), selected_row(window, IDC_TEXTURE2_FORMAT),
        gSystemBase->videoMode, gSystemBase->videoFlags, gSystemBase->d3dFlags};
    return true;
}

void display_changed(PlatWindow window)
{
    const int32_t display = selected_row(window, IDC_DISPLAY_DEVICE);
    empty_list(window, IDC_3D_DEVICE);
    // The old 3-D row says nothing about the new display, so the search for a usable device starts
    // at row 0. It must be done before fill_pair_lists(), which takes the row selected here.
    DLG_Fill3DDevices(window, display, 0);
    empty_list(window, IDC_TEXTURE_FORMAT);
    empty_list(window, IDC_TEXTURE2_FORMAT);
    empty_list(window, IDC_RESOLUTION);
    fill_pair_lists(window, display, selected_row(window, IDC_3D_DEVICE));
    IN_AcquireDevices(1);
    gOs->showWindow(gMainWindow);
}

void d3d_changed(PlatWindow window)
{
    empty_list(window, IDC_TEXTURE_FORMAT);
    empty_list(window, IDC_TEXTURE2_FORMAT);
    empty_list(window, IDC_RESOLUTION);
    fill_pair_lists(window, selected_row(window, IDC_DISPLAY_DEVICE), selected_row(window, IDC_3D_DEVICE));
}

void reset_to_default(PlatWindow window)
{
    // gAppActive is 1 only while the question is up and goes back to 0, the value
    // DLG_OpenGraphicsDialog set, whatever the answer.
    gAppActive = 1;
    const int32_t answer = MessageBox(
        window, SE_GetTextString(kTextResetQuestion), SE_GetTextString(kTextResetCaption), MB_YESNO);
    gAppActive = 0;
    if (answer != IDYES)
        return;
    empty_lists(window);
    end(window, 0);
    P_Leave(kExitResetSettings);
}

void ok(PlatWindow window)
{
    // Read first, because DLG_TakeSelection below empties the display list and a later reading
    // would give -1. Both the mode and the window test in DLG_ReadGraphicsOptions need this row.
    const int32_t display = selected_row(window, IDC_DISPLAY_DEVICE);
    const std::optional<VideoMode> mode = DLG_TakeDisplayMode(window, IDC_RESOLUTION, display);
    gDisplayDeviceIndex = static_cast<int16_t>(DLG_TakeSelection(window, IDC_DISPLAY_DEVICE));
    gD3DDriverIndex = static_cast<int16_t>(DLG_TakeSelection(window, IDC_3D_DEVICE));
    gDeviceSettings.textureFormat = DLG_TakeSelection(window, IDC_TEXTURE_FORMAT);
    gDeviceSettings.texture2Format = DLG_TakeSelection(window, IDC_TEXTURE2_FORMAT);
    if (mode)
        gSystemBase->videoMode = *mode;
    DLG_ReadGraphicsOptions(window, display, gSystemBase, &gSystemBase->d3dFlags);
    const Remembered& r = gRemembered;
    // Compared after everything has been written back, so a choice changed and then changed back
    // counts as the same.
    const bool same = r.display == gDisplayDeviceIndex && r.d3d == gD3DDriverIndex
        && r.texture == gDeviceSettings.textureFormat && r.texture2 == gDeviceSettings.texture2Format
        && std::memcmp(&r.mode, &gSystemBase->videoMode, sizeof r.mode) == 0
        && r.videoFlags == gSystemBase->videoFlags && r.d3dFlags == gSystemBase->d3dFlags;
    if (!same)
        gReopenRequest |= REOPEN_VIDEO;
    end(window, same ? 0 : 1);
}

void command(PlatWindow window, int32_t id, uint32_t code)
{
    if (code == CBN_SELCHANGE) {
        // A new display or 3-D device rebuilds the lists below it; in the other lists a grey row
        // just picked is passed over for the next usable one.
        if (id == IDC_DISPLAY_DEVICE)
            display_changed(window);
        else if (id == IDC_3D_DEVICE)
            d3d_changed(window);
        else if (id == IDC_RESOLUTION || id == IDC_TEXTURE_FORMAT || id == IDC_TEXTURE2_FORMAT
            || id == IDC_TRANSPARENCY)
            select_usable(window, id, selected_row(window, id));
        return;
    }
    if (code != BN_CLICKED)
        return;
    switch (id) {
    case IDC_RADIO_WINDOW:
    case IDC_RADIO_FULLSCREEN:
    case IDC_RADIO_OVERLAY:
        CheckRadioButton(window, IDC_RADIO_WINDOW, IDC_RADIO_OVERLAY, id);
        break;
    case IDC_ADVANCED:
        DLG_OpenAdvanced3D(window);
        break;
    case IDC_GAMMA_CONTROL:
        DLG_OpenGamma(window);
        break;
    case IDC_GRAPHICS_RESET:
        reset_to_default(window);
        break;
    case IDC_GRAPHICS_OK:
        ok(window);
        break;
    case IDC_GRAPHICS_CANCEL:
    case IDCANCEL:
        empty_lists(window);
        end(window, 0);
        break;
    default:
        break;
    }
}

} // namespace

void DLG_TextureFormatText(const DDPixelFormat& format, int32_t n, char* text, size_t size)
{
    // Palette formats are tested first, since they usually carry DDPF_RGB too and would otherwise
    // be described as RGB.
    if (format.flags & DDPF_PALETTEINDEXED8) {
        std::snprintf(text, size, "!%d: 256 color", n);
    } else if (format.flags & DDPF_PALETTEINDEXED4) {
        std::snprintf(text, size, "!%d: 16 color", n);
    } else if (format.flags & DDPF_RGB) {
        const uint32_t bits = format.bitCount;
        // A 565 format in row 2 reads "2: 16 Bit RGB, R:5, G:6, B:5, A:0"; another depth such as 8
        // gets the leading '!' that makes the row grey.
        const bool usable = bits == 16 || bits == 24 || bits == 32;
        std::snprintf(text, size, "%s%d: %d Bit RGB, R:%d, G:%d, B:%d, A:%d", usable ? "" : "!", n,
            static_cast<int32_t>(bits), mask_width(format.redMask), mask_width(format.greenMask),
            mask_width(format.blueMask), mask_width(format.alphaMask));
    } else {
        std::snprintf(
            text, size, "!%d: Some strange format, K will most likely support in the next version", n);
    }
}

void DLG_DisplayModeText(
    const DDSurfaceDesc& mode, uint32_t renderBitDepths, int32_t n, char* text, size_t size)
{
    const auto depth = static_cast<int32_t>(mode.format.bitCount);
    // Both tests must pass: 800 x 600 in 16 bits is plain when the device renders in 16 bits,
    // while 640 x 400 is grey at every depth.
    const bool usable = (renderBitDepths & depth_flag(depth)) && mode.height >= 480;
    std::snprintf(text, size, "%s%d: %d * %d * %d", usable ? "" : "!", n, mode.width, mode.height, depth);
}

PlatWindow DLG_FillDisplayDevices(PlatWindow dialog, int32_t selected)
{
    if (row_count(dialog, IDC_DISPLAY_DEVICE) > 0)
        return GetDlgItem(dialog, IDC_DISPLAY_DEVICE);
    const int16_t count = device_count();
    if (count <= 0)
        return 0;
    char text[kEntryLength];
    for (int16_t i = 0; i < count; ++i) {
        const char* name = gDisplay->devices[i].description;
        std::snprintf(text, sizeof text, "%s", name ? name : "");
        // A description is never grey: a leading '!' of a device's own name is kept as text.
        SendDlgItemMessage(dialog, IDC_DISPLAY_DEVICE, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text));
    }
    SendDlgItemMessage(
        dialog, IDC_DISPLAY_DEVICE, CB_SETCURSEL, static_cast<uintptr_t>(selected < count ? selected : 0), 0);
    // A negative index passes the test above and clears the selection, so the first row is taken
    // here.
    if (selected_row(dialog, IDC_DISPLAY_DEVICE) < 0)
        SendDlgItemMessage(dialog, IDC_DISPLAY_DEVICE, CB_SETCURSEL, 0, 0);
    return GetDlgItem(dialog, IDC_DISPLAY_DEVICE);
}

PlatWindow DLG_Fill3DDevices(PlatWindow dialog, int32_t display, int32_t selected)
{
    const DisplayDevice* device = display_device(display);
    if (!device)
        return 0;
    if (row_count(dialog, IDC_3D_DEVICE) == 0) {
        char text[kEntryLength];
        for (int16_t i = 0; i < device->d3dCount; ++i) {
            const D3DDeviceSlot& slot = device->d3d[i];
            // A device whose hardware description names no colour model is grey, yet it still gets
            // a row, which keeps row numbers equal to the device indexes that ok() stores.
            const bool usable = slot.record && slot.record->hardware.colorModel != 0;
            std::snprintf(text, sizeof text, usable ? "%s" : "!%s", slot.name ? slot.name : "");
            add_row(dialog, IDC_3D_DEVICE, text);
        }
        select_usable(dialog, IDC_3D_DEVICE, selected);
    }
    return row_count(dialog, IDC_3D_DEVICE) > 0 ? GetDlgItem(dialog, IDC_3D_DEVICE) : 0;
}

// Serves both texture lists through listId. Returns 0 when the pair has no record or the list
// stays empty, which init() treats as failure.
PlatWindow DLG_FillTextureFormats(
    PlatWindow dialog, int32_t display, int32_t d3d, int32_t selected, int32_t listId)
{
    const D3DDeviceRecord* record = d3d_record(display, d3d);
    if (!record)
        return 0;
    if (row_count(dialog, listId) == 0) {
        char text[kEntryLength];
        for (int16_t i = 0; i < record->textureFormatCount; ++i) {
            DLG_TextureFormatText(record->textureFormats[i], i, text, sizeof text);
            add_row(dialog, listId, text);
        }
        select_usable(dialog, listId, selected);
    }
    return row_count(dialog, listId) > 0 ? GetDlgItem(dialog, listId) : 0;
}

PlatWindow DLG_FillDisplayModes(PlatWindow dialog, int32_t display, int32_t d3d, const VideoMode& current)
{
    const DisplayDevice* device = display_device(display);
    const D3DDeviceDesc* desc = description(display, d3d);
    if (!device || !desc || !device->info)
        return 0;
    if (row_count(dialog, IDC_RESOLUTION) == 0) {
        const DisplayDeviceInfo& info = *device->info;
        char text[kEntryLength];
        // Stays -1 when the current mode is not among the display's modes, and select_usable()
        // then starts at row 0. Of modes with the same size and depth the first is kept.
        int32_t match = -1;
        for (int16_t i = 0; i < info.modeCount; ++i) {
            const DDSurfaceDesc& mode = info.modes[i];
            DLG_DisplayModeText(mode, desc->renderBitDepths, i, text, sizeof text);
            add_row(dialog, IDC_RESOLUTION, text);
            if (match < 0 && mode.width == current.width && mode.height == current.height
                && static_cast<int32_t>(mode.format.bitCount) == current.depth)
                match = i;
        }
        select_usable(dialog, IDC_RESOLUTION, match);
    }
    return row_count(dialog, IDC_RESOLUTION) > 0 ? GetDlgItem(dialog, IDC_RESOLUTION) : 0;
}

// Works once per filling: the list is empty afterwards, so a second call would not find the row.
int32_t DLG_TakeSelection(PlatWindow dialog, int32_t listId)
{
    const int32_t row = selected_row(dialog, listId);
    empty_list(dialog, listId);
    return row;
}

std::optional<VideoMode> DLG_TakeDisplayMode(PlatWindow dialog, int32_t listId, int32_t display)
{
    const int32_t row = DLG_TakeSelection(dialog, listId);
    const DisplayDevice* device = display_device(display);
    if (row < 0 || !device || !device->info || row >= device->info->modeCount)
        return std::nullopt;
    const DDSurfaceDesc& mode = device->info->modes[row];
    // The braces give a fixed value to whatever is not set below, which matters because ok()
    // compares the whole struct with memcmp.
    VideoMode chosen {};
    chosen.width = static_cast<int16_t>(mode.width);
    chosen.height = static_cast<int16_t>(mode.height);
    chosen.depth = static_cast<int16_t>(mode.format.bitCount);
    return chosen;
}

void DLG_ShowGraphicsOptions(
    PlatWindow dialog, int32_t display, int32_t d3d, uint32_t videoFlags, uint32_t d3dFlags)
{
    const D3DDeviceDesc* desc = description(display, d3d);
    // Without a description the caps are empty, so the boxes and transparency rows that depend on
    // them are disabled.
    const D3DPrimCaps caps = desc ? desc->triCaps : D3DPrimCaps {};
    // Needs a gamma control and a full screen; kVideoWindow alone is enough to disable it.
    EnableWindow(GetDlgItem(dialog, IDC_GAMMA_CONTROL), gGammaControl && !(videoFlags & kVideoWindow));
    // Hidden but still set and read with the other extended boxes, so its stored bit survives an
    // OK.
    ShowWindow(GetDlgItem(dialog, IDC_ZBUFFER), SW_HIDE);
    EnableWindow(GetDlgItem(dialog, IDC_FILTERING), caps.textureFilterCaps & D3DPTFILTERCAPS_LINEAR);
    EnableWindow(GetDlgItem(dialog, IDC_PERSP_CORRECT), caps.textureCaps & D3DPTEXTURECAPS_PERSPECTIVE);
    EnableWindow(GetDlgItem(dialog, IDC_DITHERING), caps.rasterCaps & D3DPRASTERCAPS_DITHER);

    if (GetDlgItem(dialog, IDC_TRANSPARENCY)) {
        struct Entry {
            const char* name;
            uint32_t bit;
            bool usable;
        };
        const Entry entries[] = {
            {"None", 0, true},
            {"Dest blending", kD3DDestBlending,
                (caps.srcBlendCaps & D3DPBLENDCAPS_ONE) && (caps.destBlendCaps & D3DPBLENDCAPS_ONE)},
            {"Alpha blending", kD3DAlphaBlending,
                (caps.textureCaps & D3DPTEXTURECAPS_ALPHA) && (caps.srcBlendCaps & D3DPBLENDCAPS_SRCALPHA)
                    && (caps.destBlendCaps & D3DPBLENDCAPS_INVSRCALPHA)},
            {"Stippled Transp.", kD3DStippled, (caps.shadeCaps & D3DPSHADECAPS_ALPHAFLATSTIPPLED) != 0},
        };
        empty_list(dialog, IDC_TRANSPARENCY);
        intptr_t chosen = 0;
        char text[kEntryLength];
        for (const Entry& e : entries) {
            std::snprintf(text, sizeof text, "%s%s", e.usable ? "" : "!", e.name);
            const intptr_t row = SendDlgItemMessage(
                dialog, IDC_TRANSPARENCY, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text));
            // The bit itself is the row data, which lets DLG_ReadGraphicsOptions or it straight
            // into the flags.
            SendDlgItemMessage(dialog, IDC_TRANSPARENCY, CB_SETITEMDATA, static_cast<uintptr_t>(row), e.bit);
            if (row >= 0 && row < 4)
                gTransparencyUsable[row] = e.usable;
            // The first bit found wins: with both blending bits set, row 1, "Dest blending", is
            // chosen. With none set row 0, "None", stays.
            if (chosen == 0 && e.bit && (d3dFlags & e.bit))
                chosen = row;
        }
        SendDlgItemMessage(dialog, IDC_TRANSPARENCY, CB_SETCURSEL, static_cast<uintptr_t>(chosen), 0);
    }
    for (const FlagBox& box : kExtendedBoxes)
        CheckDlgButton(dialog, box.id, d3dFlags & box.bit ? BST_CHECKED : BST_UNCHECKED);
    for (const FlagBox& box : kCommonBoxes)
        CheckDlgButton(dialog, box.id, d3dFlags & box.bit ? BST_CHECKED : BST_UNCHECKED);
    int32_t radio = IDC_RADIO_FULLSCREEN;
    if (videoFlags & kVideoWindow)
        radio = (videoFlags & kVideoOverlay) && GetDlgItem(dialog, IDC_RADIO_OVERLAY) ? IDC_RADIO_OVERLAY
                                                                                      : IDC_RADIO_WINDOW;
    CheckRadioButton(dialog, IDC_RADIO_WINDOW, IDC_RADIO_OVERLAY, radio);
}

void DLG_ReadGraphicsOptions(PlatWindow dialog, int32_t display, SystemBase* settings, uint32_t* d3dFlags)
{
    // The three bits of the common boxes are cleared so that an unticked box counts; the others
    // are kept for now.
    uint32_t flags = (*d3dFlags & ~(kD3DAutoQuality | kD3DMotionBlur | kD3DMultiTexture)) | kD3DChosen;
    uint32_t video = settings->videoFlags;
    // Without this test the extended bits would be cleared by a dialog that has no boxes to set
    // them again.
    if (settings->runFlags2 & RUN2_PROFI) {
        video &= ~VIDEO_NOSIZEMATCH;
        flags &= ~kExtendedBits;
        for (const FlagBox& box : kExtendedBoxes)
            if (IsDlgButtonChecked(dialog, box.id))
                flags |= box.bit;
        // Only a row the device can use gives its bit.
        const int32_t row = selected_row(dialog, IDC_TRANSPARENCY);
        if (row >= 0 && !row_is_grey(dialog, IDC_TRANSPARENCY, row))
            flags |= static_cast<uint32_t>(
                SendDlgItemMessage(dialog, IDC_TRANSPARENCY, CB_GETITEMDATA, static_cast<uintptr_t>(row), 0));
        // Neither radio test further down matches when overlay is checked, so both bits set here
        // last until the display's own window test.
        if (IsDlgButtonChecked(dialog, IDC_RADIO_OVERLAY))
            video |= kVideoOverlay | kVideoWindow;
    }
    for (const FlagBox& box : kCommonBoxes)
        if (IsDlgButtonChecked(dialog, box.id))
            flags |= box.bit;
    if (IsDlgButtonChecked(dialog, IDC_RADIO_WINDOW))
        video = (video & ~(kVideoOverlay | kVideoWindow)) | kVideoWindow;
    else if (IsDlgButtonChecked(dialog, IDC_RADIO_FULLSCREEN))
        video &= ~(kVideoOverlay | kVideoWindow);
    // Comes after the radio buttons so that it overrules them: choosing the window on such a
    // display leaves both bits clear, as full screen does.
    if (!can_render_windowed(display))
        video &= ~kVideoWindow;
    settings->videoFlags = video;
    *d3dFlags = flags;
}

intptr_t DLG_GraphicsProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_INITDIALOG) {
        // Closes at once when a list cannot be filled; rows already added are removed first, as on
        // the other ways out.
        if (!init(window)) {
            empty_lists(window);
            end(window, 1);
        }
        return 1;
    }
    if (message == WM_COMMAND) {
        command(window, static_cast<int32_t>(LOWORD(wParam)), HIWORD(wParam));
        return 1;
    }
    return DLG_HandleActivateApp(window, message, wParam, lParam);
}

intptr_t DLG_OpenGraphicsDialog(PlatWindow owner)
{
    gAppActive = 0;
    // DLG_ReadGraphicsOptions tests the same flag, so the two must agree on which template is
    // open.
    const int32_t number = gSystemBase->runFlags2 & RUN2_PROFI
        ? kTemplateGraphicsExtended
        : DLG_TemplateFor(kTemplateGraphics, kTemplateGraphicsGerman);
    return DLG_RunModal(number, owner, DLG_GraphicsProc);
}

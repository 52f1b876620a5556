/*
 * Edits a copy of the gamma ramp, gWorking, and sends it to the display after each change, so the
 * effect is seen before it is kept. The copy starts from gGammaRamp, which only OK overwrites
 * here; Cancel and Reset copy it back and send it out again. DLG_GammaCurve turns a slider
 * position into a channel's 256 entries, and DLG_GammaPosition finds the position to show for a
 * channel.
 */
#include "dialogs/gamma_dialog.h"

#include <algorithm>
#include <cstring>

#include "dialogs/dialog_manager.h"
#include "dialogs/layouts.h"
#include "dialogs/modal_dialogs.h"
#include "graphics2d/services.h"
#include "system/services.h"

namespace {

// In the order of gWorking's rows, so one index serves both slider and channel.
constexpr int32_t kSliders[kGammaChannels] = {IDC_GAMMA_RED, IDC_GAMMA_GREEN, IDC_GAMMA_BLUE};

uint16_t gWorking[kGammaChannels][kGammaEntries];
bool gLinked = true;

void apply_working()
{
    if (!gGammaControl || !gDirectDraw)
        return;
    DDGammaRamp ramp;
    std::memcpy(ramp.red, gWorking[0], sizeof ramp.red);
    std::memcpy(ramp.green, gWorking[1], sizeof ramp.green);
    std::memcpy(ramp.blue, gWorking[2], sizeof ramp.blue);
    gDDraw->setGammaRamp(gDirectDraw, &ramp);
}

void apply_stored()
{
    std::memcpy(gWorking, gGammaRamp, sizeof gWorking);
    apply_working();
}

// The ramp the display had when the screen opened; the straight ramp when it has no gamma control.
void load_default()
{
    if (gGammaControl) {
        std::memcpy(gWorking[0], gSavedGammaRamp.red, sizeof gWorking[0]);
        std::memcpy(gWorking[1], gSavedGammaRamp.green, sizeof gWorking[1]);
        std::memcpy(gWorking[2], gSavedGammaRamp.blue, sizeof gWorking[2]);
        return;
    }
    for (auto& channel : gWorking)
        DLG_GammaCurve(kGammaStraight, channel);
}

void show_sliders(PlatWindow window)
{
    for (int c = 0; c < kGammaChannels; ++c)
        SendDlgItemMessage(window, kSliders[c], TBM_SETPOS, 1, DLG_GammaPosition(gWorking[c]));
}

int32_t slider_position(PlatWindow window, int c)
{
    return static_cast<int32_t>(SendDlgItemMessage(window, kSliders[c], TBM_GETPOS, 0, 0));
}

// Finds the channel by comparing the scrolled control with each slider's window; a control that is
// none of them changes nothing.
void slider_moved(PlatWindow window, PlatWindow control)
{
    for (int c = 0; c < kGammaChannels; ++c) {
        if (GetDlgItem(window, kSliders[c]) != control)
            continue;
        const int32_t position = slider_position(window, c);
        DLG_GammaCurve(position, gWorking[c]);
        if (gLinked)
            for (int other = 0; other < kGammaChannels; ++other) {
                std::memcpy(gWorking[other], gWorking[c], sizeof gWorking[c]);
                SendDlgItemMessage(window, kSliders[other], TBM_SETPOS, 1, position);
            }
        apply_working();
        return;
    }
}

void link_clicked(PlatWindow window)
{
    // Linking makes the channels equal at once: sliders at 12000, 15000 and 18000 give one curve
    // for 15000. Unlinking leaves the curves as they are and only lets them move apart from then
    // on.
    if (!gLinked) {
        int32_t sum = 0;
        for (int c = 0; c < kGammaChannels; ++c)
            sum += slider_position(window, c);
        DLG_GammaCurve(sum / 3, gWorking[0]);
        std::memcpy(gWorking[1], gWorking[0], sizeof gWorking[0]);
        std::memcpy(gWorking[2], gWorking[0], sizeof gWorking[0]);
        show_sliders(window);
        apply_working();
    }
    gLinked = !gLinked;
    CheckDlgButton(window, IDC_LINK_SLIDERS, gLinked ? BST_CHECKED : BST_UNCHECKED);
}

void end(PlatWindow window)
{
    gDialogOpen = 0;
    EndDialog(window, 1);
}

} // namespace

void DLG_GammaCurve(int32_t position, uint16_t channel[256])
{
    // The bend is strongest at entry 128 and vanishes at entry 0. At position 30000 entry 128
    // becomes 32768 + 15000 = 47768, while entry 0 stays 0.
    const double e = position - kGammaStraight;
    for (int k = 0; k < kGammaEntries; ++k) {
        const double x = (k - 128) / 128.0;
        const double value = 256.0 * k + e * (1.0 - x * x);
        // Positions 1 to 30000 stay inside 16 bits by themselves; the clamp keeps others from
        // wrapping round in the cast.
        channel[k]
            = static_cast<uint16_t>(std::clamp(static_cast<int64_t>(value), int64_t {0}, int64_t {0xFFFF}));
    }
}

int32_t DLG_GammaPosition(const uint16_t channel[256])
{
    return static_cast<int32_t>(channel[127]) - kGammaShownOffset;
}

intptr_t DLG_GammaProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        gLinked = true;
        CheckDlgButton(window, IDC_LINK_SLIDERS, BST_CHECKED);
        for (int32_t id : kSliders) {
            // The range comes before show_sliders(), because a trackbar limits positions to its
            // current range. The minimum sits in the low word and the maximum in the high word.
            SendDlgItemMessage(
                window, id, TBM_SETRANGE, 1, static_cast<intptr_t>(kGammaMinimum | (kGammaMaximum << 16)));
            SendDlgItemMessage(window, id, TBM_SETPAGESIZE, 0, kGammaPage);
        }
        std::memcpy(gWorking, gGammaRamp, sizeof gWorking);
        show_sliders(window);
        return 1;
    case WM_HSCROLL:
        slider_moved(window, static_cast<PlatWindow>(lParam));
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return 0;
        switch (static_cast<int32_t>(LOWORD(wParam))) {
        case IDC_LINK_SLIDERS:
            link_clicked(window);
            return 1;
        case IDC_GAMMA_RESET:
            apply_stored();
            show_sliders(window);
            return 1;
        case IDC_GAMMA_DEFAULT:
            load_default();
            show_sliders(window);
            apply_working();
            return 1;
        case IDOK:
            std::memcpy(gGammaRamp, gWorking, sizeof gWorking);
            end(window);
            return 1;
        case IDCANCEL:
            // Slider moves are already on the display, so closing without this would leave the
            // unsaved ramp there.
            apply_stored();
            end(window);
            return 1;
        default:
            return 0;
        }
    default:
        return DLG_HandleActivateApp(window, message, wParam, lParam);
    }
}

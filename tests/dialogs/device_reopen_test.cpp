// The device re-open on the memory display device and the scripted window system, with every base of
// the start-up open.
#include "dialogs/device_reopen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "platform/d3d/d3d_common.h"
#include "platform/ddraw/memory_ddraw.h"
#include "platform/dsound/recording_dsound.h"
#include "platform/os/scripted_os.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "tests/support/fast_memory.h"
#include "tests/support/screen_fonts.h"
#include "tests/support/temp_folder.h"
#include "world/services.h"

namespace {

constexpr uint32_t kScreenRequest = 0xe0;
const char* const kTexts = "586 \"No screen.\"\n587 \"Screen\"\n588 \"No fonts.\"\n589 \"Fonts\"\n";

// The heap gives `allowed` more blocks, then refuses `refusals` (the out-of-memory box answers Ignore).
int heapAllowed = 0;
int heapRefusals = 0;
void* counting_allocate(size_t size)
{
    if (heapAllowed > 0) {
        --heapAllowed;
    } else if (heapRefusals > 0) {
        --heapRefusals;
        return nullptr;
    }
    return kStandardHeap.allocate(size);
}

// The bases the start-up opens, in its order, on a 64 x 32 full screen of 16 bits.
class DeviceReopen : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        memory_ddraw_reset();
        recording_sound_reset(); // a sound device that opens
        gMainWindow = 0;
        gDisplayDeviceIndex = -1;
        gD3DDriverIndex = -1;
        gDialogOpen = 0;
        gAppActive = 0;
        gRedrawRequest = 0;
        gReopenRequest = 0;
        gTexturesReleased = 0;
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        ASSERT_NE(SYS_OpenSystemBase(1, args, 0, &gSystemDescription), nullptr);
        gSystemBase->videoMode = {64, 32, 16, {}};
        WriteScreenFonts(folder);
        folder.write("T/1.txt", kTexts);
        gDisplay = GUI_OpenScreen(64, 32, 16, gSystemBase->videoFlags | kScreenRequest);
        ASSERT_NE(gDisplay, nullptr);
        ASSERT_NE(SE_OpenStoryBase(), nullptr);
        ASSERT_NE(B3D_OpenBase(), nullptr);
        ASSERT_NE(IN_Open(gSystemBase->inputFlags), nullptr);
        ASSERT_NE(SFX_OpenAudioDevice(gSystemBase->audioFlags), nullptr);
        ASSERT_NE(SFX_OpenSoundEffectBase(), nullptr);
        ASSERT_EQ(GUI_InitScreenResources(), 1);
        ASSERT_EQ(R3D_ClearTextureSlots(), 1);
        ASSERT_EQ(R3D_OpenDevice(), 1);
        ASSERT_EQ(R3D_LoadTextures(), 1);
        B3D_SetScreenBitmap(gScreenBuffers[0]);
        ASSERT_NE(SA_OpenObjectBase(), nullptr);
        scripted_os().queue.clear();
    }
    void TearDown() override
    {
        SA_CloseObjectBase();
        GUI_FreeScreenResources();
        for (B3DScene& scene : scenes) {
            if (scene.viewport)
                gD3D->releaseViewport(static_cast<D3DViewport*>(scene.viewport));
            SYS_Remove(&scene.node);
        }
        if (device)
            gD3D->releaseDevice(device);
        R3D_FreeTextures();
        B3D_CloseBase();
        SFX_CloseSoundEffectBase();
        SE_FreeScriptValues(); // the texts of the text pages
        SE_CloseStoryBase();
        SFX_CloseAudioDevice();
        gSound = &kNullSound;
        IN_Close();
        GUI_CloseScreen(1);
        SYS_CloseSystemBase(1);
        gMainWindow = 0;
        gDialogOpen = 0;
        gTexturesReleased = 0;
        gHeap = kStandardHeap;
    }

    // A scene in the 3-D base's list with a viewport of the device on the back buffer.
    B3DScene* add_scene(uint32_t flags)
    {
        if (!device) {
            EXPECT_EQ(
                gD3D->createDevice(gDirectDraw, &d3d_common::kDeviceGuid, gBackSurface, &device), DD_OK);
        }
        B3DScene& scene = scenes.emplace_back();
        scene = {};
        scene.flags = flags;
        D3DViewport* viewport = nullptr;
        gD3D->createViewport(device, &viewport);
        scene.viewport = viewport;
        SYS_AddTail(&gB3DBase->sceneList, &scene.node);
        return &scene;
    }

    TempFolder folder {true};
    std::deque<B3DScene> scenes;
    D3DDevice* device = nullptr;
};

} // namespace

TEST_F(DeviceReopen, TheVideoOpensANewScreenInTheSameWindow)
{
    const PlatWindow window = gMainWindow;
    gSystemBase->videoFlags |= VIDEO_CLASS24; // a class flag of an earlier opening is not asked for again
    gReopenRequest = REOPEN_VIDEO;
    ASSERT_EQ(GUI_ReopenDevices(REOPEN_VIDEO), 1);
    ASSERT_NE(gDisplay, nullptr);
    EXPECT_EQ(gDisplay->depth, 16);
    EXPECT_EQ(gDisplay->flags & (VIDEO_CLASS16 | VIDEO_CLASS24), VIDEO_CLASS16);
    EXPECT_EQ(gSystemBase->videoFlags & kScreenRequest, kScreenRequest);
    EXPECT_EQ(gSystemBase->videoFlags & VIDEO_CLASS24, 0u);
    EXPECT_EQ(gMainWindow, window);
    EXPECT_EQ(scripted_os().windows.size(), 1u);
    ASSERT_FALSE(scripted_os().windowsShown.empty());
    EXPECT_EQ(scripted_os().windowsShown.back(), window);
    // The resources of the new screen, the 3-D engine drawing into it, and the poll's redraw asked for.
    EXPECT_NE(gFontSmall, nullptr);
    EXPECT_EQ(gDisplay->defaultFont, gFontSmall);
    EXPECT_EQ(gScreenBuffers[0], gDisplay->back);
    EXPECT_EQ(gScreenBuffers[1], gDisplay->visible);
    EXPECT_EQ(gB3DBase->screenBitmap, gDisplay->back);
    EXPECT_EQ(gB3DBase->halfScreenWidth, 32);
    EXPECT_EQ(RBM_PenToPixel16(gDisplay->visible, 2), 0xFFFF);
    EXPECT_EQ(gTexturesReleased, 0);
    EXPECT_EQ(gRedrawRequest, 1);
    EXPECT_EQ(gReopenRequest, 0u);
    EXPECT_EQ(gAppActive, 1);
    EXPECT_TRUE(scripted_os().boxes.empty());
    // The screen is usable: a frame drawn into the back bitmap is shown.
    RBM_RectFill(gDisplay->back, 0, 0, 64, 32, 4);
    GUI_RefreshScreen();
    EXPECT_EQ(memory_ddraw_shown().pixels[31 * 64 + 63], 0xFF0000u);
}

TEST_F(DeviceReopen, OnlyTheInputBitTouchesNeitherTheScreenNorTheSound)
{
    DisplayRecord* display = gDisplay;
    RBM* visible = gDisplay->visible;
    AudioDevice* audio = gAudioDevice;
    audio->flags |= 0x80000000; // marks the record, so that a new one would show
    gInputBase->flags |= 0x80000000;
    const uint32_t shows = memory_ddraw_shown().shows;
    ASSERT_EQ(GUI_ReopenDevices(REOPEN_INPUT), 1);
    EXPECT_EQ(gDisplay, display);
    EXPECT_EQ(gDisplay->visible, visible);
    EXPECT_EQ(gAudioDevice, audio);
    EXPECT_TRUE(gAudioDevice->flags & 0x80000000);
    ASSERT_NE(gInputBase, nullptr);
    // Opened again from the settings; no joystick is attached, so the open clears the joystick bits.
    EXPECT_EQ(gInputBase->flags, gSystemBase->inputFlags & ~(INF_JOYSTICK | INF_JOYSTICK2));
    EXPECT_EQ(memory_ddraw_shown().shows, shows);
    EXPECT_EQ(gRedrawRequest, 0);
    EXPECT_EQ(gTexturesReleased, 0);
    EXPECT_EQ(gAppActive, 1);
}

TEST_F(DeviceReopen, TheSoundOpensTheAudioDeviceAgainFromTheSettings)
{
    DisplayRecord* display = gDisplay;
    gAudioDevice->flags |= 0x80000000;
    gSystemBase->audioFlags = AUDF_EFFECTS | AUDF_MUSIC | AUDF_3D;
    ASSERT_EQ(GUI_ReopenDevices(REOPEN_SOUND), 1);
    ASSERT_NE(gAudioDevice, nullptr);
    // The settings' flags, and the mark of the device class that opened.
    EXPECT_EQ(gAudioDevice->flags, AUDF_EFFECTS | AUDF_MUSIC | AUDF_3D | AUDF_DIRECTSOUND);
    EXPECT_EQ(gDisplay, display);
    EXPECT_EQ(gRedrawRequest, 1);
}

TEST_F(DeviceReopen, ASoundDeviceThatDoesNotOpenLeavesTheGameRunningWithoutEffects)
{
    // No device to close, and no memory for the first opening: the second one switches effects off.
    SFX_CloseAudioDevice();
    gSystemBase->audioFlags = AUDF_EFFECTS | AUDF_MUSIC;
    FastMemoryMode heapOnly(false);
    scripted_os().abortRetryIgnoreAnswer = BoxAnswer::Ignore;
    gHeap.allocate = counting_allocate;
    heapAllowed = 0;
    heapRefusals = 1;
    ASSERT_EQ(GUI_ReopenDevices(REOPEN_SOUND), 1);
    ASSERT_NE(gAudioDevice, nullptr);
    EXPECT_EQ(gAudioDevice->flags, AUDF_MUSIC | AUDF_EFFECTS_OFF);
    EXPECT_EQ(gSystemBase->audioFlags, AUDF_EFFECTS | AUDF_MUSIC); // the setting itself stays
    // Neither opening gets memory: the game goes on without an audio device.
    SFX_CloseAudioDevice();
    SYS_FlushMemCaches();
    heapRefusals = 2;
    ASSERT_EQ(GUI_ReopenDevices(REOPEN_SOUND), 1);
    EXPECT_EQ(gAudioDevice, nullptr);
    EXPECT_EQ(gAppActive, 1);
    gHeap = kStandardHeap;
}

TEST_F(DeviceReopen, TheTexturesAreReleasedOncePerOpen)
{
    ASSERT_NE(R3D_LockTexture(65, 1), nullptr);
    R3D_ReleaseAllTextures();
    EXPECT_EQ(gTexturesReleased, 1);
    EXPECT_EQ(gTextureSlots[65].bitmap, nullptr);
    EXPECT_EQ(gDisplay, nullptr); // the screen went with them; its window stays
    EXPECT_NE(gMainWindow, 0u);
    EXPECT_EQ(gFontSmall, nullptr);
    EXPECT_EQ(gScreenBuffers[0], nullptr);
    // A second release before the next open does nothing.
    R3D_ReleaseAllTextures();
    EXPECT_EQ(gTexturesReleased, 1);
    ASSERT_EQ(GUI_ReopenDevices(REOPEN_VIDEO), 1);
    // Each re-open releases what the open before it made, once.
    constexpr uint32_t kMark = 0x20000000; // a flag no opening sets, of displays and of bitmaps
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(gTexturesReleased, 0) << round;
        RBM* const locked = R3D_LockTexture(65, 1);
        ASSERT_NE(locked, nullptr) << round;
        locked->flags |= kMark;
        gDisplay->flags |= kMark;
        ASSERT_EQ(GUI_ReopenDevices(REOPEN_VIDEO), 1) << round;
        // The slot's old bitmap went; the re-open loads the slot anew.
        ASSERT_NE(gTextureSlots[65].bitmap, nullptr) << round;
        EXPECT_FALSE(gTextureSlots[65].bitmap->flags & kMark) << round;
        ASSERT_NE(gDisplay, nullptr);
        EXPECT_FALSE(gDisplay->flags & kMark) << round; // a record of the new opening
    }
}

TEST_F(DeviceReopen, TheReleaseTakesTheViewportsOfTheEnabledScenesOnly)
{
    B3DScene* enabled = add_scene(B3DSF_ENABLED | B3DSF_CLEAR_TARGET);
    B3DScene* disabled = add_scene(B3DSF_CLEAR_TARGET);
    B3DScene* custom = add_scene(B3DSF_ENABLED | B3DSF_CUSTOM);
    R3D_ReleaseAllTextures();
    EXPECT_EQ(enabled->viewport, nullptr);
    EXPECT_NE(disabled->viewport, nullptr);
    EXPECT_NE(custom->viewport, nullptr); // a custom scene's field is its drawing routine
}

TEST_F(DeviceReopen, AScreenThatDoesNotOpenAgainShowsItsBoxAndAnswersZero)
{
    ASSERT_EQ(SE_LoadText(1), 1);
    gSystemBase->videoMode.depth = 7; // no such display mode
    gReopenRequest = REOPEN_VIDEO;
    EXPECT_EQ(GUI_ReopenDevices(REOPEN_VIDEO | REOPEN_INPUT), 0);
    EXPECT_EQ(gDisplay, nullptr);
    EXPECT_EQ(gTexturesReleased, 1);
    ASSERT_EQ(scripted_os().boxes.size(), 1u);
    EXPECT_EQ(scripted_os().boxes[0].caption, "Screen");
    EXPECT_EQ(scripted_os().boxes[0].text, "No screen.");
    EXPECT_EQ(scripted_os().boxes[0].kind, BoxKind::Warning);
    // Nothing after the video was served.
    EXPECT_EQ(gReopenRequest, uint32_t {REOPEN_VIDEO});
    EXPECT_EQ(gAppActive, 0);
    EXPECT_EQ(gRedrawRequest, 0);
    // Another re-open does not release again.
    EXPECT_EQ(GUI_ReopenDevices(REOPEN_VIDEO), 0);
    EXPECT_EQ(scripted_os().boxes.size(), 2u);
}

TEST_F(DeviceReopen, AFontThatIsGoneShowsTheResourcesBoxAndClosesTheScreen)
{
    ASSERT_EQ(SE_LoadText(1), 1);
    std::remove(folder.file("F/Helv18.img").c_str());
    EXPECT_EQ(GUI_ReopenDevices(REOPEN_VIDEO), 0);
    EXPECT_EQ(gDisplay, nullptr);
    EXPECT_EQ(gTexturesReleased, 1);
    // The fonts that did open and the buffer table are given back with the screen.
    EXPECT_EQ(gFontSmall, nullptr);
    EXPECT_EQ(gScreenBuffers[0], nullptr);
    ASSERT_EQ(scripted_os().boxes.size(), 1u);
    EXPECT_EQ(scripted_os().boxes[0].caption, "Fonts");
    EXPECT_EQ(scripted_os().boxes[0].text, "No fonts.");
}

TEST_F(DeviceReopen, AMissingTextLeavesTheBoxEmpty)
{
    gSystemBase->videoMode.depth = 7;
    EXPECT_EQ(GUI_ReopenDevices(REOPEN_VIDEO), 0);
    ASSERT_EQ(scripted_os().boxes.size(), 1u);
    EXPECT_EQ(scripted_os().boxes[0].caption, " ");
    EXPECT_EQ(scripted_os().boxes[0].text, " ");
}

TEST_F(DeviceReopen, NothingHappensWhileADialogRuns)
{
    DisplayRecord* display = gDisplay;
    gDialogOpen = 1;
    gReopenRequest = REOPEN_VIDEO | REOPEN_INPUT;
    EXPECT_EQ(GUI_ReopenDevices(REOPEN_VIDEO | REOPEN_SOUND | REOPEN_INPUT), 1);
    EXPECT_EQ(gDisplay, display);
    EXPECT_TRUE(scripted_os().windowsShown.empty());
    EXPECT_EQ(gReopenRequest, uint32_t {REOPEN_VIDEO | REOPEN_INPUT});
    EXPECT_EQ(gAppActive, 0);
}

TEST_F(DeviceReopen, AnInputDeviceThatDoesNotOpenEndsTheProgramWithCodeSix)
{
    EXPECT_EXIT(
        {
            GUI_CloseScreen(0); // the input base opens only on a screen
            GUI_ReopenDevices(REOPEN_INPUT);
        },
        testing::ExitedWithCode(6), "Error opening IO device.");
}

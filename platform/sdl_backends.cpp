/*
 * Points one global per device at its real back end, so code that goes through those globals
 * reaches SDL, OpenGL and the other libraries.
 */
#include "platform/cdaudio/cdaudio.h"
#include "platform/collision/collision_kit.h"
#include "platform/ddraw/sdl_ddraw.h"
#include "platform/dialog/sdl_dialogs.h"
#include "platform/dinput/sdl_dinput.h"
#include "platform/dsound/dsound.h"
#include "platform/image/image.h"
#include "platform/jpeg/jpeg.h"
#include "platform/media/media.h"
#include "platform/os/sdl_window.h"
#include "platform/real_backends.h"

// Only addresses are stored and no device is opened, so the assignments can stand in any order.
void PLAT_UseRealBackEnds()
{
    gOs = &kSdlOs;
    gDDraw = &kSdlDDraw;
    gD3D = &kGlD3D;
    gJpeg = &kTurboJpeg;
    gSound = &kOpenAlSound;
    gCdAudio = &kFfmpegCdAudio;
    gMedia = &kFfmpegMedia;
    gDInput = &kSdlDInput;
    gCollisionKit = &kFclCollisionKit;
    gDialogs = &kSdlDialogs;
    gImages = &kFfmpegImages;
}

// The front end's tables: the soundtrack page's tracks, and the dialogs its function keys open.

#include "dialogs/services.h"
#include "flight/front_end.h"
#include "script/services.h"
#include "sound/services.h"

int16_t gJukeboxRow = 0;

namespace {
constexpr int32_t kSoundtrackTracks[kSoundtrackRows]
    = {11, 10, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 14, 12, 15, 28, 19, 29};
constexpr int32_t kSoundObject = 1;
} // namespace

int32_t FE_SoundtrackTrack(int32_t row)
{
    return row >= 0 && row < kSoundtrackRows ? kSoundtrackTracks[row] : kSoundtrackTracks[1];
}

void FE_PlaySoundtrackRow(int32_t row)
{
    SE_CallFunction(0, 0, kSoundObject, "ChangeTrackMusic", 1, 1, FE_SoundtrackTrack(row));
}

void DLG_OpenGraphicsFromFrontEnd()
{
    P_PrepareInterruption();
    DLG_OpenGraphics();
}

void DLG_OpenSoundFromFrontEnd()
{
    P_PrepareInterruption();
    DLG_OpenSoundOptions();
}

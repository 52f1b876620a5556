/*
 * Imitates a CD device without sound: calls change or are logged in gCd, which a test fills and
 * inspects through recording_cd. Call recording_cd_reset before describing tracks, because it
 * clears them. A started track stays playing until it is stopped, the disc is closed or
 * recording_cd_finish ends it.
 */
#include "platform/cdaudio/recording_cdaudio.h"

namespace {

RecordingCdState gCd;
uint32_t gNextId = 1;

bool is_open(uint32_t device)
{
    return device != 0 && device == gCd.device;
}

uint32_t rec_open(const char* folder)
{
    gCd.openedFolder = folder;
    if (gCd.trackMs.empty())
        return 0;
    gCd.device = gNextId++;
    return gCd.device;
}

void rec_close(uint32_t device)
{
    if (is_open(device)) {
        gCd.device = 0;
        gCd.playing = 0;
    }
}

bool rec_count(uint32_t device, int32_t* count)
{
    if (!is_open(device) || gCd.failStatus)
        return false;
    *count = static_cast<int32_t>(gCd.trackMs.size());
    return true;
}

bool rec_length(uint32_t device, int32_t track, uint32_t* msf)
{
    if (!is_open(device) || gCd.failStatus || track < 1 || track > static_cast<int32_t>(gCd.trackMs.size()))
        return false;
    *msf = PLAT_MillisecondsToMsf(gCd.trackMs[track - 1]);
    return true;
}

bool rec_play(uint32_t device, int32_t track, PlatWindow notify)
{
    // Logged before the checks, so refused plays are recorded too; rec_stop counts its calls in
    // the same way.
    gCd.plays.push_back(track);
    if (!is_open(device) || gCd.failPlay || track < 1 || track > static_cast<int32_t>(gCd.trackMs.size()))
        return false;
    gCd.playing = track;
    gCd.notify = notify;
    return true;
}

bool rec_stop(uint32_t device)
{
    gCd.stops++;
    if (!is_open(device))
        return false;
    gCd.playing = 0;
    return true;
}

void rec_volume(uint32_t level)
{
    gCd.volume = level;
}

} // namespace

const PlatformCdAudio kRecordingCdAudio
    = {rec_open, rec_close, rec_count, rec_length, rec_play, rec_stop, rec_volume};

RecordingCdState& recording_cd()
{
    return gCd;
}

void recording_cd_reset()
{
    // gNextId is not reset, so an id from before the reset does not match a disc opened later.
    gCd = RecordingCdState();
    gCdAudio = &kRecordingCdAudio;
}

void recording_cd_finish()
{
    if (!gCd.playing)
        return;
    // Cleared before posting, so a second call posts nothing until another track is played.
    gCd.playing = 0;
    if (gCd.notify && gOs) {
        const PlatMessage msg
            = {gCd.notify, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<intptr_t>(gCd.device)};
        gOs->postMessage(&msg);
    }
}

#pragma once
// The recording CD-audio device for tests: a disc of tracks the test describes, the calls it was asked,
// and `finish`, which ends the playing track as its natural end would (posting the end message).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cdaudio/cdaudio.h"

struct RecordingCdState {
    std::vector<uint32_t> trackMs; // track n lasts trackMs[n - 1]; empty: no disc
    std::string openedFolder;
    uint32_t device = 0; // the open device's id
    int32_t playing = 0; // the track playing, 0 none
    PlatWindow notify = 0;
    std::vector<int32_t> plays;
    int stops = 0;
    uint32_t volume = 65535;
    bool failStatus = false;
    bool failPlay = false;
};

RecordingCdState& recording_cd();
// Forgets everything and installs the recording device as gCdAudio.
void recording_cd_reset();
// The playing track ends by itself.
void recording_cd_finish();

extern const PlatformCdAudio kRecordingCdAudio;

/*
 * Stores the volumes in the settings record and passes them to whatever plays the sound. Master
 * and music changes are refused while music is disabled; voice has no such check.
 */
#include "sound/volumes.h"

#include "platform/cdaudio/cdaudio.h"
#include "sound/audio_device.h"
#include "sound/movie_library.h"
#include "system/services.h"

namespace {

bool music_disabled()
{
    return !gAudioDevice || (gAudioDevice->flags & AUDF_MUSIC_OFF);
}

// Every movie of the kind whose stream has sound gets the stream volume of v.
void set_movie_volumes(uint32_t kind, int32_t v)
{
    if (!gMovieList)
        return;
    for (ListNode* node = SYS_FirstNode(gMovieList); node; node = SYS_NextNode(node)) {
        auto* movie = reinterpret_cast<MOVMovie*>(node);
        if ((movie->flags & kind) && movie->stream)
            MOV_SetStreamVolume(movie->stream, SFX_StreamVolume(v));
    }
}

} // namespace

int32_t SFX_StreamVolume(int32_t v)
{
    // Multiplying before dividing keeps the precision: 0 gives -5000, 128 gives -2500 and 255
    // gives -20.
    return v * 5000 / 256 - 5000;
}

uint32_t SFX_MusicLevel(int32_t music, int32_t master)
{
    const int32_t level = music * master / 255;
    // The factor 257 stretches 0..255 over the full 16 bits, so 255 becomes 65535; music 128 at
    // master 255 gives 32896.
    return static_cast<uint32_t>(level < 0 ? 0 : level > 255 ? 255 : level) * 257;
}

int32_t SFX_SetMasterVolume(int16_t v)
{
    if (music_disabled() || !gSystemBase)
        return 0;
    gSystemBase->masterVolume = v;
    SFX_SetPrimaryVolume(v);
    // The CD level is a product with the master volume, so it is set again here, after the new
    // master is stored.
    SFX_SetMODVolume(static_cast<int16_t>(gSystemBase->musicVolume));
    return 1;
}

int32_t SFX_SetMODVolume(int16_t v)
{
    if (music_disabled() || !gSystemBase)
        return 0;
    gSystemBase->musicVolume = v;
    const uint32_t flags = gAudioDevice->flags;
    // Music movies get the music volume alone, without the master factor.
    if (flags & AUDF_STREAMED_MUSIC)
        set_movie_volumes(MOVF_MUSIC, v);
    else if (flags & AUDF_CD)
        gCdAudio->setVolume(SFX_MusicLevel(v, gSystemBase->masterVolume));
    // MIDI music: no synthesizer output exists, so nothing is set.
    return 1;
}

int32_t SFX_SetVoiceVolume(int16_t v)
{
    if (gSystemBase)
        gSystemBase->voiceVolume = v;
    set_movie_volumes(MOVF_VOICE, v);
    return 1;
}

#pragma once
// What the sound system gives the other subsystems: the audio device, the sound effect base with the
// SFX_ and CD_ library, and the movie library.
// Other folders include this header and none deeper.

#include "sound/audio_device.h"
#include "sound/movie_library.h"
#include "sound/sound_effect_base.h"

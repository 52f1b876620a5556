#pragma once
// What the sound system gives the other subsystems: the audio device, the sound effect base with its
// samples, numbered effects, positional sounds, the SFX_ and CD_ library and the volumes, and the movie
// library. Other folders include this header and none deeper.

#include "sound/audio_device.h"
#include "sound/instance_sound.h"
#include "sound/movie_library.h"
#include "sound/samples.h"
#include "sound/sound_effect_base.h"
#include "sound/sound_library.h"
#include "sound/sound_table.h"
#include "sound/volumes.h"

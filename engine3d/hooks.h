#pragma once
// What the 3-D engine calls in the layers above it. The program's composition fills these in at
// start-up; a hook left null does nothing.

#include <cstdint>

struct B3DInstance;

struct Engine3DHooks {
    // Stops an instance's positional sound: the sample with that number on the channel, when sound
    // effects are on and the sample is among the loaded ones.
    void (*stopInstanceSound)(int32_t sample, int32_t channel);
    // Whether the game world has both its second and its third sector slot filled.
    int32_t (*secondSectorsFilled)();
    // The 3-D listener at the camera of a sound scene: front (0, 0, 1), top (0, 1, 0), position and
    // velocity zero, all deferred. 1, or 0 when one of the settings failed.
    int32_t (*placeListener)();
    // Commits the deferred listener settings: 1, or 0 on failure.
    int32_t (*commitListener)();
    // The positional sound of an instance and then of its children; `counter` counts the sounds of the
    // scene pass.
    void (*updateInstanceSound)(B3DInstance* instance, const B3DInstance* camera, int16_t* counter);
    // Starts a texture animation's movie into the texture slot: the seven words are the movie number and
    // where it plays from and to (minutes, seconds, ms each). Answers the movie number, or -1.
    int32_t (*playTextureMovie)(const int32_t (&movie)[7], int32_t slot);
};

extern Engine3DHooks gEngine3DHooks;

// Stops the sound through its hook.
void B3D_StopSound(int32_t sample, int32_t channel);
// Whether the world's second and third sector slots are both filled, through its hook (0 without it).
int32_t B3D_SecondSectorsFilled();
// The listener hooks: 1 on success and without a hook, 0 when the sound layer refused.
int32_t B3D_PlaceListener();
int32_t B3D_CommitListener();
// The positional-sound update through its hook (nothing without it).
void B3D_UpdateInstanceSound(B3DInstance* instance, const B3DInstance* camera, int16_t* counter);
// The texture movie through its hook: the movie number, or -1 when it cannot play or without the hook.
int32_t B3D_PlayTextureMovie(const int32_t (&movie)[7], int32_t slot);

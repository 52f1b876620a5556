#pragma once
// What the 3-D engine calls in the layers above it. The program's composition fills these in at
// start-up; a hook left null does nothing.

#include <cstdint>

struct Engine3DHooks {
    // Stops an instance's positional sound: the sample with that number on the channel, when sound
    // effects are on and the sample is among the loaded ones.
    void (*stopInstanceSound)(int32_t sample, int32_t channel);
    // Whether the game world has both its second and its third sector slot filled.
    int32_t (*secondSectorsFilled)();
};

extern Engine3DHooks gEngine3DHooks;

// Stops the sound through its hook.
void B3D_StopSound(int32_t sample, int32_t channel);
// Whether the world's second and third sector slots are both filled, through its hook (0 without it).
int32_t B3D_SecondSectorsFilled();

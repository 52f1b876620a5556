#pragma once
// What the ground services call in the layers above them. The program's composition fills these in at
// start-up, before anything can call them; a hook left null does nothing.

#include <cstdint>

struct SystemHooks {
    // Closes every open base and shows the code's message: the body of the exit routine, run once
    // before the process ends.
    void (*closeProgram)(int32_t code);
    // Answers a waiting script call through the script registry; the wait lists' answers go here.
    void (*replyToCaller)(int32_t slot, int32_t handle, int32_t value);
    // The sound effect base's ship-speech switch: 1 silent, 0 speaking, -1 while there is no sound
    // effect base, when the setting is not stored.
    int32_t (*shipSpeechOff)();
};

extern SystemHooks gSystemHooks;

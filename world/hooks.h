#pragma once
// What the game world calls in the cockpit above it: the targeting computer, the hit shake and the HUD.
// The program's composition fills these in once the cockpit exists; a hook left null does nothing, and
// the world then runs as if no cockpit were shown.

#include <cstdint>

struct SAObject;

struct WorldHooks {
    // The targeting computer's target (gTarget), or null.
    SAObject* (*trackedTarget)();
    // The target lock goes to the state with the target (state 1: searching, no target).
    void (*setTargetLock)(int32_t state, SAObject* target);
    // The cockpit shakes until this game-clock time (gHitShakeEnd).
    void (*setHitShakeEnd)(int32_t time);
    // Hides the HUD and slides the cockpit body out.
    void (*slideCockpitOut)();
    // Frees the cockpit scene with its HUD instances.
    void (*closeCockpitScene)();
    // Unloads the location (0: keep what the next location may use).
    void (*unloadLocation)(int32_t freeAll);
    // Sets or clears a cockpit warning bit (HUD_SetWarning).
    void (*setWarning)(int32_t bit, int32_t on, int32_t mode);
};

extern WorldHooks gWorldHooks;

SAObject* SA_TrackedTarget();
void SA_SetTargetLock(int32_t state, SAObject* target);
void SA_SetWarning(int32_t bit, int32_t on, int32_t mode);

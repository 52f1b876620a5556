#pragma once
// What the game world calls in the cockpit above it: the targeting computer, the hit shake and the HUD.
// The program's composition fills these in once the cockpit exists; a hook left null does nothing, and
// the world then runs as if no cockpit were shown.

#include <cstdint>

struct B3DInstance;
struct GUIFont;
struct RBM;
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
    // Whether the HUD element slot is shown; its instance (null when it has none); shows the slot with the
    // body under the name, or hides it.
    int32_t (*hudElementShown)(int32_t slot);
    B3DInstance* (*hudElementInstance)(int32_t slot);
    void (*showHudElement)(int32_t slot, int32_t body, const char* name);
    void (*hideHudElement)(int32_t slot);
    // Word-wrapped text between the columns left and right, lines going down from top: the number of
    // lines laid out (GUI_DrawTextBlock).
    int32_t (*drawTextBlock)(const GUIFont* font, RBM* bitmap, const char* text, int16_t left, int16_t top,
        int16_t right, int16_t pen, uint32_t style);
    // The symbol painters of the instruments, drawing into a texture bitmap.
    void (*drawObjectSymbol)(RBM* bitmap, int32_t mainType, int32_t subType, int32_t px, int32_t py,
        uint32_t flags, int32_t blink);
    void (*drawLineToSymbol)(
        RBM* bitmap, int32_t a2, int32_t a3, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t pen);
    void (*drawObjectSymbol3D)(const SAObject* object, RBM* bitmap, int32_t a3, int32_t px, int32_t a5,
        int32_t py, int32_t pen, int32_t a8, int32_t a9, int32_t a10, int32_t view);
};

extern WorldHooks gWorldHooks;

SAObject* SA_TrackedTarget();
void SA_SetTargetLock(int32_t state, SAObject* target);
void SA_SetWarning(int32_t bit, int32_t on, int32_t mode);
// The HUD element hooks; without a cockpit no slot is shown and none has an instance.
bool SA_HudElementShown(int32_t slot);
B3DInstance* SA_HudElementInstance(int32_t slot);
void SA_ShowHudElement(int32_t slot, int32_t body, const char* name);
void SA_HideHudElement(int32_t slot);
// The text block of the cockpit; 0 lines and nothing drawn without it.
int32_t SA_DrawTextBlock(const GUIFont* font, RBM* bitmap, const char* text, int16_t left, int16_t top,
    int16_t right, int16_t pen, uint32_t style);

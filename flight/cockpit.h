#pragma once
// The cockpit scene drawn over the world in the cockpit view: its camera with the look-around and the
// shakes, eight lights that mirror the sector's suns, and the 24 HUD elements, each one instance that is
// moved into the scene while shown. The scene owns its camera, lights and element instances; closing it
// frees them all. HUD_UpdateInstruments runs the cockpit's per-frame steps in their fixed order.

#include <cstdint>

struct B3DInstance;
struct B3DScene;
struct SAObject;

// The cockpit scene of the scene slots, or none.
B3DScene* HUD_CockpitScene();
// Makes the cockpit scene with its camera, element instances and lights; enables it when asked.
void HUD_OpenCockpitScene(int32_t enable);
// Frees the cockpit scene of the scene slots with its HUD instances, camera and lights.
void HUD_CloseCockpitScene();
// The cockpit state and the instruments' variables at their flight-start values.
void FLY_ResetFlightState();

// Shows the element with the body under the name; a shown element with another body is shown again.
// Nothing without the cockpit scene or the element's instance.
void HUD_ShowElement(int16_t slot, int32_t body, const char* name);
void HUD_HideElement(int16_t slot);
// The override effect of a shown element's instance tree.
void HUD_SetElementState(int16_t slot, int32_t effect);
// 1 while the element is shown, else 0.
int32_t HUD_IsElementShown(int16_t slot);
// The element's instance while it is shown, or none.
B3DInstance* HUD_ElementInstance(int16_t slot);
// The ends of the control shake and of the hit shake (game-clock times).
void HUD_SetShakeEnd(int32_t time);
void HUD_SetHitShakeEnd(int32_t time);
// Hides the HUD and slides the cockpit body out.
void HUD_SlideCockpitOut();

// No outer-view camera object, a player ship, and the ship directly in a sector.
bool HUD_InCockpitView();
// The player ship, or none.
SAObject* HUD_PlayerShip();

// The per-frame update of the cockpit.
void HUD_UpdateInstruments();
// Its steps of the cockpit scene itself.
void HUD_UpdateOrientation();
void HUD_UpdateSunLights();
void HUD_UpdateGrid(int32_t on);
void HUD_UpdateCockpitBody();
void HUD_UpdateLookAngles();
void HUD_UpdateMessageElements();
void HUD_UpdateNavMapElements();
void HUD_UpdateShake();

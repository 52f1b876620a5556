#pragma once
// The cockpit scene with its HUD instruments.

// Frees the cockpit scene of the scene slots with its HUD instances, camera and lights.
void HUD_CloseCockpitScene();

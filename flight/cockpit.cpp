#include "flight/cockpit.h"

// First form: no cockpit scene is made yet.
void HUD_CloseCockpitScene() { }

#pragma once
// The stations-and-gates pass, the third pass of each sector slot: the containers' bay doors open while a
// ship approaches or launches and close 15 s after, parked ships leave one at a time, the looping
// animations of their parts restart, stations show docking lights that grow in pairs and chase along the
// approach, and gates show a corridor of lights and a warp effect while a ship jumps. It reacts to
// SAF_APPROACHED and SAF_GATEUSE, which other passes set anew every frame and this pass clears, and to
// SAF_INAPPROACH of the collision pass.

#include <cstdint>

struct SAObject;

// Runs every container lying directly in the sector, in list order.
void SA_RunContainers(SAObject* sector);
// Moves the doors one step toward open (1) or closed (0), animating them from the bay's door cuts.
void SA_OperateBayDoors(SAObject* container, int32_t open);
// The docking lights of a station (class 5 or 6).
void SA_UpdateStationLights(SAObject* station);
// Adds the docking lights of chase place n + 1, one either side of the approach, showing the glow body.
void SA_AddDockingLightPair(SAObject* station, int16_t n, int32_t body);
// The lights and the warp effect of a gate.
void SA_UpdateGate(SAObject* gate);
// Adds the four gate lights of chase place n + 1 along the gate's corridor, showing the glow body.
void SA_AddGateLightGroup(SAObject* gate, int16_t n, int32_t body);

#pragma once
// The title and front-end sequence, and the two developer viewers.

#include <cstdint>

// The front end's answer: 1, 10..19 and 20 start a flight, 2 the model viewer, 4 the take viewer,
// anything else quits.
using FrontEndChoice = int16_t;

extern int32_t gFrontEndReset;
// The location the front end loads; the front end's own location unless a test chooses another.
extern int16_t gIntroLocation;

FrontEndChoice FE_RunFrontEnd(int32_t page);
void FE_ViewBodies();
void FE_ViewTakes();

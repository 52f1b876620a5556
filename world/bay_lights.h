#pragma once
// What the docking lights of stations and the lights of gates share: the lights are child instances with
// the light mark and a chase place 1..8; a chase position 0..7 runs through them in steps of 150 ms, the
// current place large, its neighbours growing and shrinking during the step.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;
struct SABayData;

constexpr int16_t kLightMark = 2;
constexpr int32_t kLightStep = 150; // ms
constexpr int32_t kChasePlaces = 8;

// A new light under the parent showing the body (when it loads), with its mark and chase place; null
// without memory.
B3DInstance* SA_NewLight(B3DInstance* parent, int32_t body, int16_t place, const char* name);
// The number of lights under the parent.
int32_t SA_CountLights(const B3DInstance* parent);
// Frees the `count` lights with the highest chase places.
void SA_FreeHighestLights(B3DInstance* parent, int32_t count);
// Whether the light timer has been reached.
bool SA_LightDue(const SABayData* bay);
// Steps the timer past now, in steps of 150 ms, and the chase position with it (direction -1, 0 or 1).
void SA_StepChase(SABayData* bay, int32_t direction);
// The light shows the body (when it shows another, with its glows).
void SA_SetLightBody(B3DInstance* light, int32_t body);
// The size of a light at its place while the chase moves in the direction: 4000 at the current place,
// shrinking from 4000 to 1000 at the place just left and growing from 1000 at the next during the step,
// 1000 elsewhere; times the scale.
Fixed SA_ChaseSize(const SABayData* bay, const B3DInstance* light, int32_t direction, int32_t scale);
// Sets a light's size (its children in proportion).
void SA_SetLightSize(B3DInstance* light, Fixed size);

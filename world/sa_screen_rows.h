#pragma once
// The SA_ rows of what the player sees: views, texture drawing and 3-D text, cuts and takes, the galaxy
// map. SA_AddScreenRows (sa_call.h) adds them all.

#include "world/sa_call.h"

void SA_AddViewRows(SARow rows[]);
void SA_AddTextureRows(SARow rows[]);
void SA_AddTakeRows(SARow rows[]);
void SA_AddMapRows(SARow rows[]);

#pragma once
// What the flight gives the program's composition: the flight loop with its input and the ship control,
// the front end with the viewers and the cockpit.
// Other folders include this header and none deeper.

#include "flight/body_viewer.h"
#include "flight/cockpit.h"
#include "flight/flight_input.h"
#include "flight/flight_loop.h"
#include "flight/front_end.h"
#include "flight/hud_drawing.h"
#include "flight/hud_pens.h"
#include "flight/hud_symbols.h"
#include "flight/scanner.h"
#include "flight/ship_control.h"
#include "flight/status_bars.h"
#include "flight/target_monitor.h"
#include "flight/targeting.h"
#include "flight/warnings.h"

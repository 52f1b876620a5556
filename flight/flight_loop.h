#pragma once
// The flight loop: from the front end's choice of a game until the player leaves it. It loads the start
// location, lets the scripts build the world, makes the eight scenes of the flight views and runs one
// frame per pass: animation and world step, input, messages, script tasks, timers, a pending location,
// movies, the flight input, the cockpit instruments, one of five views and the present, and it sums the
// time of the frame's phases. At its end it stops the world scripts and frees every object, effect and
// scene the flight made.

#include <cstdint>

// Set to leave the flight at the end of the pass (the options menu's "End game to mainmenu"); the flight
// input leaves at once.
extern int32_t gLeaveFlight;
// This frame's length in ms, at most 1000.
extern int32_t gFrameDelay;

// The view a pass draws, in the order they are tried.
enum class FlightView { Cut, Outer, Cockpit, Docked, Plain };

// Called at the start of every pass when set; tests drive their clock and keys through it.
extern void (*gFlightFrameStart)();

// The time of the flight's frame phases in microseconds of the platform's measuring clock, summed over
// the passes since the flight started, with the number of passes.
struct FlightFrameStatistics {
    uint64_t frames;
    uint64_t worldStep; // the animation jobs and the world step
    uint64_t scripts; // the ready script tasks
    uint64_t rendering; // the cockpit instruments and the view
    uint64_t present; // the screen refresh
};
extern FlightFrameStatistics gFlightFrameStatistics;

// Flies from the start argument -1 (new game), 0..9 (a save slot) or -2 until the player leaves.
void FLY_RunFlight(int32_t start);
// Draws the first view that applies with its overlays; answers the view drawn.
FlightView FLY_DrawView();
// Writes the view angle into the flight scenes and the flare check scene when it differs from the
// object base's, and keeps it there.
void FLY_SetViewAngle(int32_t angle);

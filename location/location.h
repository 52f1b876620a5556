#pragma once
// Location life cycle: a location is a numbered script program with the world it builds. The loops
// load it, start it, let it build the world, step it and unload it; a script may ask for another
// location through the program base's pending-location field, which the end of a logic step serves.

#include <cstdint>

// Pending-location values that reload the start location with fresh global variables.
constexpr int16_t kReloadStartLocation = 255;
constexpr int16_t kReloadStartLocationToo = 114;
// The front end's location: its texts are used as written.
constexpr int16_t kFrontEndLocation = 2;
// The world's fixed script objects.
constexpr int32_t kWorldScriptObject = 2000;
constexpr int32_t kFlightScriptObject = 2100;
constexpr int32_t kSoundScriptObject = 1;

// The location a game starts in ("/location" N on the command line), and that the reload values load.
extern int16_t gStartLocation;

// Unloads the current location, then loads the program of location n; 1 when it loaded. The location
// counts as loading (start waits stay pending) until it is started.
int32_t SYS_LoadLocation(int16_t n);
// Starts location n: its "_Init", the text corrections of the language (not for the front end) and
// one logic step. Location 0 ends the program with exit code 1. Answers 1.
int32_t SYS_InitLocation(int16_t n);
// The world-building calls at the start of a game: "BuildStaticData", then "Build"(mode) when build is
// set, then "Init2" when init2 is set; their answers are kept in the galaxy base.
void SYS_RunBuildScripts(int32_t build, int32_t init2, int32_t mode);
// Answers every waiting script call, frees the program, the cached samples (resident ones too with
// freeAll), the 3-D world and the movies.
void SYS_UnloadLocation(int32_t freeAll);
// One logic step without drawing: input, messages, options menu, sound channels, one walk over the
// ready tasks, the program tick, a pending location change and the movies. Answers the movie step's
// result.
int32_t SYS_LogicTick();
// After a saved game was loaded: starts "_Restart"(n) and object 1's "Restart" and steps until one
// of them answers, then one logic tick more. Location 0 ends the program with exit code 1. Answers 1.
int32_t SYS_RunRestartLoop(int16_t n);

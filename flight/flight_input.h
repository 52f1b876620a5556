#pragma once
// The flight input: one key a frame goes to the scripts' "Input" first; their answer leaves the flight,
// hands the key and the buttons to the ship control, or lets the ship control run without the player.
// While the world is paused the input holds the program in a loop of its own until a new key comes.

#include <cstdint>

// Game key codes the flight reacts to.
constexpr int16_t kKeyBackspace = 8;
constexpr int16_t kKeyEsc = 27;
constexpr int16_t kKeyPauseLetter = 'P';
constexpr int16_t kKeyF9 = 273;
constexpr int16_t kKeyF11 = 275;
constexpr int16_t kKeyF12 = 276;
constexpr int16_t kKeyPageDown = 338;
constexpr int16_t kKeyPageUp = 339;
constexpr int16_t kKeyPrintScreen = 433;
constexpr int16_t kKeyPause = 437;

// The key of the last frame the engine handled itself, or the last key the pause loop saw.
extern int16_t gLastFlightKey;
// The screenshot key read in the last frame, else 0: a screenshot key held down asks for one picture.
extern int16_t gLastScreenshotKey;
// Set by the ship control when it sent a key of its own to "Input"; the next frame without a key then
// does not call "Input".
extern int32_t gSkipIdleInput;
// Called at every turn of the pause loop when set; tests type their keys through it.
extern void (*gFlightPauseStep)();

// Takes this frame's key: 1 to go on with the flight, 0 to leave it.
int32_t FLY_ProcessInput();
// Calls a function of the flight's script object with one value, answering into the galaxy base's
// mailbox, and answers the value found there afterwards: 0 when the script did not answer at once.
int32_t FLY_AskFlightScript(const char* name, int32_t value);
// Calls a function of the flight's script object with one value, answering into the object base's
// mailbox, whose answer nobody reads.
void FLY_NotifyFlightScript(const char* name, int32_t value);

#include "world/cockpit_displays.h"

B3DInstance* gCockpitCamera = nullptr;
B3DInstance* gCockpitLights[kCockpitLights] = {};
HUDElement gHUDElements[kHUDElements] = {};

int32_t gHitShakeEnd = 0;
int32_t gControlShakeEnd = 0;

Fixed gLookRotation[9] = {};
int32_t gLookAngleA = 0, gLookAngleB = 0;
int32_t gLookSpeedA = 0, gLookSpeedB = 0;
int32_t gLookTargetA = 0, gLookTargetB = 0;
int32_t gLookHold = 0;

int16_t gCockpitSlideState = 0;
int32_t gCockpitSlidePos = 0;
int32_t gCockpitSwayLast[3] = {};
int32_t gCockpitSway[3] = {};

int32_t gGridOn = 0;
int32_t gHUDVisible = 1;
int32_t gScannerOn = 1;

int32_t gMessageState = 0;
int32_t gMessageStart = 0;
int32_t gMessageDuration = 0;
int32_t gNavMapState = 0;
int32_t gNavMapStart = 0;

int16_t gFlightSwitch = 1;
int32_t gCockpitWord9 = 9;

int16_t gLockState = 0;
int32_t gLockDeadline = 0;
SAObject* gTarget = nullptr;

uint32_t gWarnings = 0;
int32_t gAlertAnnounced = 0;
int32_t gTickerActive = 0;
int32_t gTickerStart = 0;
int32_t gTickerWidth = 0;
char gStaticText[kStaticTextChars + 1] = {};
int32_t gStaticTextChanged = 0;
HUDPenSet<2> gTickerPens = {};

int32_t gScannerRange = 10000000;
int32_t gScannerRangeGoal = 10000000;
int32_t gScannerAutoRange = 1;
uint32_t gScannerFlags = 0;
SAObject* gScannerBlinkTarget = nullptr;
int16_t gScannerBlinkCount = 0;
int32_t gScannerBlinkTime = 0;
HUDPenSet<kScannerPens> gScannerPens = {};
HUDPenSet<kScannerPens> gNavMapPens = {};

int16_t gMissileType = -1;
int32_t gMissileCount = 0;
int32_t gBayDoorStatus = 0;
int16_t gBayDoorContent[2] = {};
int32_t gBayDoorCount = 0;
int32_t gLaserLowSent = 0;
int32_t gShieldLowSent = 0;
int32_t gTurboStart = 0;
int32_t gEngaged = 0;
HUDPenSet<2> gStatusPens = {};

int32_t gInLaserRange = 0;
int32_t gMonitorBlank = 0;
int32_t gMonitorDistance = 0;
HUDPenSet<5> gMonitorPens = {};

#pragma once
// What the player sees and flies: the cockpit view with its look-around, the rear view, the identify
// views in which the cockpit slides away, the outer view from a camera object that follows the player's
// ship or its target, whether the flight scenes are shown, the player object, and the marker bodies of
// special objects. The cockpit reads the view state kept here and draws it.

#include <cstdint>

#include "world/cockpit_displays.h"

struct SAObject;

// Cockpit slide states.
constexpr int16_t kCockpitIn = 0;
constexpr int16_t kCockpitOut = 1;
constexpr int16_t kCockpitSlidingOut = 4;
constexpr int16_t kCockpitSlidingIn = 3;
constexpr int16_t kCockpitSlidingInAgain = 5;

// The cockpit's slide state (gCockpitSlideState), whether the cross-hair, cursors and tracking triangles
// are shown (gHUDVisible) and the look-around (gLookAngleA/B, the targets gLookTargetA/B they chase and the
// hold gLookHold) live with the cockpit state.

// The camera object's follow distance at the start of the outer view.
constexpr int32_t kOuterViewDistance = 5000;

void SA_SetLookAngles(int32_t a, int32_t b);
// The angles jump to their targets; the hold is set to the value.
void SA_SnapLook(int32_t hold);
// Shows (on) or hides the galaxy, sector and cockpit scenes; the cut scene is hidden either way.
void SA_SetExternalView(int32_t on);
// A camera object behind the player's ship that follows the subject (the player's ship for null);
// nothing while one exists or without a player's ship.
void SA_EnterOuterView(SAObject* subject);
// Frees the camera object and slides the cockpit in again.
void SA_LeaveOuterView();
// The identify views: the cockpit slides out or in, or stands out or in; nothing in the outer view.
void SA_EnterIdentifyView();
void SA_LeaveIdentifyView();
void SA_SetIdentifyView();
void SA_ClearIdentifyView();
// Looks backwards at once (on), or forwards again.
void SA_SetRearView(int32_t on);
// The object becomes the player's ship with its spotlight; the clear undoes it.
void SA_SetAsPlayerObject(SAObject* object);
void SA_ClearPlayerObject(SAObject* object);
// The special parameter of a beacon (class 20, subtype 0 or 1) with its two marker bodies.
void SA_SetSpecialParameter1(SAObject* object, int32_t value);

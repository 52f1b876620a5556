// The SA_ rows that switch and fill the cockpit's displays.

#include "graphics2d/services.h"
#include "world/cockpit_displays.h"
#include "world/object_base.h"
#include "world/sa_call.h"

namespace {
// A text argument: null for handle 0.
const char* text_arg(SACall& c, int32_t k)
{
    const int32_t handle = c.arg(k);
    return handle ? SE_GetStringText(handle) : nullptr;
}

// An unknown id changes nothing; 0 loses the lock.
void set_tracking_aim(SACall& c)
{
    if (c.arg(1) == 0) {
        c.reply(SA_SetTrackingAim(nullptr));
        return;
    }
    SAObject* object = c.object(1);
    c.reply(object ? SA_SetTrackingAim(object) : 0);
}

// A text is queued as a message line and its caller answered once it has been shown; no text clears the
// lines, answering their callers and this one with 0.
void display_text(SACall& c)
{
    const char* text = text_arg(c, 1);
    const int16_t value = c.s16(2);
    const int32_t duration = c.optional(3, kMessageLineCallerValue);
    c.answered = true;
    GUI_ShowMessageLine(c.slot, c.handle, text, value, text ? duration : 0);
}

void display_message(SACall& c)
{
    SA_DisplayMessage(text_arg(c, 1));
    c.reply(0);
}

void display_message_with_duration(SACall& c)
{
    SA_DisplayMessageWithDuration(text_arg(c, 1), c.arg(2));
    c.reply(0);
}

void display_static_text(SACall& c)
{
    c.answered = true;
    SA_DisplayStaticText(c.slot, c.handle, text_arg(c, 1));
}

void display_nav_map(SACall& c)
{
    SA_DisplayNavMap(c.arg(1));
    c.reply(0);
}

void display_camera_message(SACall& c)
{
    SA_DisplayCameraMessage(text_arg(c, 1));
    c.reply(0);
}

void draw_radar(SACall& c)
{
    SA_DrawRadar(c.arg(1));
    c.reply(0);
}

void set_bay_door_content(SACall& c)
{
    gBayDoorContent[0] = c.s16(1);
    gBayDoorContent[1] = c.s16(2);
    gBayDoorCount = c.arg(3);
    c.reply(0);
}

// A player's ship with open bay doors counts as unshielded.
void set_bay_door_status(SACall& c)
{
    gBayDoorStatus = c.arg(1);
    if (SAObject* ship = gObjectBase ? gObjectBase->playerShip : nullptr) {
        if (gBayDoorStatus)
            ship->flags |= SAF_BAYDOOR;
        else
            ship->flags &= ~SAF_BAYDOOR;
    }
    c.reply(0);
}

void set_grid(SACall& c)
{
    gGridOn = c.arg(1);
    c.reply(0);
}

void get_grid(SACall& c)
{
    c.reply(gGridOn);
}
} // namespace

void SA_AddCockpitRows(SARow rows[])
{
    rows[67] = set_tracking_aim;
    rows[79] = display_text;
    rows[80] = display_message;
    rows[81] = display_message_with_duration;
    rows[82] = display_static_text;
    rows[83] = display_nav_map;
    rows[84] = display_camera_message;
    rows[101] = draw_radar;
    rows[113] = set_bay_door_content;
    rows[114] = set_bay_door_status;
    rows[163] = set_grid;
    rows[164] = get_grid;
}

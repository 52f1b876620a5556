// The SA_ rows that choose the views, the player object and the markers.

#include "world/hooks.h"
#include "world/object_base.h"
#include "world/sa_call.h"
#include "world/sa_screen_rows.h"
#include "world/views.h"

namespace {
void set_external_view(SACall& c)
{
    SA_SetExternalView(c.arg(1));
    c.reply(0);
}

// Zeroing the look angles along with the view change keeps angles set in the outer view from
// carrying over.
void leave_outer_view(SACall& c)
{
    SA_LeaveOuterView();
    SA_SetLookAngles(0, 0);
    c.reply(0);
}

// The outer view on the player's ship, or on the target (the player's ship without one).
template<bool OnTarget> void enter_outer_view(SACall& c)
{
    // Without a player ship, or while a camera object exists, the call changes neither the view
    // nor the look angles, and the script still gets 0.
    if (gObjectBase->playerShip && !gObjectBase->cameraObject) {
        SA_EnterOuterView(OnTarget ? SA_TrackedTarget() : gObjectBase->playerShip);
        SA_SetLookAngles(0, 0);
    }
    c.reply(0);
}

// The view function is a template argument, so one body yields a separate plain function for each
// row, which the table can hold without extra data.
template<void (*View)()> void identify_view(SACall& c)
{
    View();
    c.reply(0);
}

void set_rear_view(SACall& c)
{
    SA_SetRearView(c.arg(1));
    c.reply(0);
}

// Replies with the value it passed on. A reply of 0 can therefore mean either a missing object or
// a value of zero.
void set_special_parameter(SACall& c)
{
    SAObject* object = c.object(1);
    const int32_t value = c.arg(2);
    if (!object) {
        c.reply(0);
        return;
    }
    SA_SetSpecialParameter1(object, value);
    c.reply(value);
}

void set_as_player_object(SACall& c)
{
    SAObject* object = c.object(1);
    // A call with one argument switches the player object on; only an explicit 0 clears it.
    const bool on = c.optional(2, 1) != 0;
    if (object) {
        if (on)
            SA_SetAsPlayerObject(object);
        else
            SA_ClearPlayerObject(object);
    }
    c.reply(0);
}
} // namespace

// Writes up to index 142, so the table needs at least 143 entries. Rows not named here keep their
// contents.
void SA_AddViewRows(SARow rows[])
{
    rows[60] = set_external_view;
    rows[132] = leave_outer_view;
    rows[133] = enter_outer_view<false>;
    rows[134] = enter_outer_view<true>;
    rows[135] = identify_view<SA_LeaveIdentifyView>;
    rows[136] = identify_view<SA_EnterIdentifyView>;
    rows[137] = identify_view<SA_SetIdentifyView>;
    rows[138] = identify_view<SA_ClearIdentifyView>;
    rows[139] = set_rear_view;
    rows[140] = set_special_parameter;
    rows[142] = set_as_player_object;
}

void SA_AddScreenRows(SARow rows[])
{
    SA_AddViewRows(rows);
    SA_AddTextureRows(rows);
    SA_AddTakeRows(rows);
    SA_AddMapRows(rows);
}

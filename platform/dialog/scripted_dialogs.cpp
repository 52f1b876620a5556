/*
 * Plays a prepared list of user steps against the dialogs, so that dialog code runs without a
 * window. Each run call works on the top of the stack: it first spends timer ticks left from a
 * wait, then takes steps until one yields an action, and sends closes once the list is used up.
 * All progress and everything recorded sits in one shared state, which a test fills through the
 * accessor and clears with the reset before the next script.
 */
#include "platform/dialog/scripted_dialogs.h"

#include <algorithm>

namespace {

ScriptedDialogsState gState;

// Closes after the steps ran out before a dialog that stays open is given up.
constexpr int kClosesBeforeGivingUp = 4;

// The first control with the id wins when ids repeat. Null for an unknown id is not an error here:
// the two checks below turn it into a refused step.
DialogItem* find_item(DialogView* view, int32_t id)
{
    for (DialogItem& item : view->items)
        if (item.id == id)
            return &item;
    return nullptr;
}

bool usable(const DialogItem* item, DialogItemKind kind)
{
    return item && item->enabled && item->visible && item->kind == kind;
}

bool clickable(const DialogItem* item)
{
    return item && item->enabled && item->visible
        && (item->kind == DialogItemKind::Button || item->kind == DialogItemKind::Check
            || item->kind == DialogItemKind::Radio);
}

// Applies one step to the dialog on top; false when the step was refused.
bool apply(const ScriptedStep& step, DialogView* view, std::vector<DialogAction>* actions)
{
    DialogItem* item = find_item(view, step.id);
    switch (step.kind) {
    case ScriptedStepKind::Click:
        if (!clickable(item))
            return false;
        if (item->kind == DialogItemKind::Check)
            item->check = item->check ? 0 : 1;
        else if (item->kind == DialogItemKind::Radio)
            item->check = 1;
        actions->push_back({DialogActionKind::Clicked, step.id, 0});
        return true;
    case ScriptedStepKind::Slide:
        if (!usable(item, DialogItemKind::Slider))
            return false;
        // A position outside the range is clamped, not refused: 150 on a slider from 0 to 100
        // reports 100.
        item->position = std::clamp(step.value, item->minimum, item->maximum);
        actions->push_back({DialogActionKind::SliderMoved, step.id, item->position});
        return true;
    case ScriptedStepKind::Select:
        if (!usable(item, DialogItemKind::DropDown) || step.value < 0
            || step.value >= static_cast<int32_t>(item->rows.size()))
            return false;
        item->selection = step.value;
        actions->push_back({DialogActionKind::SelectionChanged, step.id, step.value});
        return true;
    case ScriptedStepKind::Type:
        if (!usable(item, DialogItemKind::Edit))
            return false;
        item->text = step.text;
        // The limit is counted in bytes, which are characters in Windows-1252. With a limit of 3,
        // "abcd" is kept as "abc".
        if (item->textLimit > 0 && item->text.size() > static_cast<size_t>(item->textLimit))
            item->text.resize(static_cast<size_t>(item->textLimit));
        actions->push_back({DialogActionKind::TextChanged, step.id, 0});
        return true;
    case ScriptedStepKind::Activate:
        actions->push_back({DialogActionKind::Activated, 0, step.value});
        return true;
    case ScriptedStepKind::Close:
        actions->push_back({DialogActionKind::Closed, 0, 0});
        return true;
    case ScriptedStepKind::Look:
        // Copies the whole view, so later changes to the dialog do not alter the record. No action
        // is added, and the caller goes on to the next step.
        gState.seen.push_back(*view);
        return true;
    case ScriptedStepKind::Wait:
        return true;
    }
    return false;
}

bool scripted_run(PlatWindow owner, std::span<DialogView* const> stack, std::vector<DialogAction>* actions)
{
    if (stack.empty() || gState.unavailable)
        return false;
    DialogView* top = stack.back();
    // A title is recorded only when the stack grows past the known depth, so repeated showings of
    // one dialog count once. The close call lowers the depth again, which lets the next dialog at
    // that level be recorded.
    if (stack.size() > gState.depth) {
        gState.depth = stack.size();
        gState.shown.push_back(top->title);
    }
    gState.owners.push_back(owner);
    // Remaining ticks are spent only at the depth where the wait began and while the dialog there
    // has a timer. In other cases the rest of the wait is dropped below and the script goes on.
    if (gState.waitLeft > 0 && stack.size() == gState.waitDepth && top->timerMs > 0) {
        --gState.waitLeft;
        ++gState.timers;
        actions->push_back({DialogActionKind::Timer, 0, 0});
        return true;
    }
    gState.waitLeft = 0;
    // Steps up to the first one that acts; a look or a refused step does not end the showing.
    while (gState.next < gState.steps.size()) {
        // The index moves on before the step is tried, so a refused step is used up and not
        // repeated at the next showing.
        const ScriptedStep& step = gState.steps[gState.next++];
        size_t before = actions->size();
        if (!apply(step, top, actions))
            gState.refused.push_back(top->title + ": " + std::to_string(step.id));
        if (step.kind == ScriptedStepKind::Wait && top->timerMs > 0 && step.value > 0) {
            // The first tick is reported right here, hence the minus one: a wait of 3 sends one
            // Timer now and leaves 2 for the following calls.
            gState.waitLeft = step.value - 1;
            gState.waitDepth = stack.size();
            ++gState.timers;
            actions->push_back({DialogActionKind::Timer, 0, 0});
        }
        // Whether a step acted is told by the list having grown, not by the result of apply, which
        // is also true for a look or a wait without a timer.
        if (actions->size() > before)
            return true;
    }
    // The count runs on across dialogs until the state is reset. Four calls after the end each
    // send a close; the fifth returns false.
    if (++gState.closesAfterEnd > kClosesBeforeGivingUp)
        return false;
    actions->push_back({DialogActionKind::Closed, 0, 0});
    return true;
}

void scripted_close(PlatWindow, size_t depth)
{
    // The depth passed in is the number of dialogs still open after this one ended.
    gState.depth = depth;
}

} // namespace

const PlatformDialogs kScriptedDialogs = {scripted_run, scripted_close};
const PlatformDialogs* gDialogs = &kScriptedDialogs;

ScriptedDialogsState& scripted_dialogs()
{
    return gState;
}

void scripted_dialogs_reset()
{
    gState = ScriptedDialogsState {};
}

ScriptedStep DlgClick(int32_t id)
{
    return {ScriptedStepKind::Click, id, 0, {}};
}
ScriptedStep DlgSlide(int32_t id, int32_t position)
{
    return {ScriptedStepKind::Slide, id, position, {}};
}
ScriptedStep DlgSelect(int32_t id, int32_t row)
{
    return {ScriptedStepKind::Select, id, row, {}};
}
ScriptedStep DlgType(int32_t id, std::string text)
{
    return {ScriptedStepKind::Type, id, 0, std::move(text)};
}
ScriptedStep DlgActivate(int32_t active)
{
    return {ScriptedStepKind::Activate, 0, active, {}};
}
ScriptedStep DlgClose()
{
    return {ScriptedStepKind::Close, 0, 0, {}};
}
ScriptedStep DlgLook()
{
    return {ScriptedStepKind::Look, 0, 0, {}};
}

ScriptedStep DlgWait(int32_t periods)
{
    return {ScriptedStepKind::Wait, 0, periods, {}};
}

#pragma once
// Controls of the scripted dialog host used by tests: the user's steps, taken one per showing of a
// dialog, and copies of the dialogs as they were shown. When the steps run out, the host closes the
// dialog on top (as Esc does); a dialog that does not end then is given up, so no run waits for a user.

#include <string>
#include <vector>

#include "platform/dialog/dialog_device.h"

enum class ScriptedStepKind : uint8_t {
    Click, // a button, or a check box or radio button, which changes its state first
    Slide, // value: the slider position
    Select, // value: the row
    Type, // text: the edit's new text
    Activate, // value: 1 active, 0 inactive
    Close,
    Look, // copies the dialog on top into `seen`
    // value: the most timer periods to let pass while the dialog on top has a timer; taken over as
    // soon as that dialog ends, or at once when it has no timer.
    Wait,
};

struct ScriptedStep {
    ScriptedStepKind kind;
    int32_t id = 0;
    int32_t value = 0;
    std::string text;
};

struct ScriptedDialogsState {
    std::vector<ScriptedStep> steps;
    size_t next = 0;
    std::vector<DialogView> seen;
    std::vector<std::string> shown; // the title of every dialog when it is first shown
    std::vector<std::string> refused; // steps at a control that is missing, disabled or hidden
    std::vector<PlatWindow> owners; // the owner window of every showing
    size_t depth = 0; // dialogs open now
    int closesAfterEnd = 0; // closes sent after the steps ran out
    bool unavailable = false; // no dialog can be shown at all, as without a display
    int32_t waitLeft = 0; // timer periods left of a Wait step
    size_t waitDepth = 0; // the depth of the dialog it waits on
    int timers = 0; // Timer actions reported
};

ScriptedDialogsState& scripted_dialogs();
void scripted_dialogs_reset();

// Step builders for test tables.
ScriptedStep DlgClick(int32_t id);
ScriptedStep DlgSlide(int32_t id, int32_t position);
ScriptedStep DlgSelect(int32_t id, int32_t row);
ScriptedStep DlgType(int32_t id, std::string text);
ScriptedStep DlgActivate(int32_t active);
ScriptedStep DlgClose();
ScriptedStep DlgLook();
ScriptedStep DlgWait(int32_t periods);

#pragma once
// The dialog device: shows a dialog's controls and hands back what the user did with them. The dialog
// manager above it keeps the controls' meaning (ids, messages, ending with a result); the device only
// draws them and operates them. Back ends: Dear ImGui over SDL2 and OpenGL 3 (sdl_dialogs.cpp) and a
// scripted host for tests (scripted_dialogs.cpp). Texts are Windows-1252.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/os/os.h"

// The side lengths of the design space every layout is drawn in; the device scales it to its window.
constexpr int32_t kDialogDesignWidth = 640;
constexpr int32_t kDialogDesignHeight = 480;

enum class DialogItemKind : uint8_t { Button, Check, Radio, Static, Edit, DropDown, Slider, Picture, Group };

// One control as shown: its place in design units, its text and its state. The device changes the
// state the user changes (a check toggled, a slider moved, a row chosen, text typed) before it reports
// the action.
struct DialogItem {
    int32_t id = 0;
    DialogItemKind kind = DialogItemKind::Static;
    int16_t x = 0, y = 0, width = 0, height = 0;
    std::string text;
    bool enabled = true;
    bool visible = true;
    bool isDefault = false; // the button Enter presses
    int32_t check = 0; // check box and radio button: 0 or 1
    int32_t position = 0, minimum = 0, maximum = 100, page = 10; // slider
    std::vector<std::string> rows; // drop-down
    int32_t selection = -1;
    int32_t textLimit = 0; // edit: the most characters it takes, 0 for no limit
    // Picture: 0xRRGGBB pixels, row after row, drawn scaled into the control; none draws nothing.
    std::vector<uint32_t> pixels;
    int32_t pictureWidth = 0, pictureHeight = 0;
};

struct DialogView {
    std::string title;
    int16_t width = 0, height = 0; // design units
    std::vector<DialogItem> items;
    // While not 0, the device reports a Timer action whenever this many milliseconds passed without
    // another action, so that the dialog can work between the user's actions.
    int32_t timerMs = 0;
};

enum class DialogActionKind : uint8_t {
    Clicked, // a button, check box or radio button (its state already changed)
    SliderMoved, // the slider's position already changed
    SelectionChanged, // the drop-down's selection already changed
    TextChanged, // the edit's text already changed
    Activated, // the application became active (value 1) or inactive (value 0)
    Closed, // the window was closed or Esc pressed
    Timer, // the dialog's timer period passed
};

struct DialogAction {
    DialogActionKind kind;
    int32_t id = 0;
    int32_t value = 0;
};

struct PlatformDialogs {
    // Shows the dialogs (the last one is the one that takes the input, the others are drawn behind it,
    // disabled) over the owner window, or in a small window of its own when the owner is 0, until the
    // user does something; appends the actions. False when no dialog can be shown any more: the caller
    // then ends the dialog as cancelled.
    bool (*run)(PlatWindow owner, std::span<DialogView* const> stack, std::vector<DialogAction>* actions);
    // The dialog of the stack's top has ended: its window (if it had one) goes.
    void (*close)(PlatWindow owner, size_t depth);
};

// The device in use: the scripted host until the executable installs the real one.
extern const PlatformDialogs* gDialogs;
extern const PlatformDialogs kScriptedDialogs;

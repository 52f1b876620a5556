#pragma once
// What the dialogs call in the layers above them. The program's composition fills these in at start-up;
// a hook left null does nothing.

struct DialogHooks {
    // Ends the flight at the end of its frame (the options menu's "End game to mainmenu").
    void (*leaveFlight)();
};

extern DialogHooks gDialogHooks;

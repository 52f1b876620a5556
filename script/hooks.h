#pragma once
// What the script engine calls in the layers above it. The program's composition fills these in at
// start-up; a hook left null does nothing.

#include "script/story_base.h"

struct ScriptHooks {
    // The two libraries without a base of their own, which the story base registers when it opens:
    // the P_ library of locations and saved games (slot 10) and the D_ debug library (slot 7). A null
    // dispatcher leaves its slot without one, like a name no library holds.
    SEDispatcher programLibrary;
    SEDispatcher debugLibrary;
};

extern ScriptHooks gScriptHooks;

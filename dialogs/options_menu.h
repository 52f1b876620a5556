#pragma once
// The in-game options menu: buttons that open the option dialogs, choose the capture folder, load a
// game, end the flight or quit the program.

#include <cstdint>

#include "platform/os/os.h"

// The script object and function the menu's "Load game" starts, with the key code of 'L'.
constexpr int32_t kLoadGameObject = 2100;
constexpr int32_t kLoadGameKey = 76;
// The texts of the quit question.
constexpr int32_t kQuitQuestionText = 590;
constexpr int32_t kQuitQuestionCaption = 591;

// Ends with 1 when a dialog it opened, "End game to mainmenu" or "Load game" closed it, with 0 for
// "Continue game".
intptr_t DLG_OptionsMenuProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

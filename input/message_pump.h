#pragma once
// The message pump every loop of the game runs: the window messages go to the main window procedure.

// One pass: drains the waiting messages, and blocks while the application is inactive (unless the
// input base's never-block flag is set). A quit message ends the program.
void SYS_PumpMessages();

#pragma once
// The program's composition fills in the hooks through which the lower layers reach the higher ones.

// Fills in every layer's hooks; the main function does it first, before anything can call one.
void SYS_InstallHooks();

/*
 * Ends the process and turns exit codes into messages and process statuses. P_Leave cuts the code
 * to 16 bits, fixes the status, runs the closeProgram hook and exits. The gExiting flag makes a
 * second call, such as one from inside that hook, end the process at once.
 */
#include "system/exit.h"

#include <cstdio>
#include <cstdlib>

#include "platform/os/os.h"
#include "system/hooks.h"
#include "system/system_base.h"

// Indexed by exit code, so the order is fixed. SYS_LoadFile and SYS_SaveFile also print entries
// from here without ending the program.
const char* const ExitMessages[kExitMessageCount] = {
    "Ready.\n",
    "File not found.\n",
    "Error opening audio.\nMaybe you didn't setup your sound card.\nRun SETUP.EXE to configure sound.\n",
    "Out of memory.\nFurther information can be found in the manual!\n",
    "Fatal error.\n",
    "Error opening SystemBase.\n",
    "Error opening IO device.\n",
    ("Error opening video.\nCheck your display settings!\nFurther information can be found in the manual or "
     "readme.txt!\n"),
    "Wrong Arguments.\n",
    "Error opening ProgramBase.\n",
    "Error opening GUIBase.\n",
    "Error opening BOBBase.\n",
    "Error opening StoryBase.\n",
    "Error handling video display\n",
    "Error handling picture\n",
    "Menu overrides second popup\n",
    "File (maybe intentionally) not found\n",
    "Error initializing task.\n",
    "Error opening an RBM\n",
    "Error concerning Status Task\n",
    "Error initializing sound effect base\n",
    "This program requires a properly installed mouse driver\n",
    "Function need Chunky tabs\n",
    "Error initializing window base\n",
    "Error initializing input base\n",
    "Error initializing Razuzuradaz engine\n",
    "Error within Razuzuradaz Engine\n",
    "Error initializing MPEG engine\n",
    "Error initializing Terms\n",
    "Generic Error!",
    "Error initializing B3DBase\n",
    "Error initializing NetNase\n",
    "Can't connect to the network server.\n",
    "Starting new Process...\n",
    "Error initialiting Movie replay",
    "Deleting registry settings.\n",
    "Printing benchmark results!\n",
    "Generic error (custom string is displayed instead of this text)",
};

int32_t gExiting = 0;
int32_t gExitStatus = 0;
int32_t gDialogOpen = 0;
int32_t gAppActive = 0;

// Keeps the low 16 bits as a signed number: 65539 becomes 3, and 40000 becomes -25536.
int32_t SYS_ExitCode(int32_t code)
{
    return static_cast<int16_t>(code);
}

int SYS_ExitStatus(int32_t code)
{
    code = SYS_ExitCode(code);
    if (code == 0 || code == 35 || code == 36)
        return 0;
    // The system keeps the status's low 8 bits; a failure must never read as success.
    const int status = code & 0xff;
    // Code 256 has low bits 0 and gives 1; code -1 gives 255.
    return status != 0 ? status : 1;
}

const char* SYS_ExitMessage(int32_t code)
{
    code = SYS_ExitCode(code);
    return (code >= 0 && code < kExitMessageCount) ? ExitMessages[code] : ExitMessages[kExitFatal];
}

void SYS_ShowWarning(const char* text)
{
    char caption[100];
    // Before the SystemBase exists a fixed caption stands in. A product name longer than 99
    // characters is cut to fit.
    std::snprintf(
        caption, sizeof caption, "%s", gSystemBase ? gSystemBase->description->productName : "TALVANE");
    gOs->messageBox(caption, text, BoxKind::Warning);
}

void P_Leave(int32_t code)
{
    gAppActive = 1;
    gDialogOpen = 1;
    if (gExiting)
        std::_Exit(gExitStatus); // a fatal error while closing: no further clean-up
    // Flag and status must both be set before the hook runs, because a nested call reads them to
    // end with the first call's status.
    gExiting = 1;
    code = SYS_ExitCode(code);
    gExitStatus = SYS_ExitStatus(code);
    // The hook gets the 16-bit code, not the process status, so it can still look up the message.
    if (gSystemHooks.closeProgram)
        gSystemHooks.closeProgram(code);
    std::fflush(stdout);
    std::exit(gExitStatus);
}

void SYS_OutOfMemoryExit()
{
    P_Leave(kExitOutOfMemory);
}

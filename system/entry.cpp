/*
 * Joins the process arguments into one string, cuts that string at its blanks again and starts the
 * program with the result. The vector's entries point into the string, so both are static and
 * outlive the call. SYS_Main never returns: it leaves through P_Leave, with 5 when the SystemBase
 * does not open, else with 0.
 */
#include "system/entry.h"

#include <cstring>

#include "platform/os/os.h"
#include "system/exit.h"
#include "system/system_base.h"

int16_t gStartLocation = 1;

int32_t SYS_SplitCommandLine(char* commandLine, char* vector[kMaxArguments + 1])
{
    static char winCalled[] = "WinCalled";
    vector[0] = winCalled;
    vector[1] = commandLine;
    int32_t count = 2;
    for (char* p = commandLine; *p && count < kMaxArguments; ++p) {
        // Two blanks in a row give an empty entry: "a  b" becomes "a", "", "b". Once 29 entries
        // exist the rest stays uncut in the last one.
        if (*p == ' ') {
            *p = '\0';
            vector[count++] = p + 1;
        }
    }
    vector[count] = nullptr;
    return count;
}

int SYS_RunFromCommandLine(int argc, char** argv)
{
    static std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    static char* vector[kMaxArguments + 1];
    int32_t count = SYS_SplitCommandLine(commandLine.data(), vector);
    for (int32_t i = 0; i < count; ++i)
        if (strcasecmp(vector[i], "-lowpri") == 0)
            gOs->setLowPriority();
    SYS_Main(count, vector);
}

void SYS_Main(int32_t count, char** vector)
{
    if (!SYS_OpenSystemBase(count, vector, RUNF_CATALOGUES, &gSystemDescription))
        P_Leave(5);
    P_Leave(0);
}

// The executable: installs the real platform back ends and hands the command line to the entry code.

#include "game/services.h"
#include "platform/real_backends.h"

int main(int argc, char** argv)
{
    PLAT_UseRealBackEnds();
    return SYS_RunFromCommandLine(argc, argv);
}

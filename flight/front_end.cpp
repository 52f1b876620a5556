#include "flight/front_end.h"

int32_t gFrontEndReset = 0;

// First form: the front end answers quit at once; the title pages come with the front-end code.
FrontEndChoice FE_RunFrontEnd(int32_t)
{
    return 3;
}
void FE_ViewBodies() { }
void FE_ViewTakes() { }

#include "script/texts.h"

// First form: no text page is loaded yet.
const char* SE_GetTextString(int32_t)
{
    return " ";
}

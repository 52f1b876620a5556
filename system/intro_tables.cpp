#include "system/intro_tables.h"
int32_t SYS_LoadDemoTable()
{
    return 0;
}
int32_t SYS_LoadPixTable()
{
    return 0;
}

#pragma once
#include <cstdint>
int32_t SYS_LoadDemoTable();
int32_t SYS_LoadPixTable();

/*
 * Finds an opcode by scanning kOpcodeTable for its mnemonic.
 */
#include "script/opcodes.h"

#include <cstring>

uint16_t SE_FindOpcode(const char* mnemonic)
{
    // Entry 0 has a null mnemonic, which strcmp must not receive.
    for (uint16_t op = 1; op < kOpcodeCount; ++op)
        if (std::strcmp(kOpcodeTable[op].mnemonic, mnemonic) == 0)
            return op;
    return 0;
}

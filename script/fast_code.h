#pragma once
// The internal form the interpreter runs: one entry per code word of the loaded program, made at load.
// Entry p holds the instruction that starts at word p decoded in advance, or a fused instruction that
// does the work of the few instructions from p on, so the entry of an address is the address itself
// and every address that leaves the interpreter is one of the original program. A code word that
// starts no valid instruction (or one whose operands run past the code) gets the fault entry; one more
// entry after the code's end does too.

#include <cstdint>

#include "script/opcodes.h"

struct StoryBase;

// Kinds below kOpcodeCount run the opcode's own handler, which reads its operands from the code;
// kind 0 is the fault. The others read their operands from the entry. Each kind's handler knows how
// many code words its entry covers, so that the next entry's address needs no load: a kind with a
// push among its parts comes three times, for pushes of 1, 2 and 3 words (k0 to k31 and m1, lit.w,
// lit.d), in that order.
enum FastKind : uint16_t {
    FK_PUSH = kOpcodeCount, // push a (constants and literals); 3 kinds
    FK_LDC = FK_PUSH + 3, // ldc a, the cell index checked when it runs
    FK_STC, // stc a
    FK_STC_DROP, // stc a; drop
    FK_JMP, // jmp a, a inside the code
    FK_JZ, // jz a, a inside the code
    FK_JNZ, // jnz a, a inside the code
    FK_BUMP, // ldc a; push b; add; stc c; drop, or the same with sub and b negated; 3 kinds
    FK_BUMP_JMP = FK_BUMP + 3, // the same, then jmp d, d inside the code
    FK_ADD_STC_DROP, // add; stc a; drop
    FK_LDC_LDC_AGET, // ldc a; ldc b; aget
    FK_LDC_LDC_ASET_DROP, // ldc a; ldc b; aset; drop
    FK_LDC_AGET, // ldc a; aget
    FK_K_DIV, // push a; div (a not 0); 3 kinds
    FK_K_MOD = FK_K_DIV + 3, // push a; mod (a not 0); 3 kinds
    // Per binary operator, in the order of the table kFusedOperators (three kinds each where a push is
    // a part):
    FK_K_BIN = FK_K_MOD + 3, // push a; op
    FK_LDC_K_BIN = FK_K_BIN + 14 * 3, // ldc a; push b; op
    FK_LDC_LDC_BIN = FK_LDC_K_BIN + 14 * 3, // ldc a; ldc b; op
    // Per comparison, in the order of kFusedComparisons: c is the target inside the code.
    FK_LDC_K_CMP_JZ = FK_LDC_LDC_BIN + 14, // ldc a; push b; cmp; jz c
    FK_LDC_K_CMP_JNZ = FK_LDC_K_CMP_JZ + 6 * 3,
    FK_LDC_LDC_CMP_JZ = FK_LDC_K_CMP_JNZ + 6 * 3, // ldc a; ldc b; cmp; jz c
    FK_LDC_LDC_CMP_JNZ = FK_LDC_LDC_CMP_JZ + 6,
    FK_KIND_COUNT = FK_LDC_LDC_CMP_JNZ + 6,
};

// The operators that never fail, as fused instructions take them.
inline constexpr uint16_t kFusedOperators[14] = {
    OP_ADD, OP_SUB, OP_MUL, OP_OR, OP_AND, OP_XOR, OP_SHL, OP_SAR, OP_LT, OP_GT, OP_LE, OP_GE, OP_NE, OP_EQ};
inline constexpr uint16_t kFusedComparisons[6] = {OP_LT, OP_GT, OP_LE, OP_GE, OP_NE, OP_EQ};

struct SEInsn {
    const void* handler; // the interpreter's handler of the kind
    uint16_t kind; // FastKind or an opcode
    int32_t a;
    int32_t b;
    int32_t c;
    int32_t d;
};

// Makes the internal form of the loaded code into the StoryBase; 1 when done, 0 when no memory was
// left (the interpreter then runs the code as it stands).
int32_t SE_TranslateCode(StoryBase* base);
// Decodes again every entry that reads one of the `count` code words from `first` on. Whoever rewrites
// code words of a loaded program calls it (the interpreter does, when it resolves a library name).
void SE_RetranslateWords(StoryBase* base, uint32_t first, uint32_t count);
void SE_FreeFastCode(StoryBase* base);

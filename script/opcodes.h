#pragma once
// The opcodes of the script machine, their operand words and stack effects, and the arithmetic they
// share. Compiled programs and saved games carry these numbers.

#include <cstdint>

enum Opcode : uint16_t {
    OP_LIT_W = 1,
    OP_LIT_D = 2,
    OP_LIT_W3 = 3,
    OP_LDG = 4,
    OP_LDC = 5,
    OP_LDO = 6,
    OP_DUP = 7,
    OP_AGET = 8,
    OP_K0 = 9, // 9 to 40 push the constants 0 to 31
    OP_K31 = 40,
    OP_STG = 41,
    OP_STC = 42,
    OP_STO = 43,
    OP_DROP = 44,
    OP_ASET = 45,
    OP_ADJ = 46,
    OP_MKARR = 47,
    OP_MKTAB = 48,
    OP_JMP = 49,
    OP_JNZ = 50,
    OP_JZ = 51,
    OP_CALLG = 52,
    OP_RET = 53,
    OP_LIBCALL = 54,
    OP_SENDN = 55,
    OP_CALLA = 56,
    OP_SENDA = 57,
    OP_NEW = 58,
    OP_DEL = 59,
    OP_SELF = 60,
    OP_M1 = 61,
    OP_ADD = 62,
    OP_SUB = 63,
    OP_MUL = 64,
    OP_DIV = 65,
    OP_MOD = 66,
    OP_OR = 67,
    OP_AND = 68,
    OP_XOR = 69,
    OP_LOR = 70,
    OP_LAND = 71,
    OP_SHL = 72,
    OP_SAR = 73,
    OP_LT = 74,
    OP_GT = 75,
    OP_LE = 76,
    OP_GE = 77,
    OP_NE = 78,
    OP_EQ = 79,
    OP_NEG = 80,
    OP_NOT = 81,
    OP_CPL = 82,
    OP_FORK = 83,
    OP_END = 84,
    OP_RESERVE = 85,
    OP_LIT_D86 = 86,
    OP_SENDN_D = 87,
    OP_CALLA_D = 88,
    OP_SENDA_D = 89,
    OP_LIBCALL_D = 90,
    OP_CALLG_D = 91,
};

constexpr uint16_t kOpcodeCount = 92; // opcodes are 1 to 91

// The operand words after an opcode word: w is one signed word, d two words (high word first).
enum OperandForm : uint8_t { OPF_NONE, OPF_W, OPF_D, OPF_DW, OPF_DD };

// How an opcode changes the stack and the flow, for the assembler's depth tracking.
enum OpcodeKind : uint8_t {
    OPK_PLAIN, // a fixed stack effect
    OPK_COUNTED, // cells n -> result: removes the count and the n cells below it, pushes one
    OPK_CALL, // args n -> result (a script or library call, after its return)
    OPK_SEND, // args n id -> result (a script call on an object)
    OPK_JUMP, // the flow goes on at the target only
    OPK_BRANCH, // pops the condition; the flow goes on at the target or after the instruction
    OPK_STOP, // the flow does not go on after the instruction (return, end)
};

struct OpcodeInfo {
    const char* mnemonic;
    OperandForm form;
    int8_t delta; // stack effect of an OPK_PLAIN opcode
    OpcodeKind kind;
};

// Indexed by opcode; entry 0 stands for every invalid opcode.
inline constexpr OpcodeInfo kOpcodeTable[kOpcodeCount] = {
    {nullptr, OPF_NONE, 0, OPK_STOP},
    {"lit.w", OPF_W, 1, OPK_PLAIN},
    {"lit.d", OPF_D, 1, OPK_PLAIN},
    {"lit.w3", OPF_W, 1, OPK_PLAIN},
    {"ldg", OPF_W, 1, OPK_PLAIN},
    {"ldc", OPF_W, 1, OPK_PLAIN},
    {"ldo", OPF_W, 1, OPK_PLAIN},
    {"dup", OPF_NONE, 1, OPK_PLAIN},
    {"aget", OPF_NONE, -1, OPK_PLAIN},
    {"k0", OPF_NONE, 1, OPK_PLAIN},
    {"k1", OPF_NONE, 1, OPK_PLAIN},
    {"k2", OPF_NONE, 1, OPK_PLAIN},
    {"k3", OPF_NONE, 1, OPK_PLAIN},
    {"k4", OPF_NONE, 1, OPK_PLAIN},
    {"k5", OPF_NONE, 1, OPK_PLAIN},
    {"k6", OPF_NONE, 1, OPK_PLAIN},
    {"k7", OPF_NONE, 1, OPK_PLAIN},
    {"k8", OPF_NONE, 1, OPK_PLAIN},
    {"k9", OPF_NONE, 1, OPK_PLAIN},
    {"k10", OPF_NONE, 1, OPK_PLAIN},
    {"k11", OPF_NONE, 1, OPK_PLAIN},
    {"k12", OPF_NONE, 1, OPK_PLAIN},
    {"k13", OPF_NONE, 1, OPK_PLAIN},
    {"k14", OPF_NONE, 1, OPK_PLAIN},
    {"k15", OPF_NONE, 1, OPK_PLAIN},
    {"k16", OPF_NONE, 1, OPK_PLAIN},
    {"k17", OPF_NONE, 1, OPK_PLAIN},
    {"k18", OPF_NONE, 1, OPK_PLAIN},
    {"k19", OPF_NONE, 1, OPK_PLAIN},
    {"k20", OPF_NONE, 1, OPK_PLAIN},
    {"k21", OPF_NONE, 1, OPK_PLAIN},
    {"k22", OPF_NONE, 1, OPK_PLAIN},
    {"k23", OPF_NONE, 1, OPK_PLAIN},
    {"k24", OPF_NONE, 1, OPK_PLAIN},
    {"k25", OPF_NONE, 1, OPK_PLAIN},
    {"k26", OPF_NONE, 1, OPK_PLAIN},
    {"k27", OPF_NONE, 1, OPK_PLAIN},
    {"k28", OPF_NONE, 1, OPK_PLAIN},
    {"k29", OPF_NONE, 1, OPK_PLAIN},
    {"k30", OPF_NONE, 1, OPK_PLAIN},
    {"k31", OPF_NONE, 1, OPK_PLAIN},
    {"stg", OPF_W, 0, OPK_PLAIN},
    {"stc", OPF_W, 0, OPK_PLAIN},
    {"sto", OPF_W, 0, OPK_PLAIN},
    {"drop", OPF_NONE, -1, OPK_PLAIN},
    {"aset", OPF_NONE, -2, OPK_PLAIN},
    {"adj", OPF_W, 0, OPK_PLAIN}, // -w
    {"mkarr", OPF_NONE, 0, OPK_COUNTED},
    {"mktab", OPF_NONE, 0, OPK_COUNTED},
    {"jmp", OPF_D, 0, OPK_JUMP},
    {"jnz", OPF_D, -1, OPK_BRANCH},
    {"jz", OPF_D, -1, OPK_BRANCH},
    {"callg", OPF_W, 0, OPK_CALL},
    {"ret", OPF_NONE, 0, OPK_STOP},
    {"libcall", OPF_W, 0, OPK_CALL},
    {"sendn", OPF_W, 0, OPK_SEND},
    {"calla", OPF_DW, 0, OPK_CALL},
    {"senda", OPF_DW, 0, OPK_SEND},
    {"new", OPF_NONE, 0, OPK_PLAIN},
    {"del", OPF_NONE, 0, OPK_PLAIN},
    {"self", OPF_NONE, 1, OPK_PLAIN},
    {"m1", OPF_NONE, 1, OPK_PLAIN},
    {"add", OPF_NONE, -1, OPK_PLAIN},
    {"sub", OPF_NONE, -1, OPK_PLAIN},
    {"mul", OPF_NONE, -1, OPK_PLAIN},
    {"div", OPF_NONE, -1, OPK_PLAIN},
    {"mod", OPF_NONE, -1, OPK_PLAIN},
    {"or", OPF_NONE, -1, OPK_PLAIN},
    {"and", OPF_NONE, -1, OPK_PLAIN},
    {"xor", OPF_NONE, -1, OPK_PLAIN},
    {"lor", OPF_NONE, -1, OPK_PLAIN},
    {"land", OPF_NONE, -1, OPK_PLAIN},
    {"shl", OPF_NONE, -1, OPK_PLAIN},
    {"sar", OPF_NONE, -1, OPK_PLAIN},
    {"lt", OPF_NONE, -1, OPK_PLAIN},
    {"gt", OPF_NONE, -1, OPK_PLAIN},
    {"le", OPF_NONE, -1, OPK_PLAIN},
    {"ge", OPF_NONE, -1, OPK_PLAIN},
    {"ne", OPF_NONE, -1, OPK_PLAIN},
    {"eq", OPF_NONE, -1, OPK_PLAIN},
    {"neg", OPF_NONE, 0, OPK_PLAIN},
    {"not", OPF_NONE, 0, OPK_PLAIN},
    {"cpl", OPF_NONE, 0, OPK_PLAIN},
    {"fork", OPF_NONE, 1, OPK_PLAIN},
    {"end", OPF_NONE, 0, OPK_STOP},
    {"reserve", OPF_W, 0, OPK_PLAIN},
    {"lit.d86", OPF_D, 1, OPK_PLAIN},
    {"sendn.d", OPF_D, 0, OPK_SEND},
    {"calla.d", OPF_DD, 0, OPK_CALL},
    {"senda.d", OPF_DD, 0, OPK_SEND},
    {"libcall.d", OPF_D, 0, OPK_CALL},
    {"callg.d", OPF_D, 0, OPK_CALL},
};

constexpr uint8_t kOperandWords[] = {0, 1, 2, 3, 4}; // by OperandForm

constexpr bool SE_IsValidOpcode(uint32_t op)
{
    return op >= 1 && op < kOpcodeCount;
}

// Number of operand words of a valid opcode.
constexpr uint32_t SE_OperandWords(uint32_t op)
{
    return kOperandWords[kOpcodeTable[op].form];
}

// The opcode of a mnemonic, or 0.
uint16_t SE_FindOpcode(const char* mnemonic);

// A 32-bit operand from its two words, high word first.
constexpr int32_t SE_Operand32(uint16_t high, uint16_t low)
{
    return static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | low);
}

// The binary operators 62 to 79 (except division and remainder, which need the zero test), wrapping
// in 32 bits like the machine they come from.
constexpr int32_t SE_BinaryOp(uint16_t op, int32_t a, int32_t b)
{
    auto ua = static_cast<uint32_t>(a);
    auto ub = static_cast<uint32_t>(b);
    switch (op) {
    case OP_ADD:
        return static_cast<int32_t>(ua + ub);
    case OP_SUB:
        return static_cast<int32_t>(ua - ub);
    case OP_MUL:
        return static_cast<int32_t>(ua * ub);
    case OP_OR:
        return a | b;
    case OP_AND:
        return a & b;
    case OP_XOR:
        return a ^ b;
    case OP_LOR:
        return (a != 0 || b != 0) ? 1 : 0;
    case OP_LAND:
        return (a != 0 && b != 0) ? 1 : 0;
    case OP_SHL:
        return static_cast<int32_t>(ua << (ub & 31u));
    case OP_SAR:
        return a >> (ub & 31u);
    case OP_LT:
        return a < b;
    case OP_GT:
        return a > b;
    case OP_LE:
        return a <= b;
    case OP_GE:
        return a >= b;
    case OP_NE:
        return a != b;
    case OP_EQ:
        return a == b;
    default:
        return 0;
    }
}

// Signed division rounded towards 0; -2147483648 / -1 gives -2147483648. b must not be 0.
constexpr int32_t SE_Divide(int32_t a, int32_t b)
{
    return (b == -1) ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a / b;
}

// Remainder with the sign of a; -2147483648 % -1 gives 0. b must not be 0.
constexpr int32_t SE_Remainder(int32_t a, int32_t b)
{
    return (b == -1) ? 0 : a % b;
}

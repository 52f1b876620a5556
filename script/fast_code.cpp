#include "script/fast_code.h"

#include "script/interpreter_internal.h"
#include "script/opcodes.h"
#include "script/story_base.h"

// Each entry is decoded from its own address on, as if the run began there, so a jump into the middle
// of another entry's instructions finds an entry of its own. Fused instructions do the work of their
// parts only when every part would succeed; otherwise the interpreter runs the first part's own
// handler and goes on from the next entry, so that errors, kills and their addresses stay those of the
// instruction that fails.

namespace {
// An entry is decoded from at most this many instructions, so it reads at most kReadWords code words.
constexpr int kMaxParts = 6;
constexpr uint32_t kReadWords = kMaxParts * 5;

struct Part {
    uint16_t op;
    int32_t value; // the operand (the first one), or the constant a constant opcode pushes
    uint32_t words; // the opcode word and its operand words
};

bool is_push(uint16_t op)
{
    return op == OP_LIT_W || op == OP_LIT_W3 || op == OP_LIT_D || op == OP_LIT_D86 || op == OP_M1
        || (op >= OP_K0 && op <= OP_K31);
}

// The instruction at p, or false when none valid fits inside the code there.
bool decode_part(const uint16_t* code, uint32_t length, uint32_t p, Part* part)
{
    if (p >= length)
        return false;
    uint16_t op = code[p];
    if (!SE_IsValidOpcode(op) || SE_OperandWords(op) > length - p - 1)
        return false;
    part->op = op;
    part->words = 1 + SE_OperandWords(op);
    switch (kOpcodeTable[op].form) {
    case OPF_W:
        part->value = static_cast<int16_t>(code[p + 1]);
        break;
    case OPF_D:
    case OPF_DW:
    case OPF_DD:
        part->value = SE_Operand32(code[p + 1], code[p + 2]);
        break;
    default:
        part->value = op >= OP_K0 && op <= OP_K31 ? op - OP_K0 : op == OP_M1 ? -1 : 0;
        break;
    }
    return true;
}

int index_of(const uint16_t* table, int count, uint16_t op)
{
    for (int i = 0; i < count; ++i)
        if (table[i] == op)
            return i;
    return -1;
}

bool inside(int32_t target, uint32_t length)
{
    return target >= 0 && static_cast<uint32_t>(target) < length;
}

SEInsn make(int kind, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0)
{
    return {SE_FastHandlers()[kind], static_cast<uint16_t>(kind), a, b, c, d};
}

// The kind of a family with a push among its parts: pushes of 1, 2 and 3 words have a kind each.
int with_push(int base, const Part& push)
{
    return base + static_cast<int>(push.words) - 1;
}

// The fused instruction of the parts, or false when they form none. n parts were decoded.
bool fuse(const Part* p, int n, uint32_t length, SEInsn* out)
{
    if (n >= 5 && p[0].op == OP_LDC && is_push(p[1].op) && (p[2].op == OP_ADD || p[2].op == OP_SUB)
        && p[3].op == OP_STC && p[4].op == OP_DROP) {
        auto step = static_cast<uint32_t>(p[1].value);
        if (p[2].op == OP_SUB)
            step = 0u - step;
        if (n >= 6 && p[5].op == OP_JMP && inside(p[5].value, length)) {
            *out = make(FK_BUMP_JMP, p[0].value, static_cast<int32_t>(step), p[3].value, p[5].value);
            return true;
        }
        *out = make(with_push(FK_BUMP, p[1]), p[0].value, static_cast<int32_t>(step), p[3].value);
        return true;
    }
    if (n >= 4 && p[0].op == OP_LDC && (is_push(p[1].op) || p[1].op == OP_LDC)
        && (p[3].op == OP_JZ || p[3].op == OP_JNZ) && inside(p[3].value, length)) {
        int cmp = index_of(kFusedComparisons, 6, p[2].op);
        if (cmp >= 0) {
            bool jnz = p[3].op == OP_JNZ;
            int kind = p[1].op == OP_LDC
                ? (jnz ? FK_LDC_LDC_CMP_JNZ : FK_LDC_LDC_CMP_JZ) + cmp
                : with_push((jnz ? FK_LDC_K_CMP_JNZ : FK_LDC_K_CMP_JZ) + 3 * cmp, p[1]);
            *out = make(kind, p[0].value, p[1].value, p[3].value);
            return true;
        }
    }
    if (n >= 4 && p[0].op == OP_LDC && p[1].op == OP_LDC && p[2].op == OP_ASET && p[3].op == OP_DROP) {
        *out = make(FK_LDC_LDC_ASET_DROP, p[0].value, p[1].value);
        return true;
    }
    if (n >= 3 && p[0].op == OP_LDC && p[1].op == OP_LDC && p[2].op == OP_AGET) {
        *out = make(FK_LDC_LDC_AGET, p[0].value, p[1].value);
        return true;
    }
    if (n >= 3 && p[0].op == OP_LDC && (is_push(p[1].op) || p[1].op == OP_LDC)) {
        int bin = index_of(kFusedOperators, 14, p[2].op);
        if (bin >= 0) {
            int kind = p[1].op == OP_LDC ? FK_LDC_LDC_BIN + bin : with_push(FK_LDC_K_BIN + 3 * bin, p[1]);
            *out = make(kind, p[0].value, p[1].value);
            return true;
        }
    }
    if (n >= 2 && p[0].op == OP_LDC && p[1].op == OP_AGET) {
        *out = make(FK_LDC_AGET, p[0].value);
        return true;
    }
    if (n >= 3 && p[0].op == OP_ADD && p[1].op == OP_STC && p[2].op == OP_DROP) {
        *out = make(FK_ADD_STC_DROP, p[1].value);
        return true;
    }
    if (n >= 2 && p[0].op == OP_STC && p[1].op == OP_DROP) {
        *out = make(FK_STC_DROP, p[0].value);
        return true;
    }
    if (n >= 2 && is_push(p[0].op)) {
        int bin = index_of(kFusedOperators, 14, p[1].op);
        if (bin >= 0) {
            *out = make(with_push(FK_K_BIN + 3 * bin, p[0]), p[0].value);
            return true;
        }
        // A divisor known not to be 0 needs no test when it runs.
        if ((p[1].op == OP_DIV || p[1].op == OP_MOD) && p[0].value != 0) {
            *out = make(with_push(p[1].op == OP_DIV ? FK_K_DIV : FK_K_MOD, p[0]), p[0].value);
            return true;
        }
    }
    return false;
}

// The entry of one instruction on its own.
SEInsn single(const Part& part, uint32_t length)
{
    if (is_push(part.op))
        return make(with_push(FK_PUSH, part), part.value);
    switch (part.op) {
    case OP_LDC:
        return make(FK_LDC, part.value);
    case OP_STC:
        return make(FK_STC, part.value);
    case OP_JMP:
    case OP_JZ:
    case OP_JNZ:
        // A target outside the code is left to the opcode's own handler, which reports it.
        if (inside(part.value, length))
            return make(part.op == OP_JMP ? FK_JMP : part.op == OP_JZ ? FK_JZ : FK_JNZ, part.value);
        break;
    default:
        break;
    }
    return make(part.op);
}

SEInsn decode_entry(const uint16_t* code, uint32_t length, uint32_t p)
{
    Part parts[kMaxParts];
    int n = 0;
    for (uint32_t at = p; n < kMaxParts && decode_part(code, length, at, &parts[n]); at += parts[n++].words) {
    }
    if (n == 0)
        return make(0);
    SEInsn fused {};
    if (fuse(parts, n, length, &fused))
        return fused;
    return single(parts[0], length);
}

uint32_t table_bytes(uint32_t entries)
{
    return entries * static_cast<uint32_t>(sizeof(SEInsn));
}
} // namespace

int32_t SE_TranslateCode(StoryBase* base)
{
    SE_FreeFastCode(base);
    uint32_t entries = base->codeLength + 1;
    if (entries > UINT32_MAX / sizeof(SEInsn))
        return 0;
    auto* table = static_cast<SEInsn*>(SE_AllocMem(table_bytes(entries), 0));
    if (!table)
        return 0;
    for (uint32_t p = 0; p < base->codeLength; ++p)
        table[p] = decode_entry(base->code, base->codeLength, p);
    table[base->codeLength] = make(0); // running off the code's end is a fault
    base->fastCode = table;
    base->fastCodeBytes = table_bytes(entries);
    return 1;
}

void SE_RetranslateWords(StoryBase* base, uint32_t first, uint32_t count)
{
    if (!base->fastCode || first >= base->codeLength)
        return;
    uint32_t from = first >= kReadWords ? first - kReadWords + 1 : 0;
    uint32_t to = first + count < base->codeLength ? first + count : base->codeLength;
    for (uint32_t p = from; p < to; ++p)
        base->fastCode[p] = decode_entry(base->code, base->codeLength, p);
}

void SE_FreeFastCode(StoryBase* base)
{
    if (base->fastCode)
        SE_FreeMem(base->fastCode, base->fastCodeBytes);
    base->fastCode = nullptr;
    base->fastCodeBytes = 0;
}

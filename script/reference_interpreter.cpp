/*
 * Runs one task from its saved position, decoding the code words directly. The task's pc, stack
 * top and self are held in local variables while it runs, and the task record is brought up to
 * date when SAVE_REGISTERS is used. The macros below form the working set for the handlers of
 * opcode_handlers.inc: they check the stack, read operands and jump through kHandlers to the next
 * instruction. Two fetch paths share the bounds checking: a short one for most of the code and
 * careful_fetch for its last words.
 */
#include <cstring>

#include "script/call_by_name.h"
#include "script/interpreter.h"
#include "script/interpreter_internal.h"
#include "script/opcodes.h"
#include "script/script_objects.h"
#include "script/script_values.h"
#include "script/story_base.h"

// The machine run on the code as it stands: every fetch checks the opcode and that its operand words
// lie inside the code, and each handler decodes its own operands.

namespace {
// Sets how far before the end of the code the short fetch must stop. If an instruction with more
// operand words is added, this must grow, or its operands could be read past the end.
constexpr uint32_t kLongestInstruction = 5; // an opcode word and up to four operand words
} // namespace

int32_t SE_RunTaskReference(SETask* task)
{
    StoryBase* base = gStoryBase;
    // Without a program or with a dying task nothing is run, and the answer is 1.
    if (!base || !task || task->dying)
        return 1;
    TaskRun running(task);
    // Loading and freeing a program both change base->generation, so a difference from this copy
    // shows that the code and globals pointers taken below are stale.
    const uint32_t generation = base->generation;
    const int32_t taskId = task->id;
    uint16_t* const code = base->code;
    const uint32_t codeLength = base->codeLength;
    // Below this address every instruction's operand words lie inside the code.
    const uint32_t fastLimit = codeLength > kLongestInstruction ? codeLength - kLongestInstruction : 0;
    int32_t* const globals = base->globals;
    // The stack grows downwards from blockEnd, and sp is zero or negative. With 64 cells and sp =
    // -3, top lies three cells below end: end - top = 3 cells are in use and top - low = 61 are
    // free.
    int32_t* end = task->blockEnd;
    int32_t* low = end - task->cellCount;
    int32_t* top = end + task->sp;
    // A negative saved pc becomes a very large unsigned number and is caught by the same upper
    // bound check as one past the end.
    auto pc = static_cast<uint32_t>(task->pc);
    SEObject* self = task->self;
    // Declared ahead of the first label, like the call variables below, because C++ does not allow
    // a jump past an initialized declaration into its scope.
    uint32_t op = 0;

    // Shared by the call instructions.
    int32_t count = 0;
    uint32_t target = 0;
    uint32_t next = 0;
    SEObject* callee = nullptr;

    // One handler per opcode; each ends with the fetch of the next instruction, so that every
    // handler has a jump of its own to the next one.
    static const void* const kHandlers[] = {
        &&op_invalid,
        &&op_lit_w,
        &&op_lit_d,
        &&op_lit_w,
        &&op_ldg,
        &&op_ldc,
        &&op_ldo,
        &&op_dup,
        &&op_aget,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_const,
        &&op_stg,
        &&op_stc,
        &&op_sto,
        &&op_drop,
        &&op_aset,
        &&op_adj,
        &&op_mkarr,
        &&op_mkarr,
        &&op_jmp,
        &&op_jnz,
        &&op_jz,
        &&op_callg,
        &&op_ret,
        &&op_libcall,
        &&op_sendn,
        &&op_calla,
        &&op_senda,
        &&op_new,
        &&op_del,
        &&op_self,
        &&op_m1,
        &&op_add,
        &&op_sub,
        &&op_mul,
        &&op_div,
        &&op_mod,
        &&op_or,
        &&op_and,
        &&op_xor,
        &&op_lor,
        &&op_land,
        &&op_shl,
        &&op_sar,
        &&op_lt,
        &&op_gt,
        &&op_le,
        &&op_ge,
        &&op_ne,
        &&op_eq,
        &&op_neg,
        &&op_not,
        &&op_cpl,
        &&op_fork,
        &&op_end,
        &&op_reserve,
        &&op_lit_d,
        &&op_sendn,
        &&op_calla,
        &&op_senda,
        &&op_libcall,
        &&op_callg,
    };
    // The opcode is the index into the table, so the order must follow the opcode numbers; this
    // check catches a wrong length but not two swapped entries. Where opcodes share a handler, op
    // still tells them apart.
    static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == kOpcodeCount, "a handler for every opcode");

// Needed before anything looks at the task record, whose fields are stale while the locals move
// on. The stack top is stored as its distance from end, hence zero or negative.
#define SAVE_REGISTERS()                                                                                     \
    (task->pc = static_cast<int32_t>(pc), task->sp = static_cast<int32_t>(top - end), task->self = self)
// Requires n cells in use before a handler pops or reads them.
#define NEED(n)                                                                                              \
    do {                                                                                                     \
        if (end - top < (n))                                                                                 \
            goto fault;                                                                                      \
    } while (0)
// Requires n free cells before a handler pushes, so that top cannot pass below low.
#define ROOM(n)                                                                                              \
    do {                                                                                                     \
        if (top - low < (n))                                                                                 \
            goto fault;                                                                                      \
    } while (0)
// Spends one unit of the shared budget. With 2 left, two transfers pass and the third faults; the
// budget is then put back to 0, so a further transfer faults too.
#define TRANSFER()                                                                                           \
    do {                                                                                                     \
        if (--gScriptTransferBudget < 0) {                                                                   \
            gScriptTransferBudget = 0;                                                                       \
            goto fault;                                                                                      \
        }                                                                                                    \
    } while (0)
// One comparison covers the opcode and its operands: with 100 code words fastLimit is 95, and an
// instruction at 94 reaches word 98 at most. Code of five words or fewer has a limit of 0 and goes
// through careful_fetch throughout. The jump uses the labels-as-values extension of GCC and Clang.
#define DISPATCH()                                                                                           \
    do {                                                                                                     \
        if (pc >= fastLimit)                                                                                 \
            goto careful_fetch;                                                                              \
        op = code[pc];                                                                                       \
        if (op >= kOpcodeCount)                                                                              \
            goto fault;                                                                                      \
        goto* kHandlers[op];                                                                                 \
    } while (0)
// The argument is the number of operand words: from pc 10 with two of them, the next fetch is at
// 13.
#define NEXT(words)                                                                                          \
    do {                                                                                                     \
        pc += 1 + (words);                                                                                   \
        DISPATCH();                                                                                          \
    } while (0)
// Operand words of the instruction at pc.
#define W(i) static_cast<int32_t>(static_cast<int16_t>(code[pc + 1 + (i)]))
// Uses operand words i and i + 1, so an operand after it starts at i + 2.
#define D(i) SE_Operand32(code[pc + 1 + (i)], code[pc + 2 + (i)])
// The right operand is on top and the left one in the cell above it in memory. For 7 - 2 the 2 is
// popped and the 7 is overwritten with 5, leaving one cell fewer. The braces give b a scope of its
// own, so jumps to other handlers do not cross its initialization.
#define BINARY(LABEL, OP)                                                                                    \
    LABEL : {                                                                                                \
        NEED(2);                                                                                             \
        int32_t b = top[0];                                                                                  \
        ++top;                                                                                               \
        *top = SE_BinaryOp(OP, *top, b);                                                                     \
        NEXT(0);                                                                                             \
    }

    // The saved stack position is checked before a cell is touched: 0 is an empty stack and
    // -cellCount a full one. NEED and ROOM rely on top starting within these bounds.
    if (task->cellCount <= 0 || task->sp > 0 || task->sp < -task->cellCount)
        goto fault;
    DISPATCH();

careful_fetch:
    // Near the end of the code: the opcode and its operand words must all lie inside it.
    if (pc >= codeLength)
        goto fault;
    op = code[pc];
    // The subtraction cannot wrap because pc is below codeLength here. With 100 code words and pc
    // 98 one word is left, so an instruction with two operand words faults. The opcode is
    // validated before its operand count is looked up.
    if (!SE_IsValidOpcode(op) || SE_OperandWords(op) > codeLength - pc - 1)
        goto fault;
    goto* kHandlers[op];

#include "script/opcode_handlers.inc"

#undef SAVE_REGISTERS
#undef NEED
#undef ROOM
#undef TRANSFER
#undef DISPATCH
#undef NEXT
#undef W
#undef D
#undef BINARY
}

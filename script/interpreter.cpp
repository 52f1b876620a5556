/*
 * Runs a script task on a stack machine whose handlers jump straight to one another through label
 * addresses, with no central loop. SE_RunTask turns away tasks that cannot run and picks either
 * the reference interpreter or run_fast. run_fast loads its registers from the task, and each
 * handler moves top and pc before entering the next table entry. The translator needs the handler
 * addresses before any program runs, so SE_FastHandlers gets them by calling run_fast without a
 * task. The stack grows down from the task's blockEnd: sp is 0 when it is empty and minus the
 * number of used cells otherwise.
 */
#include "script/interpreter.h"

#include <cstring>

#include "script/call_by_name.h"
#include "script/fast_code.h"
#include "script/interpreter_internal.h"
#include "script/opcodes.h"
#include "script/script_objects.h"
#include "script/script_values.h"
#include "script/story_base.h"

// The machine keeps its registers in locals while it runs: the program counter, a pointer to the top
// cell and the current object. Code comes from a file, so every fetch, every stack access and every
// index is checked; a stack or code fault is a script error that kills the task, a bad variable index a
// script error that reads 0 or writes nothing.
//
// It runs the program's internal form (script/fast_code.h), whose entry for address pc is the
// instruction at pc decoded in advance: the fetch checks were made once, when the entry was made, and
// a jump target inside the code needs none. A fused entry first tests every condition its parts would
// test; when one fails it runs its first part's own handler instead, which fails or goes on exactly as
// that instruction alone does.

int64_t gScriptTransferBudget = INT64_MAX;
// Counts the TaskRun objects now alive, so it goes above 1 when a run starts inside another.
int32_t gNestedRuns = 0;
// Start of the one argument area SE_Arg will read. While it is null, every SE_Arg call answers 0.
const int32_t* gArgArea = nullptr;
// One past the last argument cell; the distance from gArgArea is the number of arguments.
const int32_t* gArgEnd = nullptr;
// When true, SE_RunTask uses the reference interpreter even if the internal form exists.
bool gScriptReferenceForm = false;

// Brackets one run of a task, which must not be null. The outer task is kept in previous before
// gCurrentTask is overwritten, so nested runs unwind in order, like a stack.
TaskRun::TaskRun(SETask* t)
    : task(t)
    , previous(gCurrentTask)
{
    ++task->activeFrames;
    ++gNestedRuns;
    gCurrentTask = task;
}

// Undoes the constructor on every way out of the run. The task's frame is left last, when
// gCurrentTask and gNestedRuns already describe the outer run again.
TaskRun::~TaskRun()
{
    gCurrentTask = previous;
    --gNestedRuns;
    SE_LeaveTaskFrame(task);
}

// Walks from self up the parent links, so an object counts as its own ancestor. A null object or a
// null self gives false, because the loop stops at the first null link before comparing. The
// parent chain must end in null.
bool SE_IsSelfOrAncestor(const SEObject* object, const SEObject* self)
{
    for (const SEObject* o = self; o; o = o->parent)
        if (o == object)
            return true;
    return false;
}

// While a task runs its pc lives in a local of the interpreter, so the address is written to the
// task before the error is reported.
void SE_ReportAt(SETask* task, uint32_t pc)
{
    task->pc = static_cast<int32_t>(pc);
    SE_ReportScriptError();
}

// Turns a library operand that is still a string number into a library number, and writes that
// number into the code so that the name is looked up only until it is found. pc is the address of
// the opcode word; wide tells whether the operand takes two code words or one.
int32_t SE_ResolveLibraryOperand(uint32_t pc, bool wide, int32_t value)
{
    // A negative operand is no string number, so it is handed back as it stands, without a lookup.
    if (value < 0)
        return value;
    // A failed lookup leaves the code untouched, so the same instruction looks the name up again
    // the next time it runs.
    int32_t resolved = SE_ResolveLibraryName(SE_GetStringText(value));
    if (resolved < 0)
        return SLOT_UNRESOLVED << 8;
    // The operand starts one word after the opcode. The opcode itself stays, so the instruction
    // keeps its length and no address moves.
    uint16_t* operand = &gStoryBase->code[pc + 1];
    if (wide) {
        operand[0] = 0xffff;
        operand[1] = static_cast<uint16_t>(resolved);
    } else {
        operand[0] = static_cast<uint16_t>(resolved);
    }
    // Table entries at the operand's own words, and earlier ones that read across them, were
    // decoded from the old words. They are replaced in place, so a running interpreter's table
    // pointer stays good.
    SE_RetranslateWords(gStoryBase, pc + 1, wide ? 2 : 1);
    return resolved;
}

// Reads argument k, or 0 when there is none. args must be the very pointer now in gArgArea, so one
// kept from another argument area reads 0 instead of foreign cells. With 3 arguments k may be 0 to
// 2.
int32_t SE_Arg(const int32_t* args, int32_t k)
{
    if (!args || args != gArgArea || k < 0 || k >= gArgEnd - args)
        return 0;
    return args[k];
}

// Makes sure the task's block has at least cellsNeeded cells, counting the used ones. Answers 1
// when it is already big enough, 0 when the need or the present size is at the limit, and
// otherwise what the resize answers. A resize changes cellCount, so a low pointer worked out
// before the call is out of date after it.
int32_t SE_GrowTaskStack(SETask* task, int32_t sp, int32_t cellsNeeded)
{
    // Stored even when nothing grows: the caller's top is a local, and the resize gets only the
    // task to learn the stack depth from.
    task->sp = sp;
    if (cellsNeeded <= task->cellCount)
        return 1;
    // This test also bounds the loop below: since cellsNeeded is at most kMaxTaskCells, the
    // doubling ends before it can overflow.
    if (task->cellCount >= kMaxTaskCells || cellsNeeded > kMaxTaskCells)
        return 0;
    // Doubling keeps resizes rare. From 100 cells with 350 needed the size goes to 200, then 400,
    // and is cut to kMaxTaskCells if that is smaller.
    int32_t size = task->cellCount > 0 ? task->cellCount : kNewTaskCells;
    while (size < cellsNeeded)
        size *= 2;
    return SE_ResizeTaskBlock(task, size < kMaxTaskCells ? size : kMaxTaskCells);
}

namespace {
// Runs the task on the internal form; with a place for them, only answers its handlers there (the
// addresses of its labels, which only the function itself can name).
int32_t run_fast(SETask* task, const void* const** handlers)
{
    // Shared by the call instructions.
    int32_t count = 0;
    // These locals stand ahead of all labels because C++ does not let a goto enter the scope of an
    // initialized variable by jumping past its declaration. Handlers with locals of their own put
    // them in braces for the same reason.
    uint32_t target = 0;
    uint32_t next = 0;
    SEObject* callee = nullptr;

// The handlers of a family, in the order of its kinds: per operator, and per push length where a push
// is a part.
#define LABELS_3(NAME) &&NAME##_1, &&NAME##_2, &&NAME##_3
// The order must be that of kFusedOperators, because the translator adds the operator's index
// there to the family's first kind. EACH is LABELS_3 for families with a push, giving 42
// addresses, or LABEL_1, giving 14.
#define LABELS_14(PREFIX, EACH)                                                                              \
    EACH(PREFIX##_add), EACH(PREFIX##_sub), EACH(PREFIX##_mul), EACH(PREFIX##_or), EACH(PREFIX##_and),       \
        EACH(PREFIX##_xor), EACH(PREFIX##_shl), EACH(PREFIX##_sar), EACH(PREFIX##_lt), EACH(PREFIX##_gt),    \
        EACH(PREFIX##_le), EACH(PREFIX##_ge), EACH(PREFIX##_ne), EACH(PREFIX##_eq)
// The same for kFusedComparisons: 18 addresses with LABELS_3, 6 with LABEL_1.
#define LABELS_6(PREFIX, EACH)                                                                               \
    EACH(PREFIX##_lt), EACH(PREFIX##_gt), EACH(PREFIX##_le), EACH(PREFIX##_ge), EACH(PREFIX##_ne),           \
        EACH(PREFIX##_eq)
#define LABEL_1(NAME) &&NAME

    // One handler per opcode, then one per kind of the internal form; each ends with the dispatch of
    // the next entry, so that every handler has a jump of its own to the next one.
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
        LABELS_3(fk_push),
        &&fk_ldc,
        &&fk_stc,
        &&fk_stc_drop,
        &&fk_jmp,
        &&fk_jz,
        &&fk_jnz,
        LABELS_3(fk_bump),
        &&fk_bump_jmp,
        &&fk_add_stc_drop,
        &&fk_ldc_ldc_aget,
        &&fk_ldc_ldc_aset_drop,
        &&fk_ldc_aget,
        LABELS_3(fk_k_div),
        LABELS_3(fk_k_mod),
        LABELS_14(fk_k, LABELS_3),
        LABELS_14(fk_ldc_k, LABELS_3),
        LABELS_14(fk_ldc_ldc, LABEL_1),
        LABELS_6(fk_ldc_k_jz, LABELS_3),
        LABELS_6(fk_ldc_k_jnz, LABELS_3),
        LABELS_6(fk_ldc_ldc_jz, LABEL_1),
        LABELS_6(fk_ldc_ldc_jnz, LABEL_1),
    };
#undef LABELS_3
#undef LABELS_14
#undef LABELS_6
#undef LABEL_1
    // This catches a missing or surplus label but not two that changed places; the order has to be
    // kept by hand, in step with the opcodes and FastKind.
    static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == FK_KIND_COUNT, "a handler for every kind");
    // Answered before the task or the story is touched, so the task may be null here. The table is
    // static, so the pointer stays good after the return.
    if (handlers) {
        *handlers = kHandlers;
        return 1;
    }
    StoryBase* base = gStoryBase;
    // Made only after the early return above, so fetching the handlers does not count as a run.
    // Its destructor closes the run at whichever return is taken.
    TaskRun running(task);
    const uint32_t generation = base->generation;
    const int32_t taskId = task->id;
    uint16_t* const code = base->code;
    const uint32_t codeLength = base->codeLength;
    // Fetched once. SE_RetranslateWords changes entries in place and may be called during a run,
    // but SE_TranslateCode and SE_FreeFastCode free this table, so neither may happen while a run
    // still uses it.
    const SEInsn* const table = base->fastCode;
    const SEInsn* in = nullptr;
    int32_t* const globals = base->globals;
    // Cells lie from low up to, but not including, end. With cellCount 8 and sp -3, low is end - 8
    // and top is end - 3: three cells are used, top[0] to top[2], and five are free.
    int32_t* end = task->blockEnd;
    int32_t* low = end - task->cellCount;
    int32_t* top = end + task->sp;
    auto pc = static_cast<uint32_t>(task->pc);
    SEObject* self = task->self;
    // The kind or opcode being run. Several opcodes share one handler, and this value tells them
    // apart.
    uint32_t op = 0;

// Brings the task up to date with the locals. The stack depth is saved as a distance from end, so
// 3 used cells give sp -3 wherever the block lies.
#define SAVE_REGISTERS()                                                                                     \
    (task->pc = static_cast<int32_t>(pc), task->sp = static_cast<int32_t>(top - end), task->self = self)
// Faults unless n cells are used, before the handler reads them.
#define NEED(n)                                                                                              \
    do {                                                                                                     \
        if (end - top < (n))                                                                                 \
            goto fault;                                                                                      \
    } while (0)
// Faults unless n cells are free, before the handler pushes them.
#define ROOM(n)                                                                                              \
    do {                                                                                                     \
        if (top - low < (n))                                                                                 \
            goto fault;                                                                                      \
    } while (0)
// Charges one jump to the budget. A budget of 1 still pays for a jump and becomes 0; the next one
// would make it -1, so it is put back to 0 and the run faults.
#define TRANSFER()                                                                                           \
    do {                                                                                                     \
        if (--gScriptTransferBudget < 0) {                                                                   \
            gScriptTransferBudget = 0;                                                                       \
            goto fault;                                                                                      \
        }                                                                                                    \
    } while (0)
// The entry at pc, which lies inside the table.
#define ENTER()                                                                                              \
    do {                                                                                                     \
        in = table + pc;                                                                                     \
        op = in->kind;                                                                                       \
        goto * in->handler;                                                                                  \
    } while (0)
// After pc was set from a value: past the code's end lies no entry.
#define DISPATCH()                                                                                           \
    do {                                                                                                     \
        if (pc > codeLength)                                                                                 \
            goto fault;                                                                                      \
        ENTER();                                                                                             \
    } while (0)
// Here words counts the operand words only; the opcode word is added. No bound test is needed: the
// operands of a decoded instruction fit inside the code, so pc becomes codeLength at most, where
// the fault entry stands.
#define NEXT(words)                                                                                          \
    do {                                                                                                     \
        pc += 1 + (words);                                                                                   \
        ENTER();                                                                                             \
    } while (0)
// Past a decoded or fused entry of the given code words.
#define STEP(words)                                                                                          \
    do {                                                                                                     \
        pc += (words);                                                                                       \
        ENTER();                                                                                             \
    } while (0)
// A condition of a fused entry failed: the first of its parts runs on its own.
#define UNFUSE()                                                                                             \
    do {                                                                                                     \
        op = code[pc];                                                                                       \
        goto* kHandlers[op];                                                                                 \
    } while (0)
// Operand words of the instruction at pc.
#define W(i) static_cast<int32_t>(static_cast<int16_t>(code[pc + 1 + (i)]))
#define D(i) SE_Operand32(code[pc + 1 + (i)], code[pc + 2 + (i)])
// The right operand is on top and the left one below it: with 3 on top of 10, sub leaves 7 in the
// place of the 10.
#define BINARY(LABEL, OP)                                                                                    \
    LABEL : {                                                                                                \
        NEED(2);                                                                                             \
        int32_t b = top[0];                                                                                  \
        ++top;                                                                                               \
        *top = SE_BinaryOp(OP, *top, b);                                                                     \
        NEXT(0);                                                                                             \
    }
// The used cells and the free ones below the top.
#define USED() static_cast<uint32_t>(end - top)
// Signed, unlike USED, whose unsigned value lets CELL_OK turn down too small and too large indices
// with one comparison.
#define FREE() (top - low)
// ldc w may read cell w - 1 of `used` cells.
#define CELL_OK(w, used) (static_cast<uint32_t>((w)-1) < (used))
// The cell ldc b reads after one push of `first`, for a b checked against used + 1 cells.
#define SECOND(b, first) ((b) == 1 ? (first) : top[(b)-2])
// The jump of a fused entry. The budget is tested before anything changes, so with none left the
// parts run one by one and the fault comes at the jump itself. The target was found inside the
// code at translation, so pc needs no test.
#define TAKE_JUMP(to)                                                                                        \
    do {                                                                                                     \
        if (gScriptTransferBudget <= 0)                                                                      \
            UNFUSE();                                                                                        \
        --gScriptTransferBudget;                                                                             \
        pc = static_cast<uint32_t>(to);                                                                      \
        ENTER();                                                                                             \
    } while (0)
// A handler per push length P of 1, 2 and 3 words.
#define FOR_PUSHES(MACRO, NAME, OP)                                                                          \
    MACRO(NAME##_1, OP, 1)                                                                                   \
    MACRO(NAME##_2, OP, 2)                                                                                   \
    MACRO(NAME##_3, OP, 3)
// push a; op. The result replaces the top cell, yet a free cell is still required, because the
// push alone would fault on a full stack. On an empty stack the push succeeds alone and the
// operator is the one that fails.
#define FUSED_K(NAME, OP, P)                                                                                 \
    NAME:                                                                                                    \
    if (end - top < 1 || FREE() < 1)                                                                         \
        UNFUSE();                                                                                            \
    *top = SE_BinaryOp(OP, *top, in->a);                                                                     \
    STEP(P + 1);
#define FUSED_K_ALL(NAME, OP) FOR_PUSHES(FUSED_K, fk_k_##NAME, OP)
// ldc a; push b; op. Two free cells are required because both values would be on the stack at
// once, though just one stays. After top moves down, the wanted cell is top[a] instead of top[a -
// 1], so a = 1 reads the old top.
#define FUSED_LDC_K(NAME, OP, P)                                                                             \
    NAME:                                                                                                    \
    if (!CELL_OK(in->a, USED()) || FREE() < 2)                                                               \
        UNFUSE();                                                                                            \
    --top;                                                                                                   \
    *top = SE_BinaryOp(OP, top[in->a], in->b);                                                               \
    STEP(P + 3);
#define FUSED_LDC_K_ALL(NAME, OP) FOR_PUSHES(FUSED_LDC_K, fk_ldc_k_##NAME, OP)
// The first ldc shifts every cell by one for the second, hence the check of b against one cell
// more. For ldc 2; ldc 3 both reads hit top[1], the same variable; for b = 1 the second read is
// the value just loaded.
#define FUSED_LDC_LDC(NAME, OP)                                                                              \
    fk_ldc_ldc_##NAME:                                                                                       \
    {                                                                                                        \
        if (!CELL_OK(in->a, USED()) || !CELL_OK(in->b, USED() + 1) || FREE() < 2)                            \
            UNFUSE();                                                                                        \
        int32_t first = top[in->a - 1];                                                                      \
        int32_t second = SECOND(in->b, first);                                                               \
        *--top = SE_BinaryOp(OP, first, second);                                                             \
        STEP(5);                                                                                             \
    }
// The four parts leave the stack as they found it, so nothing is written. For ldc x; push 10; lt;
// jz with x = 12, lt gives 0; TAKEN is false for jz, so both sides of the comparison are false and
// the jump is taken. Untaken jumps cost no budget and step over 2 + P + 1 + 3 words.
#define FUSED_LDC_K_BRANCH(NAME, OP, TAKEN, P)                                                               \
    NAME : {                                                                                                 \
        if (!CELL_OK(in->a, USED()) || FREE() < 2)                                                           \
            UNFUSE();                                                                                        \
        if ((SE_BinaryOp(OP, top[in->a - 1], in->b) != 0) == (TAKEN))                                        \
            TAKE_JUMP(in->c);                                                                                \
        STEP(P + 6);                                                                                         \
    }
#define FUSED_LDC_K_BRANCHES(NAME, OP, TAKEN)                                                                \
    FUSED_LDC_K_BRANCH(NAME##_1, OP, TAKEN, 1)                                                               \
    FUSED_LDC_K_BRANCH(NAME##_2, OP, TAKEN, 2)                                                               \
    FUSED_LDC_K_BRANCH(NAME##_3, OP, TAKEN, 3)
// As above with a second cell in place of the push; the parts cover 2 + 2 + 1 + 3 = 8 words.
#define FUSED_LDC_LDC_BRANCH(NAME, OP, TAKEN)                                                                \
    NAME : {                                                                                                 \
        if (!CELL_OK(in->a, USED()) || !CELL_OK(in->b, USED() + 1) || FREE() < 2)                            \
            UNFUSE();                                                                                        \
        int32_t first = top[in->a - 1];                                                                      \
        if ((SE_BinaryOp(OP, first, SECOND(in->b, first)) != 0) == (TAKEN))                                  \
            TAKE_JUMP(in->c);                                                                                \
        STEP(8);                                                                                             \
    }
// Pairs each name with its opcode. The names must match those in LABELS_14, since pasting them
// makes the labels the table refers to.
#define FUSED_14(MACRO)                                                                                      \
    MACRO(add, OP_ADD)                                                                                       \
    MACRO(sub, OP_SUB)                                                                                       \
    MACRO(mul, OP_MUL)                                                                                       \
    MACRO(or, OP_OR)                                                                                         \
    MACRO(and, OP_AND)                                                                                       \
    MACRO(xor, OP_XOR)                                                                                       \
    MACRO(shl, OP_SHL)                                                                                       \
    MACRO(sar, OP_SAR)                                                                                       \
    MACRO(lt, OP_LT)                                                                                         \
    MACRO(gt, OP_GT)                                                                                         \
    MACRO(le, OP_LE)                                                                                         \
    MACRO(ge, OP_GE)                                                                                         \
    MACRO(ne, OP_NE)                                                                                         \
    MACRO(eq, OP_EQ)
// TAKEN is passed through unchanged: false for the jz families, true for the jnz ones.
#define BRANCHES_6(MACRO, PREFIX, TAKEN)                                                                     \
    MACRO(PREFIX##_lt, OP_LT, TAKEN)                                                                         \
    MACRO(PREFIX##_gt, OP_GT, TAKEN)                                                                         \
    MACRO(PREFIX##_le, OP_LE, TAKEN)                                                                         \
    MACRO(PREFIX##_ge, OP_GE, TAKEN)                                                                         \
    MACRO(PREFIX##_ne, OP_NE, TAKEN)                                                                         \
    MACRO(PREFIX##_eq, OP_EQ, TAKEN)
// OP is unused and exists only because FOR_PUSHES hands every macro three arguments. As this is
// one instruction alone, lack of room is its own fault and there is nothing to unfuse.
#define PUSH(NAME, OP, P)                                                                                    \
    NAME:                                                                                                    \
    ROOM(1);                                                                                                 \
    *--top = in->a;                                                                                          \
    STEP(P);
// ldc a; push b; add; stc c; drop: the cell stc writes lies c - 2 cells above the top, or is the pushed
// sum itself, which the drop takes away again.
#define BUMP_CHECKS() (!CELL_OK(in->a, USED()) || !CELL_OK(in->c, USED() + 1) || FREE() < 2)
// The sum is made unsigned so that overflow wraps: 2147483647 plus 1 gives -2147483648. For ldc 2;
// push 1; add; stc 3; drop, a is 2 and c is 3, so top[1] is read and written and a variable grows
// by 1 in place. With c = 1 nothing remains to store.
#define BUMP_STORE()                                                                                         \
    do {                                                                                                     \
        int32_t sum                                                                                          \
            = static_cast<int32_t>(static_cast<uint32_t>(top[in->a - 1]) + static_cast<uint32_t>(in->b));    \
        if (in->c >= 2)                                                                                      \
            top[in->c - 2] = sum;                                                                            \
    } while (0)
// The parts cover 2 + P + 1 + 2 + 1 words. Top does not move, because everything pushed is dropped
// again.
#define BUMP(NAME, OP, P)                                                                                    \
    NAME:                                                                                                    \
    if (BUMP_CHECKS())                                                                                       \
        UNFUSE();                                                                                            \
    BUMP_STORE();                                                                                            \
    STEP(P + 6);
// OP is a function here, not an opcode. The translator makes this kind only for a constant other
// than 0, so the divisor is not tested again.
#define K_DIVIDE(NAME, OP, P)                                                                                \
    NAME:                                                                                                    \
    if (end - top < 1 || FREE() < 1)                                                                         \
        UNFUSE();                                                                                            \
    *top = OP(*top, in->a);                                                                                  \
    STEP(P + 1);

    // The task's saved state is checked once here, and the handlers build on it. A positive sp
    // would make USED wrap to a huge number, and CELL_OK would then accept cells outside the
    // block.
    if (task->cellCount <= 0 || task->sp > 0 || task->sp < -task->cellCount)
        goto fault;
    // The saved pc may be anything. A negative one became a very large unsigned number above, so
    // the bound test catches it too.
    DISPATCH();

    FOR_PUSHES(PUSH, fk_push, 0)
fk_ldc:
    // An index of 0 or less fails too: a - 1 becomes a huge unsigned number. With 3 used cells, 1
    // to 3 pass.
    if (!CELL_OK(in->a, USED()))
        goto fault;
    ROOM(1);
    // Top moves first, so the source is top[a]; a is at least 1 and the new, still unset cell is
    // never read.
    --top;
    *top = top[in->a];
    STEP(2);
fk_stc:
    // Passing this check also proves that the stack is not empty, so top[0] can be read without a
    // NEED.
    if (!CELL_OK(in->a, USED()))
        goto fault;
    // The value stays on the stack; with a = 1 it is stored onto itself.
    top[in->a - 1] = top[0];
    STEP(2);
fk_stc_drop:
    // Testing stc is enough: if it succeeds there is a cell for the drop.
    if (!CELL_OK(in->a, USED()))
        UNFUSE();
    top[in->a - 1] = top[0];
    // Dropped after the store, since a counts from the top as it was before.
    ++top;
    STEP(3);
fk_jmp:
    // Charged before pc changes, so a fault for want of budget carries the address of the jump.
    TRANSFER();
    pc = static_cast<uint32_t>(in->a);
    ENTER();
fk_jz:
    NEED(1);
    // The condition is popped whether or not the jump is taken; only a taken jump is charged.
    if (*top++ == 0) {
        TRANSFER();
        pc = static_cast<uint32_t>(in->a);
        ENTER();
    }
    STEP(3);
fk_jnz:
    NEED(1);
    if (*top++ != 0) {
        TRANSFER();
        pc = static_cast<uint32_t>(in->a);
        ENTER();
    }
    STEP(3);
    FOR_PUSHES(BUMP, fk_bump, 0)
fk_bump_jmp:
    // The budget is tested together with the stack, before the store. If the entry were unfused
    // after the store, the parts would add a second time. One kind serves all push lengths,
    // because pc comes from d and no word count is needed.
    if (BUMP_CHECKS() || gScriptTransferBudget <= 0)
        UNFUSE();
    BUMP_STORE();
    --gScriptTransferBudget;
    pc = static_cast<uint32_t>(in->d);
    ENTER();
fk_add_stc_drop:
    // The add needs two cells and leaves one fewer, so the index of stc is checked against the
    // smaller stack. The parts use no free cell, so none is asked for.
    if (USED() < 2 || !CELL_OK(in->a, USED() - 1))
        UNFUSE();
    // With 3 on top of 4 and x below, and a = 2: the sum 7 replaces the 4, top moves to it, top[1]
    // (x) becomes 7, and the drop leaves that cell on top.
    top[1] = static_cast<int32_t>(static_cast<uint32_t>(top[1]) + static_cast<uint32_t>(top[0]));
    ++top;
    top[in->a - 1] = top[0];
    ++top;
    STEP(4);
fk_ldc_ldc_aget : {
    uint32_t used = USED();
    if (!CELL_OK(in->a, used) || !CELL_OK(in->b, used + 1) || FREE() < 2)
        UNFUSE();
    // The index is loaded first and the array second, so aget finds the array on top of its index.
    int32_t index = top[in->a - 1];
    const SEArray* array = SE_FindArray(SECOND(in->b, index));
    // A missing array or bad index sends the entry back to its first ldc with the stack unchanged.
    // The following entry then meets the same failure and unfuses too, until aget's own handler
    // deals with it at its own address.
    if (!array || !SE_ArrayHasIndex(array, index))
        UNFUSE();
    *--top = SE_ArrayCell(array, index);
    STEP(5);
}
fk_ldc_ldc_aset_drop : {
    uint32_t used = USED();
    if (!CELL_OK(in->a, used) || !CELL_OK(in->b, used + 1) || FREE() < 2)
        UNFUSE();
    // The value to store is already on top, and the check of a has proved that this cell exists.
    // Index and array would be pushed above it.
    int32_t index = top[in->a - 1];
    SEArray* array = SE_FindArray(SECOND(in->b, index));
    if (!array || !SE_ArrayHasIndex(array, index))
        UNFUSE();
    // Index and array were never really pushed, so taking the value off is all that is left of the
    // drop.
    SE_ArraySetCell(array, index, *top++);
    STEP(6);
}
fk_ldc_aget : {
    // The index is the top cell, present because the check of a passed. The free cell is for the
    // array that ldc would push; the result then overwrites the index.
    if (!CELL_OK(in->a, USED()) || FREE() < 1)
        UNFUSE();
    const SEArray* array = SE_FindArray(top[in->a - 1]);
    if (!array || !SE_ArrayHasIndex(array, *top))
        UNFUSE();
    *top = SE_ArrayCell(array, *top);
    STEP(3);
}
    // These lines give a body to each fused label in the table not written out above. The last
    // argument of the branch families must fit their name: false for jz, true for jnz.
    FOR_PUSHES(K_DIVIDE, fk_k_div, SE_Divide)
    FOR_PUSHES(K_DIVIDE, fk_k_mod, SE_Remainder)
    FUSED_14(FUSED_K_ALL)
    FUSED_14(FUSED_LDC_K_ALL)
    FUSED_14(FUSED_LDC_LDC)
    BRANCHES_6(FUSED_LDC_K_BRANCHES, fk_ldc_k_jz, false)
    BRANCHES_6(FUSED_LDC_K_BRANCHES, fk_ldc_k_jnz, true)
    BRANCHES_6(FUSED_LDC_LDC_BRANCH, fk_ldc_ldc_jz, false)
    BRANCHES_6(FUSED_LDC_LDC_BRANCH, fk_ldc_ldc_jnz, true)

#include "script/opcode_handlers.inc"

#undef SAVE_REGISTERS
#undef NEED
#undef ROOM
#undef TRANSFER
#undef ENTER
#undef DISPATCH
#undef NEXT
#undef STEP
#undef UNFUSE
#undef W
#undef D
#undef BINARY
#undef USED
#undef FREE
#undef CELL_OK
#undef SECOND
#undef TAKE_JUMP
#undef FOR_PUSHES
#undef FUSED_K
#undef FUSED_K_ALL
#undef FUSED_LDC_K
#undef FUSED_LDC_K_ALL
#undef FUSED_LDC_LDC
#undef FUSED_LDC_K_BRANCH
#undef FUSED_LDC_K_BRANCHES
#undef FUSED_LDC_LDC_BRANCH
#undef FUSED_14
#undef BRANCHES_6
#undef PUSH
#undef BUMP_CHECKS
#undef BUMP_STORE
#undef BUMP
#undef K_DIVIDE
}
} // namespace

// The translator calls this for every entry it makes, which is cheap because run_fast returns at
// once. The addresses hold for the whole life of the program.
const void* const* SE_FastHandlers()
{
    const void* const* handlers = nullptr;
    run_fast(nullptr, &handlers);
    return handlers;
}

// Runs the task from the pc and sp stored in it. Without a story or a task, or with a dying task,
// it answers 1 and runs nothing.
int32_t SE_RunTask(SETask* task)
{
    StoryBase* base = gStoryBase;
    if (!base || !task || task->dying)
        return 1;
    // run_fast indexes the table without a null test, so it must not be reached when translation
    // ran out of memory. Both forms use the addresses of the original code, so the stored pc means
    // the same in either.
    if (gScriptReferenceForm || !base->fastCode)
        return SE_RunTaskReference(task);
    return run_fast(task, nullptr);
}

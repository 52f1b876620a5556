#include "script/interpreter.h"

#include <cstring>

#include "script/call_by_name.h"
#include "script/opcodes.h"
#include "script/program.h"
#include "script/script_objects.h"
#include "script/script_values.h"
#include "script/story_base.h"
#include "script/tasks.h"

// The machine keeps its registers in locals while it runs: the program counter, a pointer to the top
// cell and the current object. Code comes from a file, so every fetch, every stack access and every
// index is checked; a stack or code fault is a script error that kills the task, a bad variable index a
// script error that reads 0 or writes nothing.

int64_t gScriptTransferBudget = INT64_MAX;
int32_t gNestedRuns = 0;

namespace {
// The argument area of the library call being dispatched and the end of its caller's block.
const int32_t* gArgArea = nullptr;
const int32_t* gArgEnd = nullptr;

constexpr uint32_t kLongestInstruction = 5; // an opcode word and up to four operand words

// Keeps the task's record and cells alive while its run is on the C stack, and names it as the
// running task for error reports until the run ends.
struct TaskRun {
    SETask* task;
    SETask* previous;
    explicit TaskRun(SETask* t)
        : task(t)
        , previous(gCurrentTask)
    {
        ++task->activeFrames;
        ++gNestedRuns;
        gCurrentTask = task;
    }
    ~TaskRun()
    {
        gCurrentTask = previous;
        --gNestedRuns;
        SE_LeaveTaskFrame(task);
    }
    TaskRun(const TaskRun&) = delete;
    TaskRun& operator=(const TaskRun&) = delete;
};

bool is_self_or_ancestor(const SEObject* object, const SEObject* self)
{
    for (const SEObject* o = self; o; o = o->parent)
        if (o == object)
            return true;
    return false;
}

// The script error of a failing instruction; the report names its address.
void report_at(SETask* task, uint32_t pc)
{
    task->pc = static_cast<int32_t>(pc);
    SE_ReportScriptError();
}

// The slot and index of a library call's operand, resolving a name (and rewriting the operand so
// that the search happens once). A name that no table holds gives SLOT_UNRESOLVED.
int32_t resolve_library_operand(uint16_t* operand, bool wide, int32_t value)
{
    if (value < 0)
        return value;
    int32_t resolved = SE_ResolveLibraryName(SE_GetStringText(value));
    if (resolved < 0)
        return SLOT_UNRESOLVED << 8;
    if (wide) {
        operand[0] = 0xffff;
        operand[1] = static_cast<uint16_t>(resolved);
    } else {
        operand[0] = static_cast<uint16_t>(resolved);
    }
    return resolved;
}
} // namespace

int32_t SE_Arg(const int32_t* args, int32_t k)
{
    if (!args || args != gArgArea || k < 0 || k >= gArgEnd - args)
        return 0;
    return args[k];
}

int32_t SE_GrowTaskStack(SETask* task, int32_t sp, int32_t cellsNeeded)
{
    task->sp = sp;
    if (cellsNeeded <= task->cellCount)
        return 1;
    if (task->cellCount >= kMaxTaskCells || cellsNeeded > kMaxTaskCells)
        return 0;
    int32_t size = task->cellCount > 0 ? task->cellCount : kNewTaskCells;
    while (size < cellsNeeded)
        size *= 2;
    return SE_ResizeTaskBlock(task, size < kMaxTaskCells ? size : kMaxTaskCells);
}

int32_t SE_RunTask(SETask* task)
{
    StoryBase* base = gStoryBase;
    if (!base || !task || task->dying)
        return 1;
    TaskRun run(task);
    const uint32_t generation = base->generation;
    const int32_t taskId = task->id;
    uint16_t* const code = base->code;
    const uint32_t codeLength = base->codeLength;
    // Below this address every instruction's operand words lie inside the code.
    const uint32_t fastLimit = codeLength > kLongestInstruction ? codeLength - kLongestInstruction : 0;
    int32_t* const globals = base->globals;
    int32_t* end = task->blockEnd;
    int32_t* low = end - task->cellCount;
    int32_t* top = end + task->sp;
    auto pc = static_cast<uint32_t>(task->pc);
    SEObject* self = task->self;
    uint32_t op = 0;

    // Shared by the call instructions.
    int32_t count = 0;
    uint32_t target = 0;
    uint32_t next = 0;
    SEObject* callee = nullptr;

    // One handler per opcode; each ends with the fetch of the next instruction, so that every
    // handler has a jump of its own to the next one.
    static const void* const kHandlers[kOpcodeCount] = {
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

#define SAVE_REGISTERS()                                                                                     \
    (task->pc = static_cast<int32_t>(pc), task->sp = static_cast<int32_t>(top - end), task->self = self)
#define NEED(n)                                                                                              \
    do {                                                                                                     \
        if (end - top < (n))                                                                                 \
            goto fault;                                                                                      \
    } while (0)
#define ROOM(n)                                                                                              \
    do {                                                                                                     \
        if (top - low < (n))                                                                                 \
            goto fault;                                                                                      \
    } while (0)
#define TRANSFER()                                                                                           \
    do {                                                                                                     \
        if (--gScriptTransferBudget < 0) {                                                                   \
            gScriptTransferBudget = 0;                                                                       \
            goto fault;                                                                                      \
        }                                                                                                    \
    } while (0)
#define DISPATCH()                                                                                           \
    do {                                                                                                     \
        if (pc >= fastLimit)                                                                                 \
            goto careful_fetch;                                                                              \
        op = code[pc];                                                                                       \
        if (op >= kOpcodeCount)                                                                              \
            goto fault;                                                                                      \
        goto* kHandlers[op];                                                                                 \
    } while (0)
#define NEXT(words)                                                                                          \
    do {                                                                                                     \
        pc += 1 + (words);                                                                                   \
        DISPATCH();                                                                                          \
    } while (0)
// Operand words of the instruction at pc.
#define W(i) static_cast<int32_t>(static_cast<int16_t>(code[pc + 1 + (i)]))
#define D(i) SE_Operand32(code[pc + 1 + (i)], code[pc + 2 + (i)])
#define BINARY(LABEL, OP)                                                                                    \
    LABEL : {                                                                                                \
        NEED(2);                                                                                             \
        int32_t b = top[0];                                                                                  \
        ++top;                                                                                               \
        *top = SE_BinaryOp(OP, *top, b);                                                                     \
        NEXT(0);                                                                                             \
    }

    if (task->cellCount <= 0 || task->sp > 0 || task->sp < -task->cellCount)
        goto fault;
    DISPATCH();

careful_fetch:
    // Near the end of the code: the opcode and its operand words must all lie inside it.
    if (pc >= codeLength)
        goto fault;
    op = code[pc];
    if (!SE_IsValidOpcode(op) || SE_OperandWords(op) > codeLength - pc - 1)
        goto fault;
    goto* kHandlers[op];

op_lit_w:
    ROOM(1);
    *--top = W(0);
    NEXT(1);
op_lit_d:
    ROOM(1);
    *--top = D(0);
    NEXT(2);
op_const:
    ROOM(1);
    *--top = static_cast<int32_t>(op - OP_K0);
    NEXT(0);
op_m1:
    ROOM(1);
    *--top = -1;
    NEXT(0);
op_self:
    ROOM(1);
    *--top = self ? self->id : -1;
    NEXT(0);
op_ldg : {
    ROOM(1);
    int32_t w = W(0);
    int32_t v = 0;
    if (w >= 0 && w < kGlobalCells)
        v = globals[w];
    else
        report_at(task, pc);
    *--top = v;
    NEXT(1);
}
op_stg : {
    NEED(1);
    int32_t w = W(0);
    if (w >= 0 && w < kGlobalCells)
        globals[w] = *top;
    else
        report_at(task, pc);
    NEXT(1);
}
op_ldc : {
    int32_t w = W(0);
    // w counts from 1 and must name a used cell.
    if (static_cast<uint32_t>(w - 1) >= static_cast<uint32_t>(end - top))
        goto fault;
    ROOM(1);
    int32_t v = top[w - 1];
    *--top = v;
    NEXT(1);
}
op_stc : {
    int32_t w = W(0);
    if (static_cast<uint32_t>(w - 1) >= static_cast<uint32_t>(end - top))
        goto fault;
    top[w - 1] = top[0];
    NEXT(1);
}
op_ldo : {
    ROOM(1);
    int32_t w = W(0);
    int32_t v = 0;
    if (self) {
        if (w >= 0 && w < self->variableCount && self->cells)
            v = self->cells[w];
        else
            report_at(task, pc);
    }
    *--top = v;
    NEXT(1);
}
op_sto : {
    NEED(1);
    int32_t w = W(0);
    if (self) {
        if (w >= 0 && w < self->variableCount && self->cells)
            self->cells[w] = *top;
        else
            report_at(task, pc);
    }
    NEXT(1);
}
op_dup:
    NEED(1);
    ROOM(1);
    --top;
    top[0] = top[1];
    NEXT(0);
op_drop:
    NEED(1);
    ++top;
    NEXT(0);
op_adj : {
    int32_t w = W(0);
    if (w > 0) {
        NEED(w);
        top += w;
    } else if (w < 0) {
        ROOM(-w);
        top += w;
        std::memset(top, 0, static_cast<size_t>(-w) * sizeof(int32_t));
    }
    NEXT(1);
}
op_reserve : {
    int32_t w = W(0);
    if (w >= -2 && top - low < w + 2) {
        auto used = static_cast<int32_t>(end - top);
        if (!SE_GrowTaskStack(task, -used, used + w + 2))
            goto fault;
        end = task->blockEnd;
        low = end - task->cellCount;
        top = end - used;
    }
    NEXT(1);
}
op_aget : {
    NEED(2);
    int32_t array = top[0];
    ++top;
    task->pc = static_cast<int32_t>(pc);
    *top = SE_ArrayRead(array, *top);
    NEXT(0);
}
op_aset : {
    NEED(3);
    int32_t array = top[0];
    int32_t index = top[1];
    top += 2;
    task->pc = static_cast<int32_t>(pc);
    *top = SE_ArrayWrite(array, index, *top);
    NEXT(0);
}
op_mkarr : {
    NEED(1);
    int32_t n = *top;
    if (n < 0 || n > end - top - 1)
        goto fault;
    task->pc = static_cast<int32_t>(pc);
    int32_t id = op == OP_MKARR ? SE_MakeArrayFromCells(n, top + 1) : SE_MakeTableFromCells(n, top + 1);
    top += n;
    *top = id;
    NEXT(0);
}
op_jmp:
    TRANSFER();
    pc = static_cast<uint32_t>(D(0));
    DISPATCH();
op_jnz:
    NEED(1);
    if (*top++ != 0) {
        TRANSFER();
        pc = static_cast<uint32_t>(D(0));
        DISPATCH();
    }
    NEXT(2);
op_jz:
    NEED(1);
    if (*top++ == 0) {
        TRANSFER();
        pc = static_cast<uint32_t>(D(0));
        DISPATCH();
    }
    NEXT(2);
    BINARY(op_add, OP_ADD)
    BINARY(op_sub, OP_SUB)
    BINARY(op_mul, OP_MUL)
    BINARY(op_or, OP_OR)
    BINARY(op_and, OP_AND)
    BINARY(op_xor, OP_XOR)
    BINARY(op_lor, OP_LOR)
    BINARY(op_land, OP_LAND)
    BINARY(op_shl, OP_SHL)
    BINARY(op_sar, OP_SAR)
    BINARY(op_lt, OP_LT)
    BINARY(op_gt, OP_GT)
    BINARY(op_le, OP_LE)
    BINARY(op_ge, OP_GE)
    BINARY(op_ne, OP_NE)
    BINARY(op_eq, OP_EQ)
op_div : {
    NEED(2);
    int32_t b = top[0];
    if (b == 0)
        goto fault;
    ++top;
    *top = SE_Divide(*top, b);
    NEXT(0);
}
op_mod : {
    NEED(2);
    int32_t b = top[0];
    if (b == 0)
        goto fault;
    ++top;
    *top = SE_Remainder(*top, b);
    NEXT(0);
}
op_neg:
    NEED(1);
    *top = static_cast<int32_t>(0u - static_cast<uint32_t>(*top));
    NEXT(0);
op_not:
    NEED(1);
    *top = *top == 0;
    NEXT(0);
op_cpl:
    NEED(1);
    *top = ~*top;
    NEXT(0);
op_new:
    NEED(1);
    *top = SE_NewObject(*top);
    NEXT(0);
op_del : {
    NEED(1);
    int32_t id = *top;
    *top = 0;
    pc += 1;
    SAVE_REGISTERS();
    SE_DeleteObject(id);
    if (task->dying)
        return 1; // it deleted its own current object
    if (base->generation != generation)
        return 0;
    DISPATCH();
}
op_calla:
    NEED(1);
    count = top[0] & 0xffff;
    NEED(count + 1);
    target = static_cast<uint32_t>(D(0));
    next = pc + 1 + (op == OP_CALLA ? 3 : 4);
    goto enter_global;
op_callg : {
    NEED(1);
    count = top[0] & 0xffff;
    NEED(count + 1);
    bool wide = op == OP_CALLG_D;
    int32_t name = wide ? D(0) : W(0);
    next = pc + (wide ? 3 : 2);
    task->pc = static_cast<int32_t>(pc);
    const SEFunctionEntry* function = SE_FindGlobalFunction(SE_GetStringText(name));
    target = function ? static_cast<uint32_t>(function->address) : 0;
    goto enter_global;
}
op_senda:
    NEED(2);
    count = top[1] & 0xffff;
    NEED(count + 2);
    callee = SE_FindObject(top[0]);
    target = callee ? static_cast<uint32_t>(D(0)) : 0;
    next = pc + 1 + (op == OP_SENDA ? 3 : 4);
    goto enter_object;
op_sendn : {
    NEED(2);
    count = top[1] & 0xffff;
    NEED(count + 2);
    bool wide = op == OP_SENDN_D;
    int32_t name = wide ? D(0) : W(0);
    next = pc + (wide ? 3 : 2);
    task->pc = static_cast<int32_t>(pc);
    const char* text = SE_GetStringText(name);
    SEObject* object = SE_FindObject(top[0]);
    const SEFunctionEntry* function = object ? SE_FindObjectFunction(object, text) : nullptr;
    target = function ? static_cast<uint32_t>(function->address) : 0;
    // Calling up into one's own ancestors keeps the derived object current.
    callee = is_self_or_ancestor(object, self) ? self : object;
    goto enter_object;
}
enter_global:
    if (target == 0) {
        report_at(task, pc);
        top += count;
        *top = 0;
        pc = next;
        DISPATCH();
    }
    ROOM(2);
    TRANSFER();
    top -= 2;
    top[1] = static_cast<int32_t>(next);
    top[0] = self ? self->id : -1;
    self = nullptr;
    pc = target;
    DISPATCH();
enter_object:
    if (target == 0) {
        report_at(task, pc);
        top += count + 1;
        *top = 0;
        pc = next;
        DISPATCH();
    }
    ROOM(1);
    TRANSFER();
    top[0] = static_cast<int32_t>(next); // the return address takes the object id's cell
    *--top = self ? self->id : -1;
    self = callee;
    pc = target;
    DISPATCH();
op_ret : {
    NEED(4);
    int32_t result = top[0];
    int32_t savedSelf = top[1];
    int32_t returnAddress = top[2];
    int32_t n = top[3] & 0xffff;
    NEED(4 + n);
    if (returnAddress == 0) {
        SAVE_REGISTERS();
        SE_EndTask(task);
        return 1;
    }
    TRANSFER();
    top += 3 + n;
    *top = result;
    pc = static_cast<uint32_t>(returnAddress);
    if (savedSelf == -1) {
        self = nullptr;
    } else if (!(self = SE_FindObject(savedSelf))) {
        // The object died while its function was calling out: the task dies quietly.
        SAVE_REGISTERS();
        SE_KillTask(task);
        return 1;
    }
    DISPATCH();
}
op_libcall : {
    NEED(1);
    int32_t n = top[0] & 0xffff;
    NEED(n + 1);
    bool wide = op == OP_LIBCALL_D;
    int32_t value = wide ? D(0) : W(0);
    task->pc = static_cast<int32_t>(pc);
    int32_t resolved = resolve_library_operand(&code[pc + 1], wide, value);
    int32_t slot = (resolved >> 8) & 0x7f;
    int32_t index = resolved & 0xff;
    task->callArgCount = static_cast<int16_t>(n);
    task->replyFlag = 0;
    task->callArgs = top;
    pc += wide ? 3 : 2;
    SAVE_REGISTERS();
    SEDispatcher dispatcher = slot < kLibrarySlotCount ? base->slots[slot].dispatcher : nullptr;
    int32_t goOn = 1;
    if (!dispatcher) {
        SE_TaskReply(taskId, 0);
        SE_ReportScriptError();
    } else {
        const int32_t* outerArea = gArgArea;
        const int32_t* outerEnd = gArgEnd;
        gArgArea = top;
        gArgEnd = end;
        goOn = dispatcher(SLOT_SE, taskId, index, n, top);
        gArgArea = outerArea;
        gArgEnd = outerEnd;
        if (base->generation != generation || SE_FindTask(taskId) != task)
            return 0;
    }
    if (!task->replyFlag) {
        SE_PutTaskToWait(task);
        return goOn ? 1 : 0;
    }
    top += n;
    *top = task->replyValue;
    if (!goOn) {
        SAVE_REGISTERS();
        return 0;
    }
    DISPATCH();
}
op_fork : {
    ROOM(1);
    *--top = 0;
    pc += 1;
    SAVE_REGISTERS();
    SETask* child = gNestedRuns < kMaxNestedRuns ? SE_AllocTask() : nullptr;
    if (child && child->cellCount != task->cellCount && !SE_ResizeTaskBlock(child, task->cellCount)) {
        SE_KillTask(child);
        child = nullptr;
    }
    if (!child) {
        SE_ReportScriptError();
        *top = -1;
        DISPATCH();
    }
    auto used = static_cast<int32_t>(end - top);
    std::memcpy(child->blockEnd - used, top, static_cast<size_t>(used) * sizeof(int32_t));
    child->sp = -used;
    child->pc = static_cast<int32_t>(pc);
    child->self = self;
    child->blockEnd[child->sp] = 0;
    *top = child->id;
    SE_AddReadyTask(child);
    SE_RunTask(child);
    if (base->generation != generation)
        return 0;
    if (SE_FindTask(taskId) != task)
        return 1;
    DISPATCH();
}
op_end:
    pc += 1;
    SAVE_REGISTERS();
    SE_KillTask(task);
    return 1;

op_invalid:
fault:
    // A stack or code fault, an invalid opcode, a division by zero or an exhausted budget.
    SAVE_REGISTERS();
    SE_ReportScriptError();
    SE_KillTask(task);
    return 1;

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

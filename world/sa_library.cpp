/*
 * Turns a numbered script call into a call of a row function and carries the answer back.
 * SA_Dispatch wraps the caller pair and the arguments in an SACall and runs the row of that index,
 * taken from a table built once at startup. The row reads its arguments through the call, then
 * replies at once or leaves the caller parked in the waitSlot and waitHandle of an object. The
 * random draws that other rows use are here as well.
 */
#include "world/sa_library.h"

#include <array>

#include "world/object_base.h"
#include "world/object_removal.h"
#include "world/sa_call.h"

namespace {
constexpr int32_t kDisplacedAnswer = 3;
constexpr int kRandomRetries = 20;

// Functions that do not exist (89, 109, the unused 157) and those whose work is not built yet answer
// 0 with the script error.
void no_function(SACall& call)
{
    call.reply(0);
    SA_ScriptError();
}

std::array<SARow, kSAFunctionCount> build_table()
{
    std::array<SARow, kSAFunctionCount> rows {};
    SA_AddObjectRows(rows.data());
    SA_AddQueryRows(rows.data());
    SA_AddTypeRows(rows.data());
    SA_AddCourseRows(rows.data());
    SA_AddCockpitRows(rows.data());
    SA_AddMotionRows(rows.data());
    SA_AddDockingRows(rows.data());
    SA_AddPlacementRows(rows.data());
    SA_AddWeaponRows(rows.data());
    SA_AddStrengthRows(rows.data());
    SA_AddHangarRows(rows.data());
    SA_AddScreenRows(rows.data());
    SA_AddCombatRows(rows.data());
    // Leaves no null entry, so SA_Dispatch can call a row after checking just the index range.
    for (SARow& row : rows)
        if (!row)
            row = no_function;
    return rows;
}

const std::array<SARow, kSAFunctionCount> kRows = build_table();
} // namespace

void SA_ScriptError()
{
    SE_ReportScriptError();
    SE_GetDebugAddress();
}

int32_t SACall::arg(int32_t k) const
{
    if (k > count) {
        SA_ScriptError();
        return 0;
    }
    return SE_Arg(args, k);
}

SAObject* SACall::object(int32_t k) const
{
    return SA_LookupObject(arg(k));
}

void SACall::reply(int32_t value)
{
    // The first answer counts; a later reply or wait on the same call does nothing.
    if (answered)
        return;
    answered = true;
    SE_ReplyToCaller(slot, handle, value);
}

void SACall::wait(SAObject* object)
{
    if (answered)
        return;
    answered = true;
    if (object->waitSlot)
        SE_ReplyToCaller(object->waitSlot, object->waitHandle, kDisplacedAnswer);
    object->waitSlot = slot;
    object->waitHandle = handle;
}

int32_t SA_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args)
{
    SACall call {callerSlot, callerHandle, count, args};
    if (index < 0 || index >= kSAFunctionCount) {
        no_function(call);
        return 1;
    }
    kRows[static_cast<size_t>(index)](call);
    return 1;
}

int32_t SA_RandomScaled(int32_t n)
{
    return static_cast<int32_t>(static_cast<int64_t>(n) * SYS_Rand() / kRandMax);
}

int32_t SA_RandomBelow(int32_t n)
{
    if (n <= 0)
        return 0;
    if (n <= 32768) {
        // Draws from the largest multiple of n upward are repeated: for n = 1000 the limit is
        // 32000, since 32000..32767 would favour the remainders 0..767. If 20 repeats all fail,
        // the answer is 0.
        const int32_t limit = n * (32768 / n);
        int32_t draw = SYS_Rand();
        for (int k = 0; k < kRandomRetries && draw >= limit; ++k)
            draw = SYS_Rand();
        return draw >= limit ? 0 : draw % n;
    }
    const uint32_t limit = static_cast<uint32_t>(n) * (0x80000000u / static_cast<uint32_t>(n));
    uint32_t draw = static_cast<uint32_t>(SYS_Rand()) << 16;
    for (int k = 0; k < kRandomRetries && draw >= limit; ++k)
        draw = static_cast<uint32_t>(SYS_Rand()) << 16;
    return draw >= limit ? 0 : static_cast<int32_t>(draw % static_cast<uint32_t>(n));
}

#include "world/object_base.h"

#include "script/services.h"
#include "system/services.h"

ObjectBase* gObjectBase = nullptr;

ObjectBase* SA_OpenObjectBase()
{
    auto* base = static_cast<ObjectBase*>(SYS_AllocMem(sizeof(ObjectBase), MEMF_CLEAR));
    if (!base)
        return nullptr;
    SYS_InitList(&base->objects);
    base->ids = SYS_IdTableAlloc();
    if (gStoryBase)
        gStoryBase->slots[SLOT_SA] = {SA_Dispatch, SA_ScriptAnswer, nullptr, kSANames};
    gObjectBase = base;
    return base;
}

void SA_FreeObject(SAObject* object)
{
    if (!object)
        return;
    if (gObjectBase)
        SYS_IdTableRemove(gObjectBase->ids, object->id);
    SYS_Remove(&object->node);
    SYS_FreeMem(object, sizeof(SAObject));
}

void SA_CloseObjectBase()
{
    ObjectBase* base = gObjectBase;
    if (!base)
        return;
    while (ListNode* node = SYS_FirstNode(&base->objects))
        SA_FreeObject(reinterpret_cast<SAObject*>(node));
    SYS_IdTableFree(base->ids);
    SYS_FreeMem(base, sizeof(ObjectBase));
    gObjectBase = nullptr;
}

// First form of the SA_ library: every function answers 0 with a script error.
int32_t SA_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t, int32_t, int32_t*)
{
    return SE_AnswerError(callerSlot, callerHandle);
}

void SA_ScriptAnswer(int32_t handle, int32_t value)
{
    if (!gObjectBase)
        return;
    if (handle == 0) {
        gObjectBase->answerFlag = 1;
        gObjectBase->answerValue = value;
        return;
    }
    if (auto* object = SYS_IdTableFindRecord<SAObject>(gObjectBase->ids, handle)) {
        object->answerValue = value;
        object->answerFlag = 1;
    }
}

/*
 * Creates and tears down the object base and gives access to objects by id and by contents list.
 * Opening it also registers the script library, whose answers come back through SA_ScriptAnswer
 * and are left in a mailbox, a flag with a value, on the base or on an object. Nearly everything
 * here goes through gObjectBase, so the lookups and the answer callback do nothing useful until
 * the base is open.
 */
#include "world/object_base.h"

#include <cstdio>

#include "script/services.h"
#include "world/hooks.h"
#include "world/object_classes.h"
#include "world/object_removal.h"
#include "world/sa_library.h"
#include "world/views.h"

ObjectBase* gObjectBase = nullptr;

namespace {
// Depth-first walk of the dump; each line is formed, indented by its depth, but not printed.
void dump_tree(SAObject* object, int depth)
{
    char line[160];
    std::snprintf(
        line, sizeof(line), "%*s #%d %s\n", depth + 1, "", object->id, object->name ? object->name : "");
    if (ListHead* contents = SA_Contents(object))
        for (ListNode* node = SYS_FirstNode(contents); node; node = SYS_NextNode(node))
            dump_tree(SA_ObjectOf(node), depth + 1);
}
} // namespace

ObjectBase* SA_OpenObjectBase()
{
    auto* base = static_cast<ObjectBase*>(SYS_AllocMem(sizeof(ObjectBase), MEMF_CLEAR));
    if (!base) {
        std::fputs(ExitMessages[3], stdout);
        return nullptr;
    }
    SYS_InitList(&base->objects);
    base->ids = SYS_IdTableAlloc();
    if (!base->ids) {
        SYS_FreeMem(base, sizeof(ObjectBase));
        std::fputs(ExitMessages[3], stdout);
        return nullptr;
    }
    base->viewAngle = 0x4000;
    // Registration happens only if the story base already exists, so that one has to be opened
    // first for scripts to reach the library.
    if (gStoryBase)
        gStoryBase->slots[SLOT_SA] = {SA_Dispatch, SA_ScriptAnswer, nullptr, kSANames};
    gObjectBase = base;
    return base;
}

void SA_CloseObjectBase()
{
    ObjectBase* base = gObjectBase;
    if (!base)
        return;
    // Objects are freed while the base and its id table still exist; the global pointer is cleared
    // last.
    SA_FreeAllObjects();
    SYS_IdTableFree(base->ids);
    SYS_FreeMem(base, sizeof(ObjectBase));
    gObjectBase = nullptr;
}

void SA_ScriptAnswer(int32_t handle, int32_t value)
{
    // Closing the base leaves the library's slot registered, so an answer can still arrive
    // afterwards and is dropped here.
    if (!gObjectBase)
        return;
    if (handle == 0) {
        gObjectBase->answerFlag = 1;
        gObjectBase->answerValue = value;
        return;
    }
    if (SAObject* object = SA_LookupObject(handle)) {
        object->answerFlag = 1;
        object->answerValue = value;
    }
}

SAObject* SA_FindObject(int32_t id)
{
    // Id 0 marks an object that got no id, so it never names one.
    if (!gObjectBase || id == 0)
        return nullptr;
    return SYS_IdTableFindRecord<SAObject>(gObjectBase->ids, id);
}

SAObject* SA_LookupObject(int32_t id)
{
    SAObject* object = SA_FindObject(id);
    if (!object) {
        SE_ReportScriptError();
        SE_GetDebugAddress();
    }
    return object;
}

void SA_DumpObject(SAObject* object)
{
    if (object) {
        dump_tree(object, 0);
        return;
    }
    if (!gObjectBase)
        return;
    for (ListNode* node = SYS_FirstNode(&gObjectBase->objects); node; node = SYS_NextNode(node))
        dump_tree(SA_ObjectOf(node), 0);
}

void SA_SetHitRappelDelay(int32_t delay)
{
    if (gWorldHooks.setHitShakeEnd)
        gWorldHooks.setHitShakeEnd(SYS_ClockAdd(SA_Now(), delay));
}

void SA_SlideCockpitOut()
{
    // With a camera object present nothing changes, neither the slide state nor the HUD.
    if (gObjectBase && gObjectBase->cameraObject)
        return;
    gCockpitSlideState = kCockpitOut;
    gHUDVisible = 0;
    if (gWorldHooks.slideCockpitOut)
        gWorldHooks.slideCockpitOut();
}

int32_t SA_Now()
{
    return gSystemBase ? static_cast<int32_t>(gSystemBase->gameTime) : 0;
}

bool SA_HasContents(const SAObject* object)
{
    switch (object->mainType) {
    case SAC_SECTOR:
    case SAC_STATION:
    case SAC_STATION2:
    case SAC_SHIP:
    case SAC_GATE:
        // The class alone is not enough: without its record the object has no list, and
        // SA_Contents returns null.
        return object->classData != nullptr;
    default:
        return false;
    }
}

ListHead* SA_Contents(SAObject* object)
{
    // Every record with contents opens with its contents list.
    return object && SA_HasContents(object) ? static_cast<ListHead*>(object->classData) : nullptr;
}

/*
 * Makes, fills and deletes the objects that scripts create at run time. A new object borrows the
 * variable and function tables of the object it is made from and owns just its record and its cell
 * block, so freeing it leaves the tables alone. The record is entered in the dynamicObjects table
 * of gStoryBase, and its key is turned into a negative id that leads SE_DeleteObject back to it.
 */
#include "script/script_objects.h"

#include "script/call_by_name.h"
#include "script/program.h"
#include "script/story_base.h"
#include "script/tasks.h"
#include "system/services.h"

namespace {
// SE_FreeMem takes the block's size, so variableCount must not change while the cells exist: 5
// variables give 20 bytes.
uint32_t cell_bytes(const SEObject* object)
{
    return static_cast<uint32_t>(object->variableCount) * 4u;
}

void free_object(SEObject* object)
{
    if (object->cells)
        SE_FreeMem(object->cells, cell_bytes(object));
    SE_FreeMem(object, sizeof(SEObject));
}
} // namespace

void SE_SetInitialValues(SEObject* object)
{
    if (!object->cells)
        return;
    // Each object in the chain fills the cells from its first own variable up; the climb goes on only
    // while the variables came after a parent's, so that a parent read later in the file, whose range
    // this object never counted, writes nothing.
    for (const SEObject* owner = object; owner; owner = owner->parent) {
        // With firstOwnVariable 3 and variableCount 5, table entries 0 and 1 go to cells 3 and 4.
        for (int32_t k = owner->firstOwnVariable; k < owner->variableCount && k < object->variableCount; ++k)
            if (k >= 0 && owner->variableTable)
                object->cells[k] = owner->variableTable[k - owner->firstOwnVariable].initial;
        if (owner->firstOwnVariable <= 0)
            break;
    }
}

int32_t SE_NewObject(int32_t templateId)
{
    StoryBase* base = gStoryBase;
    const SEObject* source = SE_FindObject(templateId);
    if (!base || !source)
        return 0;
    auto* object = static_cast<SEObject*>(SE_AllocMem(sizeof(SEObject), MEMF_CLEAR));
    if (!object)
        return 0;
    object->variableCount = source->variableCount;
    object->functionCount = source->functionCount;
    object->variableTable = source->variableTable;
    object->functionTable = source->functionTable;
    object->parent = source->parent;
    object->parentId = source->parentId;
    object->firstOwnVariable = source->firstOwnVariable;
    object->classId = source->id;
    if (object->variableCount > 0) {
        object->cells = static_cast<int32_t*>(SE_AllocMem(cell_bytes(object), MEMF_CLEAR));
        if (!object->cells) {
            SE_FreeMem(object, sizeof(SEObject));
            return 0;
        }
        SE_SetInitialValues(object);
    }
    int32_t key = SYS_IdTableNewId(base->dynamicObjects, reinterpret_cast<intptr_t>(object));
    if (!key) {
        free_object(object);
        return 0;
    }
    // Key 1 becomes id -2, which leaves -1 free to mean no object; SE_DeleteObject gets the key
    // back with -(id + 1).
    object->id = -key - 1;
    return object->id;
}

int32_t SE_DeleteObject(int32_t id)
{
    StoryBase* base = gStoryBase;
    if (!base || id >= 0)
        return 0;
    auto* object = reinterpret_cast<SEObject*>(SYS_IdTableRemove(base->dynamicObjects, -(id + 1)));
    if (!object)
        return 0;
    if (object->cells)
        SE_FreeMem(object->cells, cell_bytes(object));
    object->cells = nullptr;
    // The record must outlive this call, which still needs the object to find its tasks.
    SE_KillObjectTasks(object);
    SE_FreeMem(object, sizeof(SEObject));
    return 1;
}

void SE_FreeDynamicObjects()
{
    if (gStoryBase)
        SE_DrainIdTable(gStoryBase->dynamicObjects,
            [](intptr_t value) { free_object(reinterpret_cast<SEObject*>(value)); });
}

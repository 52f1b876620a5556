#include "world/object_models.h"

#include "engine3d/services.h"
#include "graphics2d/services.h"
#include "world/object_base.h"

namespace {

// Objects of these classes, and flagged ones, are walked into.
bool has_contents(const SAObject* object)
{
    return object->objectClass == 7 || object->objectClass == 18 || object->objectClass == 1
        || (object->flags & SAF_HAS_CONTENTS);
}

bool takes_body_parameter(const SAObject* object)
{
    const int16_t c = object->objectClass;
    return c == 5 || c == 6 || c == 7 || c == 10;
}

void set_body_extras(ListHead* objects)
{
    for (ListNode* node = SYS_FirstNode(objects); node; node = SYS_NextNode(node)) {
        auto* object = reinterpret_cast<SAObject*>(node);
        if (object->instance && takes_body_parameter(object)) {
            if (const int32_t value = SA_TypeBodyParameter(object))
                B3D_InstSetBodyExtra(object->instance, value);
        }
        if (has_contents(object))
            if (ListHead* contents = SA_ObjectContents(object))
                set_body_extras(contents);
    }
}

} // namespace

// First form: collision models are built by the collision code for the bodies of the instance code;
// until both exist no instance has a model to build again.
void SA_RebuildObjectModels(SAObject*) { }

// First form: the class data of the object classes come with the world's object code; until then no
// object carries contents.
ListHead* SA_ObjectContents(SAObject*)
{
    return nullptr;
}

// First form: the type records come with the object classes; until then no type names a body parameter.
int32_t SA_TypeBodyParameter(const SAObject*)
{
    return 0;
}

void GUI_RelinkAfterReopen()
{
    if (gB3DBase)
        B3D_SetScreenBitmap(gScreenBuffers[0]);
    if (!gObjectBase)
        return;
    for (ListNode* node = SYS_FirstNode(&gObjectBase->objects); node; node = SYS_NextNode(node))
        SA_RebuildObjectModels(reinterpret_cast<SAObject*>(node));
    set_body_extras(&gObjectBase->objects);
}

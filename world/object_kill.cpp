#include "world/object_kill.h"

#include "world/object_base.h"

// First form: the object is only flagged dead; explosions and the "KilledBy" event come with the
// collision response.
void SA_KillObject(SAObject* object, int32_t, SAObject*)
{
    if (object)
        object->flags |= SAF_DEAD;
}

#pragma once
// What the objects' 3-D instances get again after the screen and the 3-D device were opened anew: the
// engine's screen bitmap, each object's collision models and the extra body values of its type.

#include <cstdint>

#include "system/services.h"

struct SAObject;

// Object flag: the object has contents to walk, whatever its class.
constexpr uint32_t SAF_HAS_CONTENTS = 0x100000;

// Builds the collision models of the object's instance again by its class, and those of its contents.
void SA_RebuildObjectModels(SAObject* object);
// The object's contents list (classes 1, 7 and 18 and objects flagged SAF_HAS_CONTENTS), or none.
ListHead* SA_ObjectContents(SAObject* object);
// The body parameter of the object's type record (classes 5, 6, 7 and 10; 0 none).
int32_t SA_TypeBodyParameter(const SAObject* object);
// After a device re-open: the 3-D engine draws into the first screen buffer again, every object of the
// object base rebuilds its models, and the instances of objects of classes 5, 6, 7 and 10 (contents
// included) get their type's body parameter again.
void GUI_RelinkAfterReopen();

#pragma once
// Script objects made and deleted by scripts, and the initial values of an object's cells.

#include <cstdint>

struct SEObject;

// Gives the object's cells the initial values of its own variables, then those of each ancestor whose
// variables come before them. Writes stay inside the object's own cells.
void SE_SetInitialValues(SEObject* object);
// A dynamic object made from the template object; answers its (negative) id, or 0 when the template
// does not exist or no record could be made.
int32_t SE_NewObject(int32_t templateId);
// Deletes the dynamic object and kills every task whose current object it is; 1 when it existed.
int32_t SE_DeleteObject(int32_t id);
// Frees every dynamic object (the program is being released).
void SE_FreeDynamicObjects();

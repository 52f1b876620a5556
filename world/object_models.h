#pragma once
// The collision models of the objects' instances, built at creation and again after a saved game was
// read, and what the instances get again after the screen and the 3-D device were opened anew.

#include <cstdint>

struct B3DInstance;
struct SAObject;
struct SATypeRecord;

// The collision model of a laser shot: eight triangles spanning the type's three extents.
void SA_BuildShotModel(B3DInstance* inst, const SATypeRecord* type);
// Builds the collision models of the object's instance tree again by its class, and those of its
// contents.
void SA_RebuildObjectModels(SAObject* object);
// The sound number a type gives its instances' bodies (stations, ships and missiles; 0 none).
int32_t SA_TypeBodyParameter(const SAObject* object);
// After a device re-open: the 3-D engine draws into the first screen buffer again, every object of the
// object base rebuilds its models, and the instances of stations, ships and missiles (contents included)
// get their type's sound number again.
void GUI_RelinkAfterReopen();

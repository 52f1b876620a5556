#pragma once
// Moving objects between containers, freeing them with everything inside them, and clearing every
// reference other objects hold to an object before it goes.

#include <cstdint>

struct SAObject;

// Frees the object, its contents, instance and class data after clearing every reference to it. A script
// waiting on it is answered 3 (0 for a sector's take) first.
void SA_FreeObject(SAObject* object);
// Clears the references that the holder and its contents hold to the target.
void SA_ClearReferences(SAObject* target, SAObject* holder);
// Clears every reference to the object from the whole world and the targeting computer.
void SA_ClearAllReferences(SAObject* object);
// Whether the container has a contents list and is neither the object nor inside it.
bool SA_CanHold(const SAObject* container, const SAObject* object);
// Takes the object out of its list and appends it to the tail of the container's contents, keeping both
// containers' search indexes in step; nothing else changes. Every move into a contents list goes here.
void SA_RelinkIntoContainer(SAObject* object, SAObject* container);
// 1 moved, 0 refused (a laser for a ship whose mounts are full, or a move into itself or its own
// contents).
int32_t SA_MoveObjectIntoContainer(SAObject* object, SAObject* container);
// Frees every object and empties the four sector slots; the base stays.
void SA_FreeAllObjects();
// Frees the galaxy, view and dust scenes of gSceneSlots (which must exist) and empties their slots; the
// cockpit slot stays as it is.
void SA_FreeWorldScenes();
// Tears the world down before a saved game is read: the world scripts stop, the message lines, effects,
// objects and the views' scenes go, the cockpit scene closes, the world scripts end and the location is
// unloaded.
void SA_TeardownWorld();
// Ends the take of a sector slot: its contents, the effect lists and its scene's instances go; a script
// waiting on the sector is answered 0.
void SA_StopTake(SAObject* sector);

#pragma once
// The game object base: every game object, its id table and the four sector slots.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;

struct SAObject {
    ListNode node;
    int32_t id;
    B3DInstance* instance;
    int16_t objectClass;
    int16_t subtype;
    uint32_t flags;
    int32_t answerValue;
    int32_t answerFlag;
};

constexpr int kSectorSlots = 4;

struct ObjectBase {
    ListHead objects;
    IdTable* ids;
    SAObject* sectors[kSectorSlots];
    SAObject* playerShip;
    SAObject* viewObject;
    int32_t answerFlag;
    int32_t answerValue;
};

extern ObjectBase* gObjectBase;

ObjectBase* SA_OpenObjectBase();
void SA_CloseObjectBase();
void SA_FreeObject(SAObject* object);
int32_t SA_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
void SA_ScriptAnswer(int32_t handle, int32_t value);

#pragma once

// Class records, type infos and loader hooks of the physics-utilities actions.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#define ZVP_UTILITIES_ACTIONS(X)                                                                                       \
    X(zvpSpringAction)                                                                                                 \
    X(zvpReorientAction)                                                                                               \
    X(zvpMouseSpringAction)                                                                                            \
    X(zvpMotorAction)                                                                                                  \
    X(zvpDashpotAction)                                                                                                \
    X(zvpAngularDashpotAction)

#define ZVP_DECLARE_UTILITIES_ACTION_RECORD(CLASS)                                                                     \
    extern const zvClass CLASS##Class;                                                                                 \
    extern zvTypeInfo CLASS##TypeInfo;                                                                                 \
    const zvClass* CLASS##_staticClass();                                                                              \
    void CLASS##_finishLoadedObject(void* object, int finishFlag);                                                     \
    void CLASS##_cleanupLoadedObject(void* object);                                                                    \
    const void* CLASS##_getVtable();

ZVP_UTILITIES_ACTIONS(ZVP_DECLARE_UTILITIES_ACTION_RECORD)

/// Start-up: the type infos get their virtual tables.
void zvpUtilitiesActionReflection_setVtables();

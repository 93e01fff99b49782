#pragma once

// What a breakable constraint tells its listeners when it breaks or is
// repaired.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpWorld;
class zvpConstraintInstance;
class zvClass;

struct zvpConstraintBrokenEvent
{
    zvpWorld* m_world = ZV_NULL;
    zvpConstraintInstance* m_constraintInstance = ZV_NULL;
    /// The class record of the object that broke the constraint.
    const zvClass* m_eventSource = ZV_NULL;
    zvUint32 m_eventSourceDetails = 0;
    zvReal m_actualImpulse = 0.0f;
    zvReal m_impulseLimit = 0.0f;
};

struct zvpConstraintRepairedEvent
{
    zvpWorld* m_world = ZV_NULL;
    zvpConstraintInstance* m_constraintInstance = ZV_NULL;
    const zvClass* m_eventSource = ZV_NULL;
    zvUint32 m_eventSourceDetails = 0;
};

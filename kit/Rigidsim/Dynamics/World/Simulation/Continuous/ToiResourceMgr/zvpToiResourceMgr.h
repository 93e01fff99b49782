#pragma once

// What the continuous simulation asks before, during and after one
// time-of-impact event: whether to handle it, its limits and solver
// scratchpad, and what to do when it cannot be solved or runs out of room.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

#include <cstddef>

class zvpConstraintInstance;
struct zvpContactPointProperties;
class zvpEntity;
class zvContactPoint;
struct zvpToiEvent;

enum zvpToiResourceMgrResponse : zvInt32
{
    ZV_TOI_LISTENER_RESPONSE_CONTINUE = 0,
    ZV_TOI_LISTENER_RESPONSE_BACKSTEP = 2
};

/// Limits and memory of one event.
struct zvpToiResources
{
    enum ConstraintPriority : zvInt32
    {
        PRIORITY_INVALID = 0,
        PRIORITY_PSI = 1,
        PRIORITY_SIMPLIFIED_TOI_UNUSED = 2,
        PRIORITY_TOI = 3,
        PRIORITY_TOI_HIGHER = 4,
        PRIORITY_TOI_FORCED = 5
    };

    zvInt32 m_minPriorityToProcess;
    /// Compared with the numbers of entities and constraints an event touches.
    zvInt32 m_maxNumActiveEntities;
    zvInt32 m_maxNumConstraints;
    zvInt32 m_maxNumEntities;
    zvInt32 m_numToiSolverIterations;
    zvInt32 m_numForcedToiFinalSolverIterations;
    void* m_scratchpad;
    /// In: the request.
    zvInt32 m_scratchpadSize;
    /// Priority to priority class.
    const zvUint8* m_priorityClassMap;
    /// One ratio per priority class.
    const zvReal* m_priorityClassRatios;
};
static_assert(sizeof(zvpToiResources) == 56 && offsetof(zvpToiResources, m_scratchpad) == 24 &&
              offsetof(zvpToiResources, m_scratchpadSize) == 32 && offsetof(zvpToiResources, m_priorityClassMap) == 40);

class zvpToiResourceMgr : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpToiResourceMgr)

    /// A constraint still violated after an event's solve.
    struct ConstraintViolationInfo
    {
        zvpConstraintInstance* m_constraint;
        zvContactPoint* m_contactPoint;
        zvpContactPointProperties* m_contactPointProperties;
    };
    static_assert(sizeof(ConstraintViolationInfo) == 24);

    /// statusOut: ZV_SUCCESS when the resources are set, ZV_FAILURE when the event is not handled.
    virtual void beginToiAndSetupResources(zvResult& statusOut, const zvpToiEvent& event,
                                           const zvArrayBase<zvpEntity*>& entities, zvpToiResources& resourcesOut) = 0;
    virtual zvpToiResourceMgrResponse cannotSolve(zvArrayBase<ConstraintViolationInfo>& violatedConstraints);
    /// Anything but ZV_TOI_LISTENER_RESPONSE_BACKSTEP lets the simulation go on.
    virtual zvpToiResourceMgrResponse resourcesDepleted();
    virtual void endToiAndFreeResources(const zvpToiEvent& event, const zvArrayBase<zvpEntity*>& entities,
                                        zvpToiResources& resources) = 0;
    virtual int getScratchpadCapacity() = 0;
};

class zvClass;
extern const zvClass zvpToiResourceMgrClass;

#pragma once

// The order in which the contact managers hand an event around: the world's
// contact listeners first, then body A's, then body B's, an entity only when
// it has contact listeners.

#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactEvents.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityCallbackUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>

namespace zvpContactEventFiring
{
    ZV_FORCE_INLINE bool hasListeners(const zvpEntity* e)
    {
        return e != ZV_NULL && !e->m_contactListeners.isEmpty();
    }

    template <class EVENT>
    ZV_FORCE_INLINE void fire(zvpWorld* world, zvpEntity* a, zvpEntity* b, EVENT& event,
                              void (*toWorld)(zvpWorld*, EVENT&), void (*toEntity)(zvpEntity*, EVENT&))
    {
        if (world != ZV_NULL)
            toWorld(world, event);
        if (hasListeners(a))
            toEntity(a, event);
        if (hasListeners(b))
            toEntity(b, event);
    }

    ZV_FORCE_INLINE void fireAdded(zvpWorld* world, zvpEntity* a, zvpEntity* b, zvpContactPointAddedEvent& event)
    {
        fire<zvpContactPointAddedEvent>(world, a, b, event, &zvpWorldCallbackUtil::fireContactPointAdded,
                                        &zvpEntityCallbackUtil::fireContactPointAdded);
    }
    ZV_FORCE_INLINE void fireRemoved(zvpWorld* world, zvpEntity* a, zvpEntity* b, zvpContactPointRemovedEvent& event)
    {
        fire<zvpContactPointRemovedEvent>(world, a, b, event, &zvpWorldCallbackUtil::fireContactPointRemoved,
                                          &zvpEntityCallbackUtil::fireContactPointRemoved);
    }
    /// Offers a time of impact to the listeners; false when one rejected it, and the caller's projected velocity
    /// is then kept.
    bool offerToi(zvpWorld* world, zvpEntity* a, zvpEntity* b, zvpDynamicsContactMgr* mgr, const zvpCdBody& cdBodyA,
                  const zvpCdBody& cdBodyB, const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output,
                  zvReal toi, zvContactPoint& cp, const zvpGskCache& cache, zvReal& projectedVelocity,
                  zvpContactPointProperties& properties);
    /// A point is gone; id 0xFFFF for a time of impact.
    void firePointRemoved(zvpWorld* world, zvpEntity* a, zvpEntity* b, zvpDynamicsContactMgr* mgr, zvUint16 id,
                          zvpContactPointProperties* properties, zvpConstraintOwner* owner);

    ZV_FORCE_INLINE void fireProcess(zvpWorld* world, zvpEntity* a, zvpEntity* b, zvpContactProcessEvent& event)
    {
        fire<zvpContactProcessEvent>(world, a, b, event, &zvpWorldCallbackUtil::fireContactProcess,
                                     &zvpEntityCallbackUtil::fireContactProcess);
    }

    /// Source 2 to the world, then source 0 to A's listeners and source 1 to B's.
    template <class EVENT>
    ZV_FORCE_INLINE void fireBySource(zvpWorld* world, zvpEntity* a, zvpEntity* b, EVENT& event,
                                      void (*toWorld)(zvpWorld*, const EVENT&),
                                      void (*toEntity)(zvpEntity*, const EVENT&))
    {
        event.m_source = zvpCollisionEvent::SOURCE_WORLD;
        if (world != ZV_NULL)
            toWorld(world, event);
        event.m_source = zvpCollisionEvent::SOURCE_A;
        if (hasListeners(a))
            toEntity(a, event);
        event.m_source = zvpCollisionEvent::SOURCE_B;
        if (hasListeners(b))
            toEntity(b, event);
    }

    ZV_FORCE_INLINE void fireContactPoint(zvpWorld* world, zvpEntity* a, zvpEntity* b, zvpContactPointEvent& event)
    {
        fireBySource<zvpContactPointEvent>(world, a, b, event, &zvpWorldCallbackUtil::fireContactPointCallback,
                                           &zvpEntityCallbackUtil::fireContactPointCallback);
    }
} // namespace zvpContactEventFiring

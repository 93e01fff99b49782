#pragma once

// One pending time of impact: two bodies that first touch at m_time inside
// the current step, with the contact the agent found there.

#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpContactPointProperties.h>

class zvpEntity;
class zvpDynamicsContactMgr;

struct alignas(16) zvpToiEvent
{
    zvReal m_time;
    zvReal m_separatingVelocity;
    /// Non-zero: the simple handling (the debris body is frozen at the impact).
    zvUint8 m_useSimpleHandling;
    zvpEntity* m_entities[2];
    zvpDynamicsContactMgr* m_contactMgr;
    /// The properties followed by room for the shape keys the agent kept.
    zvpToiContactPointProperties m_contactPointProperties;
    zvContactPoint m_contactPoint;
};
// Pointers take 8 bytes: the record follows from sizeof.
static_assert(sizeof(zvpToiEvent) % 16 == 0);

#pragma once

// Pairs of handles reported by the broadphases. Every handle a broadphase of
// the physics library holds is typed, so one array is read both ways.

#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>

class zvpBroadPhaseHandlePair
{
public:
    zvpBroadPhaseHandlePair() = default;
    ZV_FORCE_INLINE zvpBroadPhaseHandlePair(zvpBroadPhaseHandle* a, zvpBroadPhaseHandle* b) : m_a(a), m_b(b) {}

    zvpBroadPhaseHandle* m_a;
    zvpBroadPhaseHandle* m_b;
};

class zvpTypedBroadPhaseHandlePair : public zvpBroadPhaseHandlePair
{
public:
    zvpTypedBroadPhaseHandlePair() = default;
    ZV_FORCE_INLINE zvpTypedBroadPhaseHandlePair(zvpTypedBroadPhaseHandle* a, zvpTypedBroadPhaseHandle* b)
        : zvpBroadPhaseHandlePair(a, b)
    {
    }

    ZV_FORCE_INLINE zvpTypedBroadPhaseHandle* getElementA() const
    {
        return static_cast<zvpTypedBroadPhaseHandle*>(m_a);
    }
    ZV_FORCE_INLINE zvpTypedBroadPhaseHandle* getElementB() const
    {
        return static_cast<zvpTypedBroadPhaseHandle*>(m_b);
    }
};

static_assert(sizeof(zvpTypedBroadPhaseHandlePair) == sizeof(zvpBroadPhaseHandlePair),
              "pair arrays are read both ways");

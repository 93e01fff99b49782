#pragma once

// Collectors used as simple answers: did any pair overlap, and which point was closest.

#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>

/// Its early-out flag is the answer; a second pair means the caller ignored the early out.
class zvpFlagCdBodyPairCollector : public zvpCdBodyPairCollector
{
public:
    void addCdBodyPair(const zvpCdBody& bodyA, const zvpCdBody& bodyB) override;
};

/// Keeps the first of the closest points and lowers its early-out distance to it.
class zvpSimpleClosestContactCollector : public zvpCdPointCollector
{
public:
    zvpSimpleClosestContactCollector() { reset(); }
    void addCdPoint(const zvpCdPoint& point) override;
    void reset() override;

    bool hasHit() const { return m_hasHit != 0; }

    zvUint8 m_hasHit;
    zvContactPoint m_hitPoint;
};

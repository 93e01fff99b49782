#pragma once

// Receives the overlapping body pairs of penetration queries.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpCdBody;

class zvpCdBodyPairCollector
{
public:
    ZV_FORCE_INLINE zvpCdBodyPairCollector() : m_earlyOut(0) {}
    virtual ~zvpCdBodyPairCollector() {}
    virtual void addCdBodyPair(const zvpCdBody& bodyA, const zvpCdBody& bodyB) = 0;
    virtual void reset() { m_earlyOut = 0; }

    /// Agents stop reporting once this is set.
    zvUint32 m_earlyOut;
};

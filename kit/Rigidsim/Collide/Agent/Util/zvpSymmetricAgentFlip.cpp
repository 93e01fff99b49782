/*
 * Turns contact results of an exchanged body pair back into the caller's order. Contact points and
 * GSK caches are changed in place, while the collectors build a turned copy of each hit, pass it
 * to their parent and then take over the parent's early-out state, so the running query sees the
 * parent's current limit. The cast collector differs from the point collector in its offset, which
 * runs along the path instead of the normal.
 */
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgentFlip.h>

#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>

#include <utility>

void zvpSymmetricAgentFlip::flipContactPoint(zvContactPoint& point)
{
    // Must come before the negation, which would send the point the wrong way. Position (0, 0, 0)
    // with normal (0, 1, 0) and distance 0.5 becomes (0, 0.5, 0) with normal (0, -1, 0).
    point.m_position.addMul(point.m_separatingNormal, point.m_separatingNormal.broadcast<3>());
    point.m_separatingNormal.setNeg<3>(point.m_separatingNormal);
}

void zvpSymmetricAgentFlip::flipGskCache(zvpGskCache& cache)
{
    // The two limits sit in the 4-bit halves of one byte: 0x31 becomes 0x13.
    cache.m_maxDims = zvUint8((cache.m_maxDims >> 4) | (cache.m_maxDims << 4));
    std::swap(cache.m_dimA, cache.m_dimB);
    // Each side's ids are contiguous, so exchanging the first and last is enough while one side
    // has a single vertex: dimensions 1 and 3 turn a b0 b1 b2 into b2 b0 b1 a.
    const int k = cache.m_dimA + cache.m_dimB - 1;
    if (k > 0 && k < 4)
        std::swap(cache.m_vertexIds[0], cache.m_vertexIds[k]);
    // Two ids on each side need the middle pair exchanged too: a0 a1 b0 b1 is b1 a1 b0 a0 by now
    // and becomes b1 b0 a1 a0.
    if ((cache.m_dimA & cache.m_dimB) == 2)
        std::swap(cache.m_vertexIds[1], cache.m_vertexIds[2]);
}

void zvpSymmetricAgentFlip::flipProcessCdPoints(zvpProcessCdPoint* first, zvpProcessCdPoint* end)
{
    for (zvpProcessCdPoint* p = first; p < end; ++p)
        flipContactPoint(p->m_contact);
}

namespace
{
    /// The point as seen from the other body: reversed normal, bodies exchanged, position offset.
    zvpCdPoint flippedPoint(const zvpCdPoint& point, const zvVector4f& offset)
    {
        zvpCdPoint flipped;
        flipped.m_contact.m_position.setAdd(point.m_contact.m_position, offset);
        flipped.m_contact.m_separatingNormal.setNeg<3>(point.m_contact.m_separatingNormal);
        flipped.m_unweldedNormal = flipped.m_contact.m_separatingNormal;
        flipped.m_cdBodyA = point.m_cdBodyB;
        flipped.m_cdBodyB = point.m_cdBodyA;
        return flipped;
    }
} // namespace

void zvpSymmetricAgentFlipCollector::addCdPoint(const zvpCdPoint& point)
{
    zvVector4f offset;
    offset.setMul(point.m_contact.m_separatingNormal, point.m_contact.m_separatingNormal.broadcast<3>());
    m_parent.addCdPoint(flippedPoint(point, offset));
    m_earlyOutDistance = m_parent.m_earlyOutDistance;
}

void zvpSymmetricAgentFlipCastCollector::addCdPoint(const zvpCdPoint& point)
{
    zvVector4f offset;
    // w counts as the fraction of the cast: with path (10, 0, 0), a hit at 0.25 is shifted by
    // (2.5, 0, 0).
    offset.setMul(m_path, point.m_contact.m_separatingNormal.broadcast<3>());
    m_parent.addCdPoint(flippedPoint(point, offset));
    m_earlyOutDistance = m_parent.m_earlyOutDistance;
}

void zvpSymmetricAgentFlipBodyCollector::addCdBodyPair(const zvpCdBody& bodyA, const zvpCdBody& bodyB)
{
    m_parent.addCdBodyPair(bodyB, bodyA);
    m_earlyOut = m_parent.m_earlyOut;
}

void zvpSymmetricAgentFlip::linearCastSwapped(void (*cast)(const zvpCdBody&, const zvpCdBody&,
                                                           const zvpLinearCastCollisionInput&, zvpCdPointCollector&,
                                                           zvpCdPointCollector*),
                                              const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpLinearCastCollisionInput& input,
                                              zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector)
{
    zvpLinearCastCollisionInput swapped = input;
    swapped.m_path.setNeg<4>(input.m_path);
    zvpSymmetricAgentFlipCastCollector flipCast(input.m_path, castCollector);
    if (!startCollector)
    {
        cast(bodyB, bodyA, swapped, flipCast, ZV_NULL);
        return;
    }
    zvpSymmetricAgentFlipCollector flipStart(*startCollector);
    cast(bodyB, bodyA, swapped, flipCast, &flipStart);
}

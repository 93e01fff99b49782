/*
 * Reduces collision query results to a flag or to one closest contact, and signals early out
 * through the base members.
 */
#include <Rigidsim/Collide/Query/Collector/BodyPairCollector/zvpFlagCdBodyPairCollector.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>

void zvpFlagCdBodyPairCollector::addCdBodyPair(const zvpCdBody&, const zvpCdBody&)
{
    // Tested before the flag is set, so the first pair does not warn.
    ZV_WARN_IF(
        m_earlyOut != 0, 0x5B0B0A20,
        "Warning: Internal inefficiency, this collector has already 'early outted' so you shouldn't be getting more "
        "hits.");
    m_earlyOut = 1;
}

void zvpSimpleClosestContactCollector::addCdPoint(const zvpCdPoint& point)
{
    const zvReal distance = point.m_contact.getSeparatingNormal().getComponent(3);
    // Distances 0.5, 0.2, 0.2 keep the second point, because a tie does not replace it.
    if (m_hasHit && !(distance < m_hitPoint.getSeparatingNormal().getComponent(3)))
        return;
    m_hasHit = 1;
    m_hitPoint = point.m_contact;
    m_earlyOutDistance = distance;
}

void zvpSimpleClosestContactCollector::reset()
{
    m_hasHit = 0;
    m_earlyOutDistance = 3.40282e38f;
    m_hitPoint.getPosition().setZero();
    m_hitPoint.getSeparatingNormal().set(0.0f, 0.0f, 0.0f, 3.40282e38f);
}

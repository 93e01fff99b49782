/*
 * Reduces a stream of contact points to the closest one. Each accepted point also lowers the
 * early-out distance, so queries can skip farther ones.
 */
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/System/Error/zvError.h>

void zvpClosestCdPointCollector::resetHit()
{
    m_hitPoint.m_contact.m_position.setZero();
    m_hitPoint.m_contact.m_separatingNormal.set(0.0f, 0.0f, 0.0f, ZV_REAL_MAX);
    // hasHit tests this pointer, so null here is what marks the collector as empty.
    m_hitPoint.m_rootCollidableA = ZV_NULL;
    m_hitPoint.m_shapeKeyA = ZV_INVALID_SHAPE_KEY;
    m_hitPoint.m_rootCollidableB = ZV_NULL;
    m_hitPoint.m_shapeKeyB = ZV_INVALID_SHAPE_KEY;
    m_unweldedNormal.setZero();
    m_earlyOutDistance = ZV_REAL_MAX;
}

void zvpClosestCdPointCollector::reset()
{
    zvpCdPointCollector::reset();
    resetHit();
}

void zvpClosestCdPointCollector::addCdPoint(const zvpCdPoint& point)
{
    const zvReal d = point.m_contact.getDistance();
    // Without a hit, any distance is taken, even a huge one. Afterwards ties and NaN distances are
    // refused.
    if (hasHit() && !(d < m_hitPoint.m_contact.getDistance()))
        return;
    m_hitPoint.m_contact = point.m_contact;
    // Root collidables and keys are copied instead of the body pointers, since a body may be a
    // temporary built during the query.
    m_hitPoint.m_rootCollidableA = point.m_cdBodyA->getRootCollidable();
    m_hitPoint.m_shapeKeyA = point.m_cdBodyA->getShapeKey();
    m_hitPoint.m_rootCollidableB = point.m_cdBodyB->getRootCollidable();
    m_hitPoint.m_shapeKeyB = point.m_cdBodyB->getShapeKey();
    m_earlyOutDistance = d;
    m_unweldedNormal = point.m_unweldedNormal;
}

const zvpRootCdPoint& zvpClosestCdPointCollector::getHit() const
{
    ZV_ASSERT(0x41384CE1, hasHit(), "You cannot call getHit() if there is no hit");
    return m_hitPoint;
}

const zvContactPoint& zvpClosestCdPointCollector::getHitContact() const
{
    ZV_ASSERT(0x7368E429, hasHit(), "You cannot call getHit() if there is no hit");
    return m_hitPoint.m_contact;
}

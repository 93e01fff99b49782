/*
 * Copies an accepted hit, its key path and its root out of the body chain, then lowers the
 * early-out fraction so casters can skip farther hits.
 */
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>

void zvpClosestRayHitCollector::addRayHit(const zvpCdBody& cdBody, const zvpShapeRayCastCollectorOutput& hit)
{
    if (!(hit.m_hitFraction < m_rayHit.m_hitFraction))
        return;
    static_cast<zvpShapeRayCastCollectorOutput&>(m_rayHit) = hit;
    shapeKeysFromCdBody(m_rayHit.m_shapeKeys, zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH, cdBody);
    m_rayHit.m_rootCollidable = cdBody.getRootCollidable();
    m_earlyOutHitFraction = hit.m_hitFraction;
}

/*
 * Sweeps the box around collidable A through the broadphase and runs an exact shape cast against
 * each collidable the box reaches. linearCast fills the members and the shared shape input, then
 * starts the walk; addBroadPhaseHandle reads them for each candidate and picks the cast function
 * by the two shape types. The cast collector's early-out distance goes back to the broadphase
 * after every candidate.
 */
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldLinearCaster.h>

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollidableCollidableFilter.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpCastCollidable.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>

void zvpWorldLinearCaster::linearCast(const zvpBroadPhase& broadPhase, const zvpCollidable* collidableA,
                                      const zvpLinearCastInput& input, const zvpCollidableCollidableFilter* filter,
                                      const zvpCollisionInput& collisionInput, const zvpCollisionAgentConfig* config,
                                      const char* aabbCache, zvpCdPointCollector& castCollector,
                                      zvpCdPointCollector* startPointCollector)
{
    if (!filter)
    {
        ZV_ASSERT(0x4E6207E1, false, "You need to specify a valid filter");
        return;
    }
    if (!collidableA || !collidableA->getShape())
    {
        ZV_ASSERT(0x4E6207E2, false, "The linear cast needs a collidable with a shape");
        return;
    }
    ZV_ASSERT(0x1BD63818, castCollector.getEarlyOutDistance() >= 1.0f, "Your collector has not been reset");
    ZV_TIMER_BEGIN("TtWorldLinCast");
    m_input = &input;
    m_filter = filter;
    m_castCollector = &castCollector;
    m_startPointCollector = startPointCollector;
    m_collidableA = collidableA;
    m_typeA = zvUint32(collidableA->getShape()->getType());

    // Assigns only the base part, which brings in the dispatcher that the callback needs; the
    // cast's own settings follow.
    static_cast<zvpCollisionInput&>(m_shapeInput) = collisionInput;
    m_shapeInput.m_config = config;
    const zvTransformf& t = collidableA->getTransform();
    zvVector4f path;
    // The target is a position for A's origin, so the path is a difference: from (1,0,0) to
    // (5,0,0) it is (4,0,0).
    path.setSub(input.m_to, t.getTranslation());
    m_shapeInput.setPathAndTolerance(path, input.m_startPointTolerance);
    m_shapeInput.m_maxExtraPenetration = input.m_maxExtraPenetration;

    zvAabb aabb;
    collidableA->getShape()->getAabb(t, input.m_startPointTolerance, aabb);
    zvpBroadPhase::zvpCastAabbInput boxInput;
    aabb.getCenter(boxInput.m_from);
    // The box centre may lie off A's origin, so it moves by the path and not to m_to. With the
    // path (4,0,0), a centre at (1,2,0) ends at (5,2,0).
    boxInput.m_to.setAdd(boxInput.m_from, path);
    aabb.getHalfExtents(boxInput.m_halfExtents);
    boxInput.m_aabbCacheInfo = aabbCache;
    broadPhase.castAabb(boxInput, *this);
    ZV_TIMER_END();
}

zvReal zvpWorldLinearCaster::addBroadPhaseHandle(const zvpBroadPhaseHandle* handle, int)
{
    const zvpCollidable* collidableB = zvpCastCollidable(handle);
    // The order matters: the null tests guard the filter call, which dereferences B, and A is
    // dropped because its own box lies on the path.
    if (!collidableB || !collidableB->getShape() || collidableB == m_collidableA ||
        !m_filter->isCollisionEnabled(*m_collidableA, *collidableB))
        return m_castCollector->getEarlyOutDistance();
    // Types out of the tables' range are reported by the dispatcher and get the null record.
    m_shapeInput.m_dispatcher->getAgent2Funcs(int(m_typeA), collidableB->getShape()->getType(), false)
        .m_linearCastFunc(*m_collidableA, *collidableB, m_shapeInput, *m_castCollector, m_startPointCollector);
    return m_castCollector->getEarlyOutDistance();
}

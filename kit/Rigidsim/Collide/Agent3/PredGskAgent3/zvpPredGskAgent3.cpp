/*
 * Collides two convex shapes with GSK, keeping a cache and a contact manifold in the agent data
 * between calls. Registration hands the dispatcher a table of the functions here: create fills the
 * data, process updates it, and cleanup or destroy removes its points. Processing first tries a
 * continuous test, then either refreshes the points it already holds or runs the full collision.
 * The manifold's point count is mirrored in the entry head, so code that adds or removes points
 * must update both.
 */
#include <Rigidsim/Collide/Agent3/PredGskAgent3/zvpPredGskAgent3.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskBaseAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpGskAgentUtil.h>
#include <Rigidsim/Internal/Collide/Gjk/Continuous/zvpContinuousGsk.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifoldUtil.h>

// The data varies in size with the manifold but lives inside a fixed-size entry, so its largest
// size must fit behind either machine's head. An Nn entry offers MAX_NET_SIZE, 96 bytes; a 1n
// entry offers what MAX_ENTRY_SIZE leaves after its TIM head.
static_assert(zvpPredGskAgent3::MAX_DATA_SIZE <= zvpAgentNnTrack::MAX_NET_SIZE, "fits an Nn entry");
static_assert(zvpPredGskAgent3::MAX_DATA_SIZE + int(sizeof(zvpAgent1nMachineTimEntry)) <=
                  zvpAgent1nTrack::MAX_ENTRY_SIZE,
              "fits a 1n entry");

using namespace zvpPredGskAgent3;

// Ends a call that may have changed the manifold. The head's count and the returned end of the
// data both come from the manifold as it is now, so this must run after the last change to it. id
// and text serve only the size assert.
zvpAgentData* zvpPredGskAgent3::finish(zvpAgentEntry* entry, zvpAgentData* data, zvUint32 id, const char* text)
{
    const zvpPredGskAgent3Data* d = dataOf(data);
    entry->m_numContactPoints = d->m_manifold.m_numContactPoints;
    const int size = d->getSize();
    ZV_ASSERT(id, size <= MAX_DATA_SIZE, text);
    return endOf(data, size);
}

zvpAgentData* zvpPredGskAgent3_create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data)
{
    zvpPredGskAgent3Data* d = dataOf(data);
    // The casts check nothing: the agent must be registered only for shape types that derive from
    // zvpConvexShape.
    zvpGskBaseAgent::initCache(static_cast<const zvpConvexShape*>(input.m_bodyA->getShape()),
                               static_cast<const zvpConvexShape*>(input.m_bodyB->getShape()), input.m_aTb, d->m_cache);
    // A new agent starts without the weld mark, because process runs the full collision for as
    // long as the mark is set.
    d->m_cache.m_gskFlags &= zvUint8(~zvpGskCache::GSK_FLAGS_WELD_MODIFIED);
    d->m_manifold.init();
    return finish(entry, data, 0x44FF9920,
                  "ZV_NEXT_MULTIPLE_OF( ZV_REAL_ALIGNMENT, sizeofGskAgent3) <= zvAgent3::MAX_NET_SIZE");
}

zvpAgentData* zvpPredGskAgent3_cleanup(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                       zvpConstraintOwner* owner)
{
    // The points go first, so that finish writes the count left after the removal to the head and
    // returns the end that matches it.
    zvpGskManifoldUtil::removeAllPoints(dataOf(data)->m_manifold, *mgr, owner);
    return finish(
        entry, data, 0x44FF9921,
        "ZV_NEXT_MULTIPLE_OF( ZV_REAL_ALIGNMENT, sizeof(zvpGskCache) + manifoldSize) <= zvAgent3::MAX_NET_SIZE");
}

void zvpPredGskAgent3_destroy(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr, zvpConstraintOwner* owner,
                              zvpCollisionDispatcher*)
{
    zvpPredGskAgent3_cleanup(entry, data, mgr, owner);
}

namespace
{
    /// The first manifold point holding id, or null.
    zvpGskManifold::ContactPoint* pointWithId(zvpAgentData* data, zvUint16 id, int* indexOut = ZV_NULL)
    {
        zvpGskManifold& m = dataOf(data)->m_manifold;
        for (int i = 0; i < m.m_numContactPoints; ++i)
            if (m.m_contactPoints[i].m_id == id)
            {
                // Written only on a hit, so a caller must test the returned pointer before it
                // reads the index.
                if (indexOut)
                    *indexOut = i;
                return &m.m_contactPoints[i];
            }
        return ZV_NULL;
    }
} // namespace

void zvpPredGskAgent3_removePoint(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id)
{
    int i;
    // An id the manifold does not hold changes nothing. This path does not go through finish, so
    // the head's count is refreshed here.
    if (pointWithId(data, id, &i))
    {
        zvpGskManifoldUtil::removePoint(dataOf(data)->m_manifold, i);
        entry->m_numContactPoints = dataOf(data)->m_manifold.m_numContactPoints;
    }
}

void zvpPredGskAgent3_commitPotential(zvpAgentEntry*, zvpAgentData* data, zvUint16 id)
{
    // A potential point carries the invalid id until it is committed. The first such point takes
    // the new id, so with several waiting, commits follow the order of the manifold.
    zvpGskManifold::ContactPoint* p = pointWithId(data, ZV_INVALID_CONTACT_POINT);
    ZV_ASSERT(0xF0DE2EAD, p, "Cannot find contact point in agent, maybe the memory is corrupt");
    if (p)
        p->m_id = id;
}

void zvpPredGskAgent3_createZombie(zvpAgentEntry*, zvpAgentData* data, zvUint16 id)
{
    // The point stays in the manifold with its id and still counts; only its two dimensions become
    // zero. An unknown id is ignored.
    if (zvpGskManifold::ContactPoint* p = pointWithId(data, id))
        p->m_dimA = p->m_dimB = 0;
}

void zvpPredGskAgent3_sepNormal(const zvpAgent3Input& input, zvpAgentEntry*, zvpAgentData* data,
                                zvVector4f& separatingNormalOut)
{
    zvpGskBaseAgent::calcSeparatingNormal(*input.m_bodyA, *input.m_bodyB, dataOf(data)->m_cache, separatingNormalOut);
}

// Returns whether the continuous test ran. On false the cache, the normal and the output are
// untouched, so the caller can go on with the discrete paths.
bool zvpPredGskAgent3_processContinuous(const zvpAgent3ProcessInput& input, zvpGskCache& cache,
                                        zvVector4f& separatingNormal, zvpProcessCollisionOutput& output,
                                        zvUint32 penetrationAssertId)
{
    const zvpCollisionQualityInfo& q = *input.m_input->m_collisionQualityInfo;
    // The smaller depth of the two bodies governs the pair, so the stricter one is respected.
    const zvReal allowed = zvMin2(input.m_bodyA->getRootCollidable()->getAllowedPenetrationDepth(),
                                  input.m_bodyB->getRootCollidable()->getAllowedPenetrationDepth());
    ZV_ASSERT(penetrationAssertId, allowed > 0.0f,
              "zvpCollidable::m_allowedPenetrationDepth must always be set to a positive non-zero value.");
    const zvReal w = separatingNormal.getComponent<3>();
    // The second limit is relative to the distance w on entry, so a pair that is already deep must
    // get deeper still to count. Say allowed is 0.1 and the limits are -0.5 and -1: w 0.2 gives
    // min(-0.05, 0.1) = -0.05, while w 0.02 gives min(-0.05, -0.08) = -0.08.
    const zvReal minSeparation = zvMin2(q.m_separationLimit * allowed, q.m_separationLimitPerToi * allowed + w);
    // Written as a negated less-than, so a NaN distance also leaves the continuous path.
    if (!(input.m_distAtT1 < minSeparation))
        return false;
    const zvReal toiSeparation = zvMin2(q.m_toiSeparationLimit * allowed, q.m_toiSeparationLimitPerToi * allowed + w);
    // Only the xyz part is passed on as travel; w is cleared first.
    zvVector4f travel = input.m_linearTimInfo;
    travel.setComponent<3>(0.0f);
    zvVector4f allowedDepth;
    allowedDepth.setAll(allowed);
    zvpContinuousGsk::processCollisionContinuous(input, travel, allowedDepth, minSeparation, toiSeparation, cache,
                                                 separatingNormal, output);
    return true;
}

void zvpPredGskAgent3_keepManifold(const zvpAgent3ProcessInput& input, zvpGskManifold& manifold,
                                   const zvVector4f& separatingNormal, zvpProcessCollisionOutput& output)
{
    // The update writes one output point per kept point before it checks for room.
    if (ZV_UNLIKELY(output.getNumFreeContactPoints() < manifold.m_numContactPoints))
    {
        // The manifold is left as it was, but none of its points are reported by this call.
        zvpProcessCollisionOutput::reportOverflow();
        return;
    }
    ZV_ASSERT(0xF0237ABD, manifold.m_numVertsA && manifold.m_numVertsB, "At least one element required");
    zvpGskManifoldWork work;
    zvpGskAgentUtil::initManifoldWork(*input.m_bodyA, *input.m_bodyB, manifold, separatingNormal,
                                      input.m_input->m_tolerance, work);
    zvpGskManifoldUtil::updateManifold(manifold, work, 0, output, *input.m_contactMgr);
    // The count is tested after the update, which may have changed it. The representative is the
    // first point just written: with 3 points and the free pointer at slot 10, slot 7 is recorded.
    if (manifold.m_numContactPoints && output.m_potentialContacts)
        *output.m_potentialContacts->m_firstFreeRepresentativeContact++ =
            output.m_firstFreeContactPoint - manifold.m_numContactPoints;
}

zvpAgentData* zvpPredGskAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry, zvpAgentData* data,
                                       zvVector4f* separatingNormal, zvpProcessCollisionOutput& output)
{
    ZV_TIMER_BEGIN("TtPredGskf3");
    zvpPredGskAgent3Data* d = dataOf(data);
    // Entries without a separating-normal cache still get a normal to write.
    zvVector4f spare(0.0f, 0.0f, 0.0f, -3.40282e38f);
    // The spare's hugely negative w pulls minSeparation down to about the same value, so without a
    // cached normal the continuous test runs only for a distance below even that.
    zvVector4f& normal = separatingNormal ? *separatingNormal : spare;
    const zvpCollisionQualityInfo& q = *input.m_input->m_collisionQualityInfo;

    // Must come before the normal's w is overwritten below, since the continuous limits are built
    // from the old w.
    const bool toi =
        q.m_continuous && zvpPredGskAgent3_processContinuous(input, d->m_cache, normal, output, 0xAD56DBBF);
    // Beyond the reject distance the old points are good enough to refresh: with a limit of 0.05,
    // a distance of 0.2 takes this branch and 0.03 the full run. A continuous hit or a
    // weld-modified cache forces the full run at any distance.
    if (!toi && input.m_distAtT1 > q.m_rejectManyDistance &&
        !(d->m_cache.m_gskFlags & zvpGskCache::GSK_FLAGS_WELD_MODIFIED))
    {
        // The normal's direction is kept and only its distance is brought up to date, even when
        // there are no points to refresh.
        normal.setComponent<3>(input.m_distAtT1);
        if (d->m_manifold.m_numContactPoints)
            zvpPredGskAgent3_keepManifold(input, d->m_manifold, normal, output);
    }
    else
    {
        // After a continuous hit this runs on the same cache and normal that were handed to the
        // continuous test.
        zvpGskAgentUtil::processCollision(input, entry, &d->m_cache, d->m_cache, d->m_manifold, normal, 0, output);
    }
    zvpAgentData* end = finish(entry, data, 0x44FF9922,
                               "ZV_NEXT_MULTIPLE_OF( ZV_REAL_ALIGNMENT, sizeof(zvpGskCache) + "
                               "gskManifold.getTotalSizeInBytes()) <= zvAgent3::MAX_NET_SIZE");
    ZV_TIMER_END();
    return end;
}

// Fills the table without registering it, so a caller can replace single functions before passing
// it to registerAgent3.
void zvpPredGskAgent3_initFuncs(zvpCollisionDispatcher::Agent3Funcs& f)
{
    f.m_createFunc = zvpPredGskAgent3_create;
    f.m_destroyFunc = zvpPredGskAgent3_destroy;
    f.m_cleanupFunc = zvpPredGskAgent3_cleanup;
    f.m_removePointFunc = zvpPredGskAgent3_removePoint;
    f.m_commitPotentialFunc = zvpPredGskAgent3_commitPotential;
    f.m_createZombieFunc = zvpPredGskAgent3_createZombie;
    f.m_sepNormalFunc = zvpPredGskAgent3_sepNormal;
    f.m_processFunc = zvpPredGskAgent3_process;
    f.m_isPredictive = 1;
}

int zvpPredGskAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher, zvpShapeType typeA, zvpShapeType typeB)
{
    zvpCollisionDispatcher::Agent3Funcs f;
    zvpPredGskAgent3_initFuncs(f);
    return dispatcher->registerAgent3(f, typeA, typeB);
}

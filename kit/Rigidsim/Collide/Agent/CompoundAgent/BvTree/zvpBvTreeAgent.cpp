/*
 * Collides a body A with the leaves of tree body B in two ways. The stepped way keeps child agents
 * between calls: processCollision computes A's box in B's space, queries the tree only when that
 * box has left m_cachedAabb, merges the sorted keys into m_collisionPartners and then runs the
 * children. The agentless queries keep nothing: they build a box, collect keys and send each
 * admitted leaf to the static functions of its pair. m_collisionPartners and m_cachedAabb belong
 * together, since a cache hit reuses the partner list unchanged. registerAgent gives both ways to
 * the dispatcher.
 */
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentUtil.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>

namespace
{
    /// Keys a query keeps on the stack before its list moves to the heap.
    constexpr int NUM_STACK_HITS = 128;
    /// Keys the closest-point query asks for first.
    constexpr int NUM_CLOSEST_POINT_KEYS = 2048;

    const zvpBvTreeShape* treeOf(const zvpCdBody& body)
    {
        // The cast is unchecked, so callers must pass the tree body; the shape types in the
        // dispatcher rows decide which body that is.
        return static_cast<const zvpBvTreeShape*>(body.getShape());
    }

    zvReal objectRadiusOf(const zvpCdBody& body)
    {
        const void* m = body.getMotionState();
        // The lowest bit of the motion state pointer serves as a tag: an odd value is not read as
        // a zvMotionState, and the radius then counts as 0, as it does for null.
        return m && !(zvUlong(m) & 1u) ? static_cast<const zvMotionState*>(m)->m_objectRadius : 0.0f;
    }

    /// The timer list of every entry point: the query first, then the children.
    struct Timers
    {
        // Bound to scope so that an early return still closes the list, as when queryClosestPoints
        // finds no keys.
        Timers() { ZV_TIMER_BEGIN_LIST("LtBvTree", "StQueryTree"); }
        ~Timers() { ZV_TIMER_END_LIST(); }
        void narrowPhase() { ZV_TIMER_SPLIT_LIST("StNarrowPhase"); }
    };

    /// Runs run(child body) for every key in order whose leaf the filter lets collide with bodyA; stops when
    /// run answers true.
    template <typename Run>
    void forEachEnabledLeaf(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                            const zvpShapeKey* keys, int numKeys, Run run)
    {
        const zvpShapeContainer* container = bodyB.getShape()->getContainer();
        for (int i = 0; i < numKeys; ++i)
        {
            // The filter is asked before the child body is built, so a refused leaf costs no more
            // than this test.
            if (!zvpIsChildCollisionEnabled(input, bodyA, bodyB, *container, keys[i]))
                continue;
            const zvpCompoundChildBody child(bodyB, *container, keys[i]);
            // A key that yields no shape is skipped and does not end the walk.
            if (child.getShape() && run(child.m_body))
                return;
        }
    }

    /// The leaves of bodyB's tree overlapping aabb, each the filter lets collide with bodyA, in query order;
    /// stops when run answers true.
    template <typename Run>
    void forEachLeafInBox(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          const zvAabb& aabb, Timers& timers, Run run)
    {
        zvLocalArray<zvpShapeKey> hits(NUM_STACK_HITS);
        treeOf(bodyB)->queryAabb(aabb, hits);
        timers.narrowPhase();
        forEachEnabledLeaf(bodyA, bodyB, input, hits.begin(), hits.getSize(), run);
    }
} // namespace

zvpBvTreeAgent::zvpBvTreeAgent(zvpContactMgr* mgr) : zvpCollisionAgent(mgr)
{
    // The min corner is what forces the first query: for a finite box the max test in
    // calcAabbAndQueryTree passes, but ZV_REAL_MAX <= aabb.m_min fails.
    const zvReal big = ZV_REAL_MAX;
    m_cachedAabb.m_min.setAll(big);
    m_cachedAabb.m_max.setAll(big);
}

bool zvpBvTreeAgent::calcAabbAndQueryTree(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvTransformf& bTa,
                                          const zvVector4f& linearTimInfo, const zvpProcessCollisionInput& input,
                                          zvAabb* cachedAabb, zvArray<zvpShapeKey>& hits)
{
    zvAabb aabb;
    zvVector4f extents, path;
    zvpBvTreeAgent3_calcStepAabb(bodyA, bodyB, bTa, linearTimInfo, input, aabb, extents, path);
    if (cachedAabb)
    {
        // Containment is judged on x, y and z only. On a hit, hits is left untouched, so true
        // means "keep the old list", not "no leaves".
        if (aabb.m_max.lessEqual(cachedAabb->m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
            cachedAabb->m_min.lessEqual(aabb.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
            return true;
        // Room for about two more steps of the current motion, at most 40% of the box per side.
        zvVector4f q, zero, cap, below, above, negPath;
        // Half the tolerance goes on both sides of each axis even without motion, so small moves
        // stay inside the cached box.
        q.setAll(0.5f * input.m_tolerance);
        zero.setZero();
        cap.setMul(extents, zvSimdReal(0.4f));
        // A positive path component widens the min side, a negative one the max side. With
        // tolerance 0.1, extent 2 and path 0.3 on x, below is min(0.6, 0.8) + 0.05 = 0.65 and
        // above is 0 + 0.05. With path 0.5 the cap takes effect: min(1.0, 0.8) + 0.05 = 0.85.
        below.setMax(path, zero);
        below.add(below);
        below.setMin(below, cap);
        below.add(q);
        negPath.setNeg<4>(path);
        above.setMax(negPath, zero);
        above.add(above);
        above.setMin(above, cap);
        above.add(q);
        // The grown box is both queried and stored. If the tight box were queried and the grown
        // one stored, a later cache hit would miss the leaves lying between the two.
        aabb.m_min.sub(below);
        aabb.m_max.add(above);
        *cachedAabb = aabb;
    }
    // With no cachedAabb the step box is queried as computed, because no later step will reuse the
    // result.
    treeOf(bodyB)->queryAabb(aabb, hits);
    return false;
}

void zvpBvTreeAgent::calcQueryAabb(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvAabb& aabbOut)
{
    zvTransformf bTa;
    // Inverse of B times A takes A's local space into B's, the space in which the tree is queried.
    bTa.setMulInverseMul(bodyB.getTransform(), bodyA.getTransform());
    bodyA.getShape()->getAabb(bTa, input.m_tolerance, aabbOut);
}

void zvpBvTreeAgent::calcLinearCastAabb(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                        const zvpLinearCastCollisionInput& input, zvAabb& aabbOut)
{
    calcQueryAabb(bodyA, bodyB, input, aabbOut);
    zvVector4f path, zero, down, up;
    // The path is a direction, so only B's rotation is undone; applying the translation would
    // shift it by B's position.
    path.setRotatedInverseDir(bodyB.getTransform().getRotation(), input.m_path);
    zero.setZero();
    // Splitting the path by sign moves each face outward only. A path of (3, -2, 0) raises max x
    // by 3 and lowers min y by 2, so the box covers the start, the end and all between.
    down.setMin(path, zero);
    up.setMax(path, zero);
    aabbOut.m_min.add(down);
    aabbOut.m_max.add(up);
}

zvpCollisionAgent* zvpBvTreeAgent::createChild(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpCollisionInput& input, zvpShapeKey key) const
{
    const zvpShapeContainer* container = bodyB.getShape()->getContainer();
    const zvpCompoundChildBody child(bodyB, *container, key);
    if (child.getShape() && zvpIsChildCollisionEnabled(input, bodyA, bodyB, *container, key))
        if (zvpCollisionAgent* agent = input.m_dispatcher->getNewCollisionAgent(bodyA, child, input, m_contactMgr))
            return agent;
    // A missing shape, a refusal by the filter and a dispatcher that returns no agent all end
    // here. No entry therefore holds a null pointer, and the loops over the partners call their
    // agents untested.
    return zvpNullAgent::getNullAgent();
}

// Walks two ascending lists side by side, the old partners and the sorted hits. A key in both
// keeps its agent and the state in it, a key only in the hits gets a new child, and a key only
// among the partners has its agent cleaned up. Old keys 2, 5, 9 with hits 5, 7, 9 clean up 2, keep
// 5, create 7 and keep 9.
void zvpBvTreeAgent::mergeHits(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                               zvArray<zvpShapeKey>& hits, zvpConstraintOwner* constraintOwner)
{
    const int numHits = hits.getSize();
    // The merge needs ascending keys, and the query promises no such order. The partners are
    // ascending already, as the previous merge wrote them. The caller's array is sorted in place.
    zvAlgorithm::sortUint32(hits.begin(), numHits);
    // Each hit is pushed exactly once, kept or new, so numHits entries are enough.
    zvLocalArray<zvpBvAgentEntryInfo> merged(numHits);
    int c = 0, h = 0;
    const int numChildren = m_collisionPartners.getSize();
    while (c < numChildren || h < numHits)
    {
        const zvpBvAgentEntryInfo* child = c < numChildren ? &m_collisionPartners[c] : ZV_NULL;
        if (child && h < numHits && child->m_key == hits[h])
        {
            merged.pushBack(*child);
            ++c, ++h;
        }
        else if (h < numHits && (!child || hits[h] < child->m_key))
        {
            merged.pushBack({hits[h], createChild(bodyA, bodyB, input, hits[h])});
            ++h;
        }
        else
        {
            // Reached when the child's key is below the next hit or the hits have run out: the
            // leaf is no longer in the box. The entry is not copied to merged, so this is the last
            // use of its agent here.
            child->m_collisionAgent->cleanup(constraintOwner);
            ++c;
        }
    }
    // Growing to at least double keeps reallocations rare when the count creeps up: capacity 8
    // goes to 16 for 10 hits, but straight to 40 for 40 hits.
    if (m_collisionPartners.getCapacity() < numHits)
        m_collisionPartners.reserve(zvMax2(2 * m_collisionPartners.getCapacity(), numHits));
    // Entries are plain pairs of key and pointer, so clearing releases no agent; the kept ones
    // come back by pointer from merged.
    m_collisionPartners.clear();
    m_collisionPartners.append(merged.begin(), merged.getSize());
    for (int i = 0; i < numHits; ++i)
        if (m_collisionPartners[i].m_key != hits[i])
        {
            ZV_ASSERT(0x2E8D58BD, false, "Internal consistency error: the merged children do not match the hits");
            break;
        }
}

void zvpBvTreeAgent::prepareCollisionPartners(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpProcessCollisionInput& input,
                                              zvpConstraintOwner* constraintOwner)
{
    zvTransformf bTa;
    bTa.setMulInverseMul(bodyB.getTransform(), bodyA.getTransform());
    zvVector4f linearTimInfo;
    zvAgentNnMachine_CalcLinearMotionEstimate(bodyA, bodyB, input.m_stepInfo.m_deltaTime, linearTimInfo);
    zvLocalArray<zvpShapeKey> hits(NUM_STACK_HITS);
    // With caching off a null box is passed, and every step queries and merges. After a cache hit
    // the merge must be skipped: hits is empty then, and merging it would clean up every child.
    if (!calcAabbAndQueryTree(bodyA, bodyB, bTa, linearTimInfo, input, m_useAabbCaching ? &m_cachedAabb : ZV_NULL,
                              hits))
        mergeHits(bodyA, bodyB, input, hits, constraintOwner);
}

void zvpBvTreeAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                      const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    if (!m_contactMgr)
    {
        ZV_ASSERT(0x352618D8, false,
                  "No contact manager defined: You probably called processCollision on an Agent which is created "
                  "without a valid zvpContactMgr (e.g. like zvpShapePhantom)");
        return;
    }
    Timers timers;
    // Agents of leaves that went out of the box are cleaned up in here, before any child runs, and
    // with the same constraint owner the children write to.
    prepareCollisionPartners(bodyA, bodyB, input, output.m_constraintOwner);
    timers.narrowPhase();
    const zvpShapeContainer* container = bodyB.getShape()->getContainer();
    for (const zvpBvAgentEntryInfo& entry : m_collisionPartners)
    {
        // The child body is rebuilt from the key at each step, as the entries store no shape. Keys
        // must therefore stay valid in B's container as long as their entries live.
        const zvpCompoundChildBody child(bodyB, *container, entry.m_key);
        entry.m_collisionAgent->processCollision(bodyA, child, input, output);
    }
}

void zvpBvTreeAgent::cleanup(zvpConstraintOwner* constraintOwner)
{
    for (const zvpBvAgentEntryInfo& entry : m_collisionPartners)
        entry.m_collisionAgent->cleanup(constraintOwner);
    m_collisionPartners.clear();
    // Dropping the reference may destroy this agent, so it comes last and no member may be touched
    // after it.
    removeReference();
}

void zvpBvTreeAgent::updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                 const zvpCollisionInput& input, zvpConstraintOwner* constraintOwner)
{
    const zvpShapeContainer* container = bodyB.getShape()->getContainer();
    zvpCollisionAgent* nullAgent = zvpNullAgent::getNullAgent();
    // Refused leaves keep their entry because a cache hit reuses the list without a query. If the
    // entry were removed, a leaf admitted again later would stay missing until A's box left
    // m_cachedAabb.
    for (zvpBvAgentEntryInfo& entry : m_collisionPartners)
    {
        const bool enabled = zvpIsChildCollisionEnabled(input, bodyA, bodyB, *container, entry.m_key);
        if (enabled && entry.m_collisionAgent == nullAgent)
            entry.m_collisionAgent = createChild(bodyA, bodyB, input, entry.m_key);
        else if (enabled)
        {
            // An agent that stays is told as well, since its child may be a collection with
            // filtered leaves of its own.
            const zvpCompoundChildBody child(bodyB, *container, entry.m_key);
            entry.m_collisionAgent->updateShapeCollectionFilter(bodyA, child, input, constraintOwner);
        }
        else if (entry.m_collisionAgent != nullAgent)
        {
            // Clean up before overwriting: the entry holds the list's only pointer to this agent.
            entry.m_collisionAgent->cleanup(constraintOwner);
            entry.m_collisionAgent = nullAgent;
        }
    }
}

void zvpBvTreeAgent::invalidateTim(const zvpCollisionInput& input)
{
    // m_cachedAabb is left alone, so the next step may still skip the tree query.
    for (const zvpBvAgentEntryInfo& entry : m_collisionPartners)
        entry.m_collisionAgent->invalidateTim(input);
}

void zvpBvTreeAgent::warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input)
{
    // The cached box holds positions and no times, so only the children need the new time.
    for (const zvpBvAgentEntryInfo& entry : m_collisionPartners)
        entry.m_collisionAgent->warpTime(oldTime, newTime, input);
}

void zvpBvTreeAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpCdBodyPairCollector& collector)
{
    queryPenetrations(bodyA, bodyB, input, collector);
}

void zvpBvTreeAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                      zvpCdPointCollector& collector)
{
    queryClosestPoints(bodyA, bodyB, input, collector);
}

void zvpBvTreeAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector)
{
    // The name binds to this class's own function, so a subclass with another cast must override
    // linearCast too, as zvpBoxCastTreeAgent does.
    queryLinearCast(bodyA, bodyB, input, castCollector, startCollector);
}

void zvpBvTreeAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                       zvpCdBodyPairCollector& collector)
{
    Timers timers;
    zvAabb aabb;
    calcQueryAabb(bodyA, bodyB, input, aabb);
    forEachLeafInBox(bodyA, bodyB, input, aabb, timers,
                     [&](const zvpCdBody& child)
                     {
                         zvpStaticAgentFuncs(input, bodyA, child).m_getPenetrationsFunc(bodyA, child, input, collector);
                         // Once the collector sets its early-out flag, the remaining leaves are
                         // not tested.
                         return collector.m_earlyOut != 0;
                     });
}

void zvpBvTreeAgent::queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                        zvpCdPointCollector& collector)
{
    Timers timers;
    zvAabb aabb;
    calcQueryAabb(bodyA, bodyB, input, aabb);
    zvLocalArray<zvpShapeKey> keys(NUM_CLOSEST_POINT_KEYS);
    // The query below writes through a raw pointer, so the array needs its full size beforehand.
    keys.setSizeUnchecked(NUM_CLOSEST_POINT_KEYS);
    const zvpBvTreeShape* tree = treeOf(bodyB);
    const zvUint32 numHits = tree->queryAabbImpl(aabb, keys.begin(), NUM_CLOSEST_POINT_KEYS);
    if (numHits == 0)
        return;
    // The returned count can exceed the room given, so it is capped before it serves as a length:
    // 3000 hits give n = 2048 here, and 3000 after the second query.
    int n = int(zvMin2(numHits, zvUint32(NUM_CLOSEST_POINT_KEYS)));
    // Keys beyond the first block may hold the closest leaves: ask again with room for all of them.
    if (numHits > zvUint32(NUM_CLOSEST_POINT_KEYS) && numHits < 0x10000000u)
    {
        // Growing can move the storage, so begin() is taken afresh for the second query. From
        // 0x10000000 hits up there is no second query, and only the first block is used.
        keys.setSize(int(numHits));
        n = int(zvMin2(tree->queryAabbImpl(aabb, keys.begin(), int(numHits)), numHits));
    }
    timers.narrowPhase();
    // Without a filter nothing is tested.
    if (!input.m_filter)
        return;
    forEachEnabledLeaf(
        bodyA, bodyB, input, keys.begin(), n,
        [&](const zvpCdBody& child)
        {
            zvpStaticAgentFuncs(input, bodyA, child).m_getClosestPointsFunc(bodyA, child, input, collector);
            // Query order says nothing about distance, so the walk never stops early: a later leaf
            // may be the closer one.
            return false;
        });
}

void zvpBvTreeAgent::queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                     const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                     zvpCdPointCollector* startCollector)
{
    Timers timers;
    zvAabb aabb;
    // This box encloses the whole sweep, so a long diagonal cast collects many leaves far from the
    // path, and their own casts have to sort them out. castAabbThroughTree follows the path
    // instead.
    calcLinearCastAabb(bodyA, bodyB, input, aabb);
    forEachLeafInBox(bodyA, bodyB, input, aabb, timers,
                     [&](const zvpCdBody& child)
                     {
                         zvpStaticAgentFuncs(input, bodyA, child)
                             .m_linearCastFunc(bodyA, child, input, castCollector, startCollector);
                         // All collected leaves are cast, as the nearest hit may come from the
                         // last of them.
                         return false;
                     });
}

void zvpBvTreeAgent::queryPenetrationsFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    // queryPenetrations treats body B as the tree, so the pair has to reach it swapped.
    zvpFlippedPenetrations<queryPenetrations>(bodyA, bodyB, input, collector);
}

void zvpBvTreeAgent::queryClosestPointsFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    zvpFlippedClosestPoints<queryClosestPoints>(bodyA, bodyB, input, collector);
}

void zvpBvTreeAgent::queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpLinearCastCollisionInput& input,
                                            zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector)
{
    zvpFlippedLinearCast<queryLinearCast>(bodyA, bodyB, input, castCollector, startCollector);
}

zvpCollisionAgent* zvpBvTreeAgent::create(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&,
                                          zvpContactMgr* mgr)
{
    // The pair is not needed yet: the agent starts without partners, and its first
    // processCollision creates them.
    return createAgent<zvpBvTreeAgent>(mgr);
}

zvpCollisionAgent* zvpBvTreeAgent::createFlipped(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&,
                                                 zvpContactMgr* mgr)
{
    return createAgentFlipped<zvpBvTreeAgent>(mgr);
}

zvpCollisionAgent* zvpBvTreeAgent::createForTwoTrees(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                     const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    // The body of smaller radius supplies the query box, which tends to meet fewer leaves. Radii 5
    // and 2 make A the queried tree; two bodies without a readable motion state both count as 0,
    // and the tie goes the same way.
    return objectRadiusOf(bodyA) >= objectRadiusOf(bodyB) ? createFlipped(bodyA, bodyB, input, mgr)
                                                          : create(bodyA, bodyB, input, mgr);
}

void zvpBvTreeAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    // The first flag marks the flipped form, the second the predictive one. The create function
    // and the three queries must agree on which body is the tree, so a row takes either all
    // flipped or all plain functions.
    const zvpCollisionDispatcher::AgentFuncs flipped = zvpMakeAgentFuncs(
        createFlipped, queryPenetrationsFlipped, queryClosestPointsFlipped, queryLinearCastFlipped, true, true);
    dispatcher->registerCollisionAgent(flipped, zvcdShapeType::BV_TREE, zvcdShapeType::ALL_SHAPE_TYPES);
    dispatcher->registerCollisionAgent(flipped, zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE,
                                       zvcdShapeType::ALL_SHAPE_TYPES);
    zvpCollisionDispatcher::AgentFuncs plain =
        zvpMakeAgentFuncs(create, queryPenetrations, queryClosestPoints, queryLinearCast, false, true);
    dispatcher->registerCollisionAgent(plain, zvcdShapeType::ALL_SHAPE_TYPES, zvcdShapeType::BV_TREE);
    dispatcher->registerCollisionAgent(plain, zvcdShapeType::ALL_SHAPE_TYPES,
                                       zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE);
    // Only the creation changes for two trees. The agentless queries in these rows keep treating B
    // as the tree, whatever the radii are.
    plain.m_createFunc = createForTwoTrees;
    dispatcher->registerCollisionAgent(plain, zvcdShapeType::BV_TREE, zvcdShapeType::BV_TREE);
    dispatcher->registerCollisionAgent(plain, zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE,
                                       zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE);
}

void zvpBvTreeAgent::castAabbThroughTree(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                         const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                         zvpCdPointCollector* startCollector)
{
    zvAabb box;
    zvTransformf bTa;
    bTa.setMulInverseMul(bodyB.getTransform(), bodyA.getTransform());
    bodyA.getShape()->getAabb(bTa, input.m_tolerance, box);
    zvVector4f to, path;
    // castAabb is given the end position of the box centre, not a displacement: centre (1, 0, 0)
    // with path (4, 0, 0) gives (5, 0, 0).
    box.getCenter(to);
    path.setRotatedInverseDir(bodyB.getTransform().getRotation(), input.m_path);
    to.add(path);
    // The collector keeps pointers to the arguments, so it must not outlive this call.
    LinearCastAabbCastCollector collector(bodyA, bodyB, input, castCollector, startCollector);
    treeOf(bodyB)->castAabb(box, to, collector);
}

void zvpBvTreeAgent::registerTreeVariant(zvpCollisionDispatcher* dispatcher, zvpShapeType type,
                                         zvpCollisionDispatcher::CreateFunc createFlippedFunc,
                                         zvpCollisionDispatcher::CreateFunc createFunc,
                                         zvpCollisionDispatcher::CreateFunc createForTwoFunc,
                                         zvpCollisionDispatcher::LinearCastFunc castFunc,
                                         zvpCollisionDispatcher::LinearCastFunc castFlippedFunc, bool predictive)
{
    dispatcher->registerCollisionAgent(zvpMakeAgentFuncs(createFlippedFunc, queryPenetrationsFlipped,
                                                         queryClosestPointsFlipped, castFlippedFunc, true, predictive),
                                       type, zvcdShapeType::ALL_SHAPE_TYPES);
    zvpCollisionDispatcher::AgentFuncs plain =
        zvpMakeAgentFuncs(createFunc, queryPenetrations, queryClosestPoints, castFunc, false, predictive);
    dispatcher->registerCollisionAgent(plain, zvcdShapeType::ALL_SHAPE_TYPES, type);
    plain.m_createFunc = createForTwoFunc;
    // Set here because plain still carries the caller's predictive value, which may be false.
    plain.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(plain, type, type);
}

void zvpBvTreeAgent::LinearCastAabbCastCollector::addLeaf(zvpShapeKey key)
{
    const zvpShapeContainer* container = m_bodyB->getShape()->getContainer();
    if (!m_input->m_filter || !m_input->m_filter->isCollisionEnabled(*m_input, *m_bodyA, *m_bodyB, *container, key))
        return;
    const zvpCompoundChildBody child(*m_bodyB, *container, key);
    if (!child.getShape())
        return;
    // m_startCollector may be null and is handed on as it is.
    zvpStaticAgentFuncs(*m_input, *m_bodyA, child)
        .m_linearCastFunc(*m_bodyA, child, *m_input, *m_castCollector, m_startCollector);
    // Feeds the nearest hit so far back to the tree's cast, so that it can pass over what lies
    // beyond. Taking the minimum keeps the limit from growing: a limit of 1 drops to 0.4 after a
    // hit there, and a later 0.6 would leave it at 0.4. All components are set because setMin
    // works on each one separately.
    zvVector4f reached;
    reached.setAll(m_castCollector->getEarlyOutDistance());
    m_earlyOutFraction.setMin(m_earlyOutFraction, reached);
}
